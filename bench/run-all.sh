#!/usr/bin/env bash
# Runs every benchmark program of the default build and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/default/bench/*_bench build/default/bench/*_bench_gui; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$b"
done
