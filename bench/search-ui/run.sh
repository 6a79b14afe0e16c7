#!/usr/bin/env bash
# Drives the built interface in Chromium against the stand-in service (one million synthetic entries for the
# file-name view and the quick launcher, a generated corpus of text files for the content view) and prints each
# view's figures against a bare table in the same browser. Assumes `make build` (build/bin, build/ui-dist).
set -euo pipefail
cd "$(dirname "$0")/../.."
# Playwright's record of each browser's own output and of how it exited, shown when a view failed.
log="$(mktemp "${TMPDIR:-/tmp}/search-ui-bench-XXXXXX.log")"
if ! DEBUG=pw:browser node bench/search-ui/bench.mjs "$@" 2>"$log"; then
  echo "the browsers' output and the errors (all of it in $log):" >&2
  grep -v 'dbus' "$log" | tail -n 40 >&2
  exit 1
fi
rm -f "$log"
# The file-name view in the real shell (WebKitGTK through WebKitWebDriver), against a bare table of the same scheme.
node bench/search-ui/real_shell.mjs "${BUILD:-build}/bin/quillmere"
# The quick launcher with 500 remembered opens against none.
node bench/search-ui/frecency.mjs
