#!/usr/bin/env bash
# Builds the Debian package and checks it as a distribution's reviewer would: what it declares and
# holds, stripped programs with their debug symbols beside them, lintian, the desktop entries, the
# software-centre metadata and the manual pages; then unpacks it into a temporary root and runs
# the installed program once end to end.
set -euo pipefail
build="$(realpath "${1:-build}")"
here="$(cd "$(dirname "$0")" && pwd)"
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
chmod 755 "$staging" # lintian runs as an unprivileged user and must reach the packages
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$staging/out" >/dev/null)
deb="$(ls "$staging"/out/*.deb | head -n1)"
[ -f "$deb" ] || { echo "no .deb was made"; exit 1; }
ddeb="$(ls "$staging"/out/*-dbgsym_*.ddeb 2>/dev/null | head -n1 || true)"
[ -f "$ddeb" ] || fail "no debug-symbols package was made"
version="$(dpkg-deb -f "$deb" Version)"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for needed in libqt6widgets6 libjpeg62-turbo fonts-paratype qt6-translations-l10n qt6-qpa-plugins qt6-wayland; do
  case "$depends" in *"$needed"*) ;; *) fail "the package does not declare $needed" ;; esac
done

contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/geotest ./usr/bin/geotest-report \
            ./usr/share/applications/geotest.desktop ./usr/share/applications/geotest-report.desktop \
            ./usr/share/icons/hicolor/scalable/apps/geotest.svg ./usr/share/icons/hicolor/scalable/apps/geotest-report.svg \
            ./usr/share/doc/geotest/copyright ./usr/share/doc/geotest/changelog.gz \
            ./usr/share/doc/geotest/examples/geotest-collection.desktop \
            ./usr/share/man/man1/geotest.1.gz ./usr/share/man/man1/geotest-report.1.gz \
            ./usr/share/man/ru/man1/geotest.1.gz ./usr/share/man/ru/man1/geotest-report.1.gz \
            ./usr/share/metainfo/org.example.geotest.metainfo.xml \
            ./usr/share/metainfo/org.example.geotest.report.metainfo.xml; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done

root="$staging/root"
dpkg-deb -x "$deb" "$root"
# Compressed without a name or time inside, so that the same sources give the same package.
for gz in $(find "$root" -name '*.gz'); do
  case "$(file -b "$gz")" in *"was \""*|*"last modified"*) fail "${gz#"$root"} keeps a name or time" ;; esac
done

echo "== Programs: stripped, each with its debug symbols in $(basename "${ddeb:-<none>}")"
debug="$staging/debug"
[ -f "$ddeb" ] && dpkg-deb -x "$ddeb" "$debug"
for program in "$root"/usr/bin/*; do
  name="$(basename "$program")"
  file -b "$program" | grep -q ', stripped' || fail "$name is not stripped"
  id="$(readelf -n "$program" 2>/dev/null | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')"
  symbols="$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  if [ -z "$id" ] || [ ! -f "$symbols" ]; then
    fail "no debug symbols for $name (build id ${id:-none})"
  elif ! readelf -S "$symbols" 2>/dev/null | grep -q '\.debug_info'; then
    fail "the debug symbols of $name hold no debugging information"
  fi
  echo "$name: $(stat -c %s "$program") bytes"
done

echo "== lintian"
# Without a source package lintian cannot follow the debug package's documentation link (it points
# at the main package's, which the debug package depends on) and says so in an informational tag.
lint="$(cd "$staging" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$staging" \
        lintian --display-info --display-experimental --pedantic \
        --suppress-tags cannot-check-whether-usr-share-doc-symlink-points-to-foreign-package \
        "$deb" ${ddeb:+"$ddeb"} 2>&1)" || true
if [ -n "$lint" ]; then
  echo "$lint"
  fail "lintian reports the tags above"
else
  echo "clean"
fi

echo "== desktop-file-validate"
desktop="$(desktop-file-validate "$root"/usr/share/applications/*.desktop \
           "$root"/usr/share/doc/geotest/examples/*.desktop 2>&1)" || fail "desktop-file-validate failed"
if [ -n "$desktop" ]; then
  echo "$desktop"
  fail "desktop-file-validate reports the lines above"
else
  echo "clean"
fi
for entry in geotest geotest-report; do
  keywords="$(sed -n 's/^Keywords=//p' "$root/usr/share/applications/$entry.desktop")"
  for word in геометрия тест; do
    case ";$keywords" in *";$word;"*) ;; *) fail "$entry.desktop: a menu search for «$word» does not find it" ;; esac
  done
done
case ";$(sed -n 's/^Keywords=//p' "$root/usr/share/applications/geotest-report.desktop")" in
  *";итоги;"*) ;; *) fail "geotest-report.desktop: a menu search for «итоги» does not find it" ;;
esac
grep -q '^Path=/' "$root"/usr/share/doc/geotest/examples/geotest-collection.desktop ||
  fail "the example menu entry names no collection folder"

echo "== appstreamcli validate"
appstreamcli validate-tree --no-net --strict --pedantic "$root" || fail "appstreamcli validate-tree failed"
appstreamcli validate --no-net --strict --pedantic "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli validate failed"

echo "== Manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/ru/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "${page#"$root"}: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q . || fail "${page#"$root"} shows nothing"
done
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/geotest-report" --help >"$staging/help.txt" 2>/dev/null ||
  fail "geotest-report --help failed"
python3 "$here/check_manpages.py" "$staging/help.txt" \
  "$root"/usr/share/man/man1/geotest-report.1.gz "$root"/usr/share/man/ru/man1/geotest-report.1.gz ||
  fail "the report's manual pages lag behind its --help"

echo "== Copyright and changelog"
copyright="$root/usr/share/doc/geotest/copyright"
# The licence text in the copyright file, indentation and paragraph marks taken off, is LICENSE's.
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //' >"$staging/licence.txt"
sed -n '/^Copyright (c)/,$p' "$here/../../LICENSE" | tail -n +3 >"$staging/LICENSE.body"
cmp -s "$staging/licence.txt" "$staging/LICENSE.body" || fail "the copyright file's licence text differs from LICENSE"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$here/../../LICENSE")" "$copyright" ||
  fail "the copyright file names another holder than LICENSE"
zcat "$root/usr/share/doc/geotest/changelog.gz" >"$staging/changelog"
logged="$(dpkg-parsechangelog -l "$staging/changelog" -S Version)"
[ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, the package is $version"

[ "$failures" -eq 0 ] || { echo "$failures check(s) of the package failed"; exit 1; }

python3 "$here/../e2e/geotest_e2e.py" full_run --program "$root/usr/bin/geotest" --artifacts "$build/package-artifacts"
echo "the installed program ran end to end"
