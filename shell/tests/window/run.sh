#!/usr/bin/env bash
# Real-window test of the built client: usage run.sh <path-to-quillmere>
# Starts its own X server (Xvfb), window manager (openbox) and tray host (trayer); see window_test.mjs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec node "$here/window_test.mjs" "$@"
