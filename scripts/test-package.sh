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
if [[ "$depends" == *libqt6webenginecore6* && "$depends" == *libc6* ]]; then
  ok "the client's dependencies come from its libraries: $depends"
else
  fail "the client's dependencies come from its libraries (got: $depends)"
fi

recommends="$(dpkg-deb -f "$client_deb" Recommends)"
if [[ "$recommends" == *fonts-wqy-microhei* ]]; then
  ok "the client recommends the CJK font its interface names: $recommends"
else
  fail "the client recommends the CJK font its interface names (got: $recommends)"
fi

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

version="$("$target/usr/bin/quillmere" --version 2>&1)" && [ "$version" = "quillmere 0.1.0" ] &&
  ok "the installed quillmere --version: $version" || fail "the installed quillmere --version (got: $version)"
help="$("$target/usr/bin/quillmere" --help 2>&1)" && [[ "$help" == Usage:\ quillmere* && "$help" == *--service* ]] &&
  ok "the installed quillmere --help prints its usage" || fail "the installed quillmere --help prints its usage: $help"
"$target/usr/bin/quillmere-devservice" --help >/dev/null 2>&1 &&
  ok "the installed quillmere-devservice --help" || fail "the installed quillmere-devservice --help"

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
