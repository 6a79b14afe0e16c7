#!/usr/bin/env bash
# Drives the built interface in Chromium against the stand-in service with a synthetic index of one million
# entries and prints the result export's figures against the same requests alone. Assumes `make build`
# (build/bin, build/ui-dist).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/export/bench.mjs "$@"
