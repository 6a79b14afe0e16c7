#!/usr/bin/env bash
# Drives the built interface in Chromium against the stand-in service (one million synthetic entries for the
# file-name view, a generated corpus of text files for the content view) and prints each view's figures against
# a bare table in the same browser. Assumes `make build` (build/bin, build/ui-dist).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/search-ui/bench.mjs "$@"
