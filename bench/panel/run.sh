#!/usr/bin/env bash
# Drives the built interface in Chromium against the stand-in service and prints the launcher panel's figures.
# Assumes `make build` (build/bin, build/ui-dist).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/panel/bench.mjs "$@"
