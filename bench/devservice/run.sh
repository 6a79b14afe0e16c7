#!/usr/bin/env bash
# Search latency of the stand-in service over a synthetic index of one million entries.
# Assumes `make build` ran; prints p50 and p95 per query shape next to the "ver" round trip.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
binary="${QUILLMERE_DEVSERVICE:-$repo/${BUILD:-build}/bin/quillmere-devservice}"
entries="${ENTRIES:-1000000}"
[ -x "$binary" ] || { echo "no $binary: run make build first" >&2; exit 1; }

work="$(mktemp -d)"
log="$work/service.log"
"$binary" --synthetic "$entries" --port 0 --password bench --state-dir "$work/state" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

for _ in $(seq 600); do
  grep -q 'listening on' "$log" && break
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
base="$(grep -o 'http://[0-9.]*:[0-9]*' "$log" | head -1)"
[ -n "$base" ] || { echo "the service did not start" >&2; cat "$log" >&2; exit 1; }
echo "service: $binary, $(grep -o 'indexed [0-9]* entries' "$log")"
python3 "$here/latency.py" "$base"
