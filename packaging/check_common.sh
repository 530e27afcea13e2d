# Sourced by the install checks: their arguments, a scratch folder removed at
# exit, and fail MESSAGE, which names the check.
# usage: source check_common.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}
