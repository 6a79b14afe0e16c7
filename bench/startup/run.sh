#!/usr/bin/env bash
# Start-up benchmark: time to first paint of the start page and resident memory of the whole client (shell plus
# web-engine processes) after start-up, against a bare QWebEngineView on a blank page. Assumes `make build` ran;
# BUILD names another build folder, QUILLMERE_BENCH_ROUNDS the number of runs of each program (default 3).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD:-$here/../../build}"
exec node "$here/measure.mjs" "$(cd "$build" && pwd)"
