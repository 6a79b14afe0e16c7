#!/usr/bin/env bash
# A second build of an unchanged tree does no work: the Makefile does not run Vite again, and CMake does not relink
# the client, also when the interface's build has written the same files once more. Checked by what the build
# would do (`make -n`) and by the client's modification time, never by a clock. Assumes `make build` ran;
# BUILD names another build folder.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$repo/${BUILD:-build}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillmere-incremental-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$repo"

failures=0
ok() { echo "ok - $1"; }
fail() {
  echo "not ok - $1"
  failures=$((failures + 1))
}

vite_would_run() { [[ "$(make -n ui 2>/dev/null)" == *'npm run build'* ]]; }
client_relinked() {
  cmake --build "$build" --target quillmere >"$work/build.log" 2>&1 || { cat "$work/build.log"; return 0; }
  [ "$build/bin/quillmere" -nt "$work/before" ]
}

vite_would_run && fail "an unchanged interface is not built again" || ok "an unchanged interface is not built again"

# A changed source, lock file or configuration builds it again; the file's time is put back afterwards.
for source in ui/frame/main.ts ui/package-lock.json ui/vite.config.ts; do
  touch -r "$source" "$work/time"
  touch "$source"
  vite_would_run && ok "a newer $source builds the interface again" || fail "a newer $source builds the interface again"
  touch -r "$work/time" "$source"
done

touch "$work/before"
sleep 1 # so that a relink would give the client a later time than the mark
client_relinked && fail "an unchanged tree does not relink the client" || ok "an unchanged tree does not relink the client"
find "$build/ui-dist" -type f -exec touch {} +
client_relinked && fail "the same interface files written again do not relink the client" ||
  ok "the same interface files written again do not relink the client"

echo "$failures failed"
[ "$failures" -eq 0 ]
