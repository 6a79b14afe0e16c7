#!/usr/bin/env bash
# The Debian packages (`make package`), checked as a user would get them: built twice and compared apart from
# time stamps, free of the build's own paths, clean for lintian (no errors), with a desktop entry and AppStream
# metainfo that their validators accept, installed with dpkg into a scratch root (never the real system), with
# third-party notices that cover what the programs carry and licences that the copyright file names, and
# the installed client answering --version and --help. Assumes `make build` ran; BUILD names another build folder.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$repo/${BUILD:-build}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillmere-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT

failures=0
ok() { echo "ok - $1"; }
fail() {
  echo "not ok - $1"
  failures=$((failures + 1))
}

packages_in() { find "$1" -maxdepth 1 -name '*.deb' | sort; }

echo "# building the packages twice"
(cd "$build" && cpack -B "$work/first" >"$work/cpack-first.log" 2>&1) || { cat "$work/cpack-first.log"; exit 1; }
sleep 1 # so that the second build's time stamps differ from the first's
(cd "$build" && cpack -B "$work/second" >"$work/cpack-second.log" 2>&1) || { cat "$work/cpack-second.log"; exit 1; }
mapfile -t debs < <(packages_in "$work/first")
names=()
for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
if [ "$(printf '%s\n' "${names[@]}" | sort | tr '\n' ' ')" = "quillmere quillmere-devservice " ]; then
  ok "two packages: ${names[*]}"
else
  fail "two packages, quillmere and quillmere-devservice (got: ${names[*]})"
fi

# Everything of a package but its time stamps: the member list with modes, owners and sizes, the control
# fields and every file's bytes.
describe() {
  local deb="$1" out="$2"
  mkdir -p "$out/tree" "$out/control"
  dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner | awk '{print $1, $2, $3, $6, $7, $8}' >"$out/members"
  dpkg-deb -x "$deb" "$out/tree"
  dpkg-deb -e "$deb" "$out/control"
}
for deb in "${debs[@]}"; do
  base="$(basename "$deb")"
  describe "$deb" "$work/a/$base"
  describe "$work/second/$base" "$work/b/$base"
  if diff -r "$work/a/$base" "$work/b/$base" >"$work/diff" 2>&1; then
    ok "$base built twice is the same apart from time stamps"
  else
    fail "$base built twice is the same apart from time stamps"
    head -20 "$work/diff"
  fi
done

# The folders of this build must not show in what is shipped: not in the packaged files, and not in the
# interface files that the client carries compressed (which a plain search of the executable cannot see).
leaks="$(grep -rlaF -e "$repo" -e "$build" "$work/a" "$build/ui-dist" 2>/dev/null || true)"
if [ -z "$leaks" ]; then
  ok "no build or source path in the packages or the embedded interface"
else
  fail "no build or source path in the packages or the embedded interface:"$'\n'"$leaks"
fi

echo "# lintian"
for deb in "${debs[@]}"; do
  if lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1; then
    ok "lintian reports no errors for $(basename "$deb")"
  else
    fail "lintian reports no errors for $(basename "$deb")"
  fi
  sed 's/^/#   /' "$work/lintian"
done

client_deb="$(printf '%s\n' "${debs[@]}" | grep '/quillmere_')"
depends="$(dpkg-deb -f "$client_deb" Depends)"
if [[ "$depends" == *libwebkit2gtk-4.1-0* && "$depends" == *libgtk-3-0* && "$depends" == *libayatana-appindicator3-1* &&
  "$depends" == *libc6* && "$depends" != *qt6* ]]; then
  ok "the client's dependencies come from its libraries (WebKitGTK 4.1, GTK 3, Ayatana; no Qt): $depends"
else
  fail "the client's dependencies come from its libraries (WebKitGTK 4.1, GTK 3, Ayatana; no Qt) (got: $depends)"
fi

recommends="$(dpkg-deb -f "$client_deb" Recommends)"
missing_recommends=""
for package in fonts-dejavu-core fonts-wqy-microhei gstreamer1.0-plugins-good gstreamer1.0-libav; do
  [[ "$recommends" == *"$package"* ]] || missing_recommends+=" $package"
done
[ -z "$missing_recommends" ] && ok "the client recommends the fonts and the media plug-ins: $recommends" ||
  fail "the client recommends the fonts and the media plug-ins; missing:$missing_recommends (got: $recommends)"

