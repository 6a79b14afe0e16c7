#!/usr/bin/env bash
# Drives the built interface in Chromium against the stand-in service on the demo tree (plus a 1 GiB
# sparse log, a 100 KB log and a 1 MiB source file) and prints the file preview's figures.
# Assumes `make build` (build/bin, build/ui-dist).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/preview/bench.mjs "$@"
