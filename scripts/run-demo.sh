#!/usr/bin/env bash
# `make run`: starts the stand-in service on the demo tree, opens the desktop client on it (--service: the login
# page of a profile without a stored address opens filled with the service's address), and stops the service
# when the client exits.
#
# As in an installation, the service and the client share one config.json: the service keeps its configuration
# there (--config-file) and the client is started in that folder, where it finds the file. When the client ends
# for a relaunch (it printed "exit_for_relaunch invoked" after the settings page asked the service to restart),
# it is started again, which is the service's part of a restart; it then registers the hotkeys saved in Settings.
#
# Settings (environment):
#   QUILLMERE_DEMO_PORT      port of the service (default 9527, inside the client's port scan)
#   QUILLMERE_DEMO_PASSWORD  password of the demo account "root" (default quillmere-demo)
#   BUILD                    the build folder, absolute or relative to the repository (default build)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
case "${BUILD:-build}" in
  /*) build="$BUILD" ;;
  *) build="$repo/${BUILD:-build}" ;;
esac
service="$build/bin/quillmere-devservice"
client="$build/bin/quillmere"
tree="$repo/devservice/demo-tree"
port="${QUILLMERE_DEMO_PORT:-9527}"
password="${QUILLMERE_DEMO_PASSWORD:-quillmere-demo}"

[ -x "$service" ] || { echo "no $service: run make build first" >&2; exit 1; }

state="$(mktemp -d "${TMPDIR:-/tmp}/quillmere-demo-XXXXXX")"
log="$state/service.log"
# A launcher board to start with, pointing into the demo tree.
cat >"$state/launcher_groups.json" <<JSON
{"groups": [
  {"name": "Documents", "items": ["$tree/documents/report.pdf", "$tree/documents/letter.docx",
                                  "$tree/documents/budget.xlsx", "$tree/documents/slides.pptx"]},
  {"name": "Media", "items": ["$tree/images/sunset.png", "$tree/audio/tone-a440.wav", "$tree/video/moving-bar.avi"]},
  {"name": "Folders", "items": ["$tree/notes/", "$tree/code/"]}
]}
JSON

start_service() {
  "$service" --root "$tree" --port "$1" --user root --password "$password" --state-dir "$state" \
    --config-file "$state/config.json" --server-name "Quillmere Demo" >"$log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && return 0
    kill -0 "$service_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  rm -rf "$state"
}

if ! start_service "$port"; then
  echo "port $port is taken; using a free one"
  start_service 0 || { cat "$log" >&2; rm -rf "$state"; exit 1; }
fi
trap stop_service EXIT INT TERM
base="$(grep -o 'http://[0-9.]*:[0-9]*' "$log" | head -1)"

echo "Quillmere demo service on $base, serving $tree"
echo "  log in with user: root   password: $password"
echo "  file actions are recorded in $state/actions.jsonl"

if [ ! -x "$client" ]; then
  echo "The desktop client ($client) is not built yet; the service runs until Ctrl+C."
  wait "$service_pid"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the client on; the service runs until Ctrl+C."
  wait "$service_pid"
  exit 0
fi
echo "  the configuration shared by the service and the client: $state/config.json"
cd "$state"
while :; do
  status=0
  "$client" --service "$base" | tee "$state/client.log" || status=${PIPESTATUS[0]}
  if grep -qxF 'exit_for_relaunch invoked' "$state/client.log"; then
    echo "the client ended for a relaunch; starting it again"
    continue
  fi
  [ "$status" -eq 0 ] || echo "the client exited with status $status"
  break
done
