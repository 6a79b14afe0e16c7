#!/usr/bin/env bash
# `quillmere query` against its parts, and the handover of a second start, in a real X session (see bench.mjs).
# Assumes `make build` ran.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$repo/${BUILD:-build}"
for b in quillmere quillmere-devservice; do
  [ -x "$build/bin/$b" ] || { echo "no $build/bin/$b: run make build first" >&2; exit 1; }
done
exec node "$here/bench.mjs" "$build/bin/quillmere" "$build/bin/quillmere-devservice"
