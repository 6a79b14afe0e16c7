#!/usr/bin/env bash
# Installs every Debian and npm dependency of the project when it is missing.
# Idempotent: a second run installs nothing. Uses sudo when not run as root.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debian_packages=(
  build-essential cmake pkg-config git clang-format
  clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libepoxy-dev  # the shell's toolkit and engine
  webkit2gtk-driver  # WebKitWebDriver, which drives the client in the window and profile tests
  bubblewrap xdg-dbus-proxy  # WebKit's web-process sandbox
  gstreamer1.0-plugins-good gstreamer1.0-libav  # audio and video in previews (WebM, WAV; MP4/H.264/AAC)
  libleveldb-dev  # reads the Qt client's local storage for the carry-over
  clang-tidy
  libbrotli-dev brotli nlohmann-json3-dev libcpp-httplib-dev libre2-dev libssl-dev zlib1g-dev
  libx11-dev libxcb1-dev libxcb-keysyms1-dev libgtest-dev
  xvfb xauth openbox trayer xdotool wmctrl x11-utils
  chromium nodejs npm python3
  dpkg-dev file lintian appstream desktop-file-utils
  dbus-daemon dbus-bin python3-dbus python3-gi
  fonts-dejavu-core fonts-wqy-microhei  # the interface's Latin and Chinese type
  libglib2.0-bin  # gdbus, which stands in for GNOME Shell and KRunner in the desktop window test
  ffmpeg  # encodes the demo tree's WebM video (devservice/tools/make_demo_tree.py)
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${debian_packages[@]}"; do
  # nodejs/npm may come from elsewhere (a newer node on PATH); skip them when present.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
cd "$here/ui"
stamp=node_modules/.quillmere-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
