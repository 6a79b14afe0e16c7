#!/usr/bin/env bash
# Drives the built interface in Chromium against the stand-in service with one million synthetic
# entries and prints the search view's figures. Assumes `make build` (build/bin, build/ui-dist).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/search-ui/bench.mjs "$@"
