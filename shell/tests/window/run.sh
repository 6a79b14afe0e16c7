#!/usr/bin/env bash
# Real-window tests of the built client:
#   run.sh <path-to-quillmere>                                    the shell's own checks (window_test.mjs)
#   run.sh <script>.mjs <path-to-quillmere> [further arguments]   another script of this folder
# Each starts its own X server (Xvfb), window manager (openbox) and tray host (trayer); see session.mjs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script=window_test.mjs
if [[ "${1:-}" == *.mjs ]]; then
  script="$1"
  shift
fi
exec node "$here/$script" "$@"
