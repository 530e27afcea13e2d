#!/usr/bin/env bash
# Runs every benchmark program of the default build, prints its figures, and
# then one table of every ratio the programs reported against their goals.
# A program reports a ratio by printing a line "RATIO <name> <value> <op> <goal>"
# (bench/ratio.h). With an argument, runs only the programs whose name holds it.
set -euo pipefail
cd "$(dirname "$0")/.."
ratios=$(mktemp)
output=$(mktemp)
trap 'rm -f "$ratios" "$output"' EXIT
for b in build/default/bench/*_bench build/default/bench/*_bench_gui; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$b" | tee "$output"
  grep '^RATIO ' "$output" >>"$ratios" || true
done
echo
echo "== ratios against references measured in the same run"
awk 'BEGIN { printf "%-36s %8s  %-8s %s\n", "ratio", "value", "goal", "" }
     $1 == "RATIO" {
       met = ($4 == ">=") ? ($3 >= $5) : ($3 <= $5)
       printf "%-36s %8.3f  %-2s %-5s %s\n", $2, $3, $4, $5, met ? "met" : "MISSED"
     }' "$ratios"
