#!/usr/bin/env bash
# Start-up benchmark: time to first paint of the login form and resident memory of the whole client (the shell
# plus WebKit's web and network processes and the sandbox's helpers), against a bare WebKitGTK view on a blank
# page drawn on the same renderer. Assumes `make build` ran; BUILD names another build folder,
# QUILLMERE_BENCH_ROUNDS the number of runs of each program (default 5).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD:-$here/../../build}"
exec node "$here/measure.mjs" "$(cd "$build" && pwd)"
