#!/usr/bin/env bash
# Runs the libFuzzer harnesses built by the fuzz preset (build/fuzz/fuzz).
#   fuzz/run.sh ci      each harness over its corpus, then FUZZ_SECONDS (default 15)
#                       on new inputs kept in a scratch folder: the corpus stays as committed
#   fuzz/run.sh grow    each harness for FUZZ_SECONDS (default 600), keeping in
#                       fuzz/corpus/<harness> every input that reaches new code
# A finding (crash, hang, failed check) prints the harness's report and saves the
# input as build/fuzz/findings/<harness>/crash-*; the status is then non-zero.
# The run closes with one summary line in the form the test runner uses, so a CI
# log counts the harnesses beside the test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-ci}
bin=build/fuzz/fuzz
findings=build/fuzz/findings
case $mode in
  ci) seconds=${FUZZ_SECONDS:-15} ;;
  grow) seconds=${FUZZ_SECONDS:-600} ;;
  *) echo "usage: fuzz/run.sh ci|grow" >&2; exit 2 ;;
esac
harnesses=(screen_file_fuzz response_fuzz settings_fuzz device_fuzz cp932_fuzz plcsim_fuzz
  ftp_listing_fuzz editor_fuzz design_fuzz screen_json_fuzz rgb_deflate_fuzz)
status=0
failed=0
for h in "${harnesses[@]}"; do
  corpus=fuzz/corpus/$h
  mkdir -p "$corpus" "$findings/$h"
  dirs=("$corpus")
  if [ "$mode" = ci ]; then
    scratch=$(mktemp -d)
    dirs=("$scratch" "$corpus")
  fi
  log=$findings/$h/log.txt
  dict=fuzz/$h.dict
  [ -f "$dict" ] || dict=fuzz/mc.dict
  if "$bin/$h" -dict="$dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/$h/" "${dirs[@]}" >"$log" 2>&1; then
    printf '%-18s %s\n' "$h" "$(grep -E 'stat::number_of_executed_units|cov:' "$log" |
      tail -2 | sed -E 's/.*(cov: [0-9]+).*/\1/; s/stat::number_of_executed_units: */execs /' |
      tr '\n' ' ')"
  else
    echo "$h: FINDING (see $log)"; tail -40 "$log"; status=1; failed=$((failed + 1))
  fi
  [ "$mode" = ci ] && rm -rf "$scratch"
done
total=${#harnesses[@]}
echo
echo "$(( (total - failed) * 100 / total ))% tests passed, $failed tests failed out of $total" \
  "(fuzzing harnesses, ${seconds} s each)"
exit $status