echo "# installing into a scratch root with dpkg"
target="$work/root"
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
touch "$target/var/lib/dpkg/status" "$target/var/lib/dpkg/available"
# The scratch root holds no libraries, so dependencies are the host's: checked above, not here.
if dpkg --root="$target" --log=/dev/null --force-not-root --force-depends --force-script-chrootless \
  --install "${debs[@]}" >"$work/dpkg.log" 2>&1; then
  ok "dpkg installs both packages into a scratch root"
else
  fail "dpkg installs both packages into a scratch root"
  cat "$work/dpkg.log"
fi
installed="$(dpkg-query --admindir="$target/var/lib/dpkg" -W -f='${Package} ${Status}\n' | sort)"
[ "$installed" = $'quillmere install ok installed\nquillmere-devservice install ok installed' ] &&
  ok "dpkg lists both as installed" || fail "dpkg lists both as installed (got: $installed)"

for file in usr/bin/quillmere usr/bin/quillmere-devservice usr/share/applications/org.quillmere.Quillmere.desktop \
  usr/share/metainfo/org.quillmere.Quillmere.metainfo.xml \
  usr/share/icons/hicolor/64x64/apps/org.quillmere.Quillmere.png usr/share/doc/quillmere/copyright \
  usr/share/doc/quillmere/third-party-notices.txt.gz usr/share/doc/quillmere-devservice/third-party-notices.txt.gz \
  usr/share/gnome-shell/search-providers/org.quillmere.Quillmere.search-provider.ini \
  usr/share/krunner/dbusplugins/org.quillmere.Quillmere.krunner.desktop \
  usr/share/dbus-1/services/org.quillmere.Quillmere.SearchProvider.service; do
  [ -f "$target/$file" ] && ok "installed /$file" || fail "installed /$file"
done

# The version, then the web engine and the version of it that runs (the installed library's).
webkit_version="$(dpkg-query -W -f='${Version}' libwebkit2gtk-4.1-0 | sed 's/-[^-]*$//')"
version="$("$target/usr/bin/quillmere" --version 2>&1)" &&
  [[ "$version" == "quillmere 0.1.0"$'\n'"web engine: WebKitGTK $webkit_version "* ]] &&
  ok "the installed quillmere --version names the engine: ${version//$'\n'/; }" ||
  fail "the installed quillmere --version names the engine, WebKitGTK $webkit_version (got: $version)"
help="$("$target/usr/bin/quillmere" --help 2>&1)" && [[ "$help" == Usage:\ quillmere* && "$help" == *--service* ]] &&
  ok "the installed quillmere --help prints its usage" || fail "the installed quillmere --help prints its usage: $help"
"$target/usr/bin/quillmere-devservice" --help >/dev/null 2>&1 &&
  ok "the installed quillmere-devservice --help" || fail "the installed quillmere-devservice --help"

# What the dynamic linker loads for the installed client: WebKitGTK 4.1, and no Qt library at all.
linked="$(ldd "$target/usr/bin/quillmere")"
grep -q 'libwebkit2gtk-4\.1\.so' <<<"$linked" && ok "the client is linked with WebKitGTK 4.1" ||
  fail "the client is linked with WebKitGTK 4.1:"$'\n'"$linked"
qt="$(grep -i 'libqt' <<<"$linked" || true)"
[ -z "$qt" ] && ok "no Qt library is linked into the client" || fail "no Qt library is linked into the client:"$'\n'"$qt"

# The installed client started as a user without privileges (nobody, when this runs as root) under an X server of
# its own: its window shows, and its web process runs inside WebKit's sandbox (bwrap, as the user's own child).
echo "# the installed client started by an unprivileged user, web-process sandbox on"
chmod 755 "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
user_home="$work/user-home"
mkdir -p "$user_home/run"
chmod 700 "$user_home/run"
if [ "$(id -u)" -eq 0 ]; then chown -R 65534:65534 "$user_home"; fi
Xvfb -displayfd 1 -screen 0 1600x900x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
# The processes under $1, one a line: pid, parent, user id, name, and "sandboxed" when bwrap is among its ancestors.
process_tree() {
  ps -e -o pid=,ppid=,uid=,comm= | awk -v top="$1" '
    { parent[$1] = $2; uid[$1] = $3; name[$1] = $4; order[NR] = $1 }
    END {
      for (i = 1; i <= NR; i++) {
        p = order[i]; inside = 0; sandboxed = 0
        for (q = parent[p]; q != "" && q > 1; q = parent[q]) {
          if (q == top) inside = 1
          if (name[q] == "bwrap") sandboxed = 1
        }
        if (inside) print p, parent[p], uid[p], name[p], (sandboxed ? "sandboxed" : "")
      }
    }'
}
env -i PATH=/usr/bin:/bin DISPLAY="$display" HOME="$user_home" XDG_RUNTIME_DIR="$user_home/run" \
  "${as_user[@]}" "$target/usr/bin/quillmere" --service http://127.0.0.1:1 >"$work/user-client.log" 2>&1 &
