#!/usr/bin/env bash
# Fuzzes the configuration loader for a bounded time:
#   run.sh <quillmere-config-fuzz> <seconds> <work-dir>
# The seeds (corpus/) stay as they are; inputs found on the way go to <work-dir>/corpus and are kept for the
# next run. A failing input is written to <work-dir>/artifacts/; add it to corpus/ and to the loader's tests.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fuzzer="$1"
seconds="$2"
work="$3"
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -dict="$here/config.dict" \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$here/corpus"
