#!/usr/bin/env bash
# Login-route weight (Brotli bytes of its scripts and style sheets) and port-scan time (full default
# range against one batch of 100 probes), measured in headless Chromium on the built interface.
# Needs `make build` (build/ui-dist); QUILLMERE_UI_DIST and QUILLMERE_CHROMIUM override the paths.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/run.mjs" "$@"
