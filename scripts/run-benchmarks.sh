#!/usr/bin/env bash
# Runs every benchmark under bench/ (each folder's run.sh prints its own figures).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for b in bench/*/run.sh; do
  [ -x "$b" ] || continue
  echo "== ${b%/run.sh}"
  "$b" || { echo "benchmark $b failed"; status=1; }
done
exit $status
