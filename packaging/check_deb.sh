#!/usr/bin/env bash
# Makes the Debian package from the build (CPack takes what is built and
# builds nothing) into a scratch folder and checks its control data and
# contents as dpkg shows them, and that lintian finds no error in it.
# usage: check_deb.sh BUILD_DIR VERSION
source "$(dirname "$0")/check_common.sh" "$@"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >cpack.log 2>&1) ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
deb=$scratch/kestrel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$scratch")"

info=$(dpkg-deb --info "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = kestrel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# The font and libcurl (loaded for FTP, not linked) by name, the other libraries
# as dpkg-shlibdeps found them.
for dep in fonts-ipafont-gothic libqt6widgets6 libqt6gui6 libcurl4 libc6 libstdc++6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$dep" ||
    fail "Depends lacks $dep: $depends"
done
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"

contents=$(dpkg-deb --contents "$deb" | awk '{print $1 " " $2 " " $NF}')
for f in ./usr/bin/kestrel ./usr/bin/kestrel-cli ./usr/bin/kestrel-plcsim \
  ./usr/share/applications/kestrel.desktop ./usr/share/mime/packages/kestrel.xml \
  ./usr/share/icons/hicolor/scalable/apps/kestrel.svg ./usr/share/icons/hicolor/48x48/apps/kestrel.png \
  ./usr/share/kestrel/kestrel_help.html ./usr/share/kestrel/kestrel_help.pdf \
  ./usr/share/man/man1/kestrel.1.gz ./usr/share/doc/kestrel/copyright ./usr/share/doc/kestrel/demo.dt3; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
outside=$(awk '{print $3}' <<<"$contents" | grep -vE '^\./(usr/?|usr/(bin|share)(/.*)?)$' || true)
[ -z "$outside" ] || fail "files outside /usr/bin and /usr/share: $outside"
owners=$(awk '{print $2}' <<<"$contents" | sort -u)
[ "$owners" = "root/root" ] || fail "files not owned by root: $owners"
# Installed programs carry no debugging information.
dpkg-deb -x "$deb" "$scratch/root"
for p in kestrel kestrel-cli kestrel-plcsim; do
  file -b "$scratch/root/usr/bin/$p" | grep -q ', stripped' || fail "$p is not stripped"
done
# Debian's own checks: no error (warnings are allowed).
errors=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep '^E:' || true)
[ -z "$errors" ] || fail "lintian: $errors"
echo "check_deb: $(basename "$deb") is complete"