client_pid=$!
window=""
web=""
for _ in $(seq 600); do
  window="$(DISPLAY="$display" xdotool search --name '^Quillmere$' 2>/dev/null | head -1 || true)"
  web="$(process_tree "$client_pid" | awk '$4 ~ /^WebKitWebProces/ && $5 == "sandboxed"')"
  [ -n "$window" ] && [ -n "$web" ] && break
  sleep 0.1
done
tree="$(process_tree "$client_pid")"
client_uid="$(ps -o uid= -p "$client_pid" | tr -d ' ')"
[ -n "$window" ] && [ "${client_uid:-0}" != 0 ] && ok "the client's window shows for user $client_uid" ||
  fail "the client's window shows for an unprivileged user; its output:"$'\n'"$(cat "$work/user-client.log")"
[ -n "$web" ] && ! awk '$3 == 0 { found = 1 } END { exit !found }' <<<"$tree" &&
  ok "its web process runs in WebKit's sandbox (bwrap), every process as user $client_uid" ||
  fail "its web process runs in WebKit's sandbox (bwrap), as that user; processes:"$'\n'"$tree"$'\n'"$(cat "$work/user-client.log")"
kill "$client_pid" 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true
kill "$xvfb_pid" 2>/dev/null || true

desktop-file-validate "$target/usr/share/applications/org.quillmere.Quillmere.desktop" >"$work/desktop" 2>&1 &&
  ok "desktop-file-validate accepts the desktop entry" || { fail "desktop-file-validate"; cat "$work/desktop"; }
appstreamcli validate --no-net "$target/usr/share/metainfo/org.quillmere.Quillmere.metainfo.xml" >"$work/as" 2>&1 &&
  ok "appstreamcli validate accepts the metainfo" || { fail "appstreamcli validate"; cat "$work/as"; }

echo "# third-party notices"
docs="$target/usr/share/doc"
# The packages whose code the interface's build put into its bundle (by their modules' paths, apart from the
# plug-in that writes the notices): each must have its name and version in the client's notice file.
bundled="$build/ui-licenses/bundled-packages.txt"
notices="$(zcat "$docs/quillmere/third-party-notices.txt.gz" 2>/dev/null || true)"
listed="$(awk '/^Name: /{name=$2} /^Version: /{print name "@" $2}' <<<"$notices" | sort -u)"
missing="$(comm -23 <(sort -u "$bundled") <(echo "$listed"))"
if grep -q '^vue@' "$bundled" && [ -z "$missing" ]; then
  ok "each of the $(wc -l <"$bundled") npm packages in the built interface is in the client's notice file"
else
  fail "each npm package in the built interface is in the client's notice file; missing:"$'\n'"$missing"
fi
# A C++ library is compiled in when the program defines symbols of its namespace (templates and inline functions
# of a header count, even where the rest is a shared library); its notice must then be in the program's package.
for entry in quillmere:quillmere:nlohmann::nlohmann-json quillmere-devservice:quillmere-devservice:nlohmann::nlohmann-json \
  quillmere-devservice:quillmere-devservice:httplib::cpp-httplib; do
  IFS=: read -r program package namespace _ library <<<"$entry"
  if nm -C --defined-only "$build/bin/$program" | grep " $namespace::" >/dev/null; then
    zcat "$docs/$package/third-party-notices.txt.gz" | grep -x "Name: $library" >/dev/null &&
      ok "$program has $library compiled in, and its package's notices name it" ||
      fail "$program has $library compiled in, and its package's notices name it"
  fi
done
# Every licence that a notice names (each identifier of an expression; the line after a package's version, not
# those of the licence texts) has its paragraph in the copyright file.
unnamed=""
for licence in $(cat <(echo "$notices") <(zcat "$docs/quillmere-devservice/third-party-notices.txt.gz") |
  awk '/^Version: /{after=1; next} after && /^License: /{print substr($0, 10)} {after=0}' |
  tr '()' '  ' | tr ' ' '\n' | grep -vx -e '' -e OR -e AND -e or -e and | sort -u); do
  grep -qx "License: $licence" "$docs/quillmere/copyright" || unnamed+=" $licence"
done
[ -z "$unnamed" ] && ok "the copyright file has a paragraph for every licence in the notices" ||
  fail "the copyright file has a paragraph for every licence in the notices; missing:$unnamed"

echo "$failures failed"
[ "$failures" -eq 0 ]
