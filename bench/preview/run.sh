#!/usr/bin/env bash
# Drives the built interface in Chromium against the stand-in service and prints the file preview's figures:
# bench.mjs on the demo tree (plus a 1 GiB sparse log, a 100 KB log and a 1 MiB source file), then find.mjs, the
# find's marks against showing the file unmarked (2 MiB texts of 1,000 and 100,000 hits, a 50-page PDF).
# `--runs N` applies to both. Assumes `make build` (build/bin, build/ui-dist).
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/preview/bench.mjs "$@"
exec node bench/preview/find.mjs "$@"
