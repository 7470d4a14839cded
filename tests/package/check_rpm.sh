#!/usr/bin/env bash
# Builds the RPM packages beside the Debian one and checks them as a distribution's reviewer
# would: what they require, rpmlint, the programs stripped with their symbols in the debuginfo
# package, the licence and changelog; then installs them with rpm into a temporary root and
# compares the files with the .deb's, and runs the installed program once end to end.
set -euo pipefail
build="$(realpath "${1:-build}")"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir "$staging/changelog"
cmake -DSOURCE_DIR="$source_dir" -DWORK="$staging/changelog" -P "$here/rpm_changelog_test.cmake"

(cd "$build" && cpack -G "DEB;RPM" -B "$staging/out" >/dev/null)
deb="$(ls "$staging"/out/*.deb | head -n1)"
rpm_file="$(ls "$staging"/out/geotest-[0-9]*.rpm 2>/dev/null | head -n1 || true)"
[ -f "$rpm_file" ] || { echo "no .rpm was made"; exit 1; }
debuginfo="$(ls "$staging"/out/geotest-debuginfo-*.rpm 2>/dev/null | head -n1 || true)"
[ -f "$debuginfo" ] || fail "no debuginfo package was made"
q() { rpm -qp --qf "$1" "$rpm_file"; }

echo "== Header"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(q '%{NAME} %{VERSION}')" = "geotest $version" ] ||
  fail "the package is $(q '%{NAME} %{VERSION}'), the .deb geotest $version"
[ "$(q '%{LICENSE}')" = MIT ] || fail "the licence tag is $(q '%{LICENSE}')"
[ "$(q '%{SUMMARY}')" = "$(dpkg-deb -f "$deb" Description | head -n1)" ] ||
  fail "the summary differs from the .deb's"
[ "$(q '%{PREFIXES}')" = "(none)" ] || fail "the package is relocatable ($(q '%{PREFIXES}')); the programs are not"
echo "$(basename "$rpm_file"), $(basename "${debuginfo:-<no debuginfo>}")"

echo "== Requires"
requires="$(rpm -qpR "$rpm_file")"
grep -v -E '^(lib|ld-linux|rpmlib\(|rtld\()' <<<"$requires" || true
root="$staging/deb"
dpkg-deb -x "$deb" "$root"
# Every library a program links is required as the capability an RPM distribution's library
# package provides, whatever that package is called there.
for program in "$root"/usr/bin/*; do
  for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    grep -qxF "$soname()(64bit)" <<<"$requires" ||
      fail "$(basename "$program") links $soname, which the package does not require as $soname()(64bit)"
  done
done
# The fonts are required as the font(<family>) capabilities rpm's generator gives a font package,
# here worked out by the same generator from the files of the font packages the .deb depends on:
# each required family must be among them, and each of those packages must meet a requirement.
fonts="$(grep '^font(' <<<"$requires" || true)"
for package in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -n 's/^ *\(fonts-[a-z0-9.+-]*\).*/\1/p'); do
  provided="$(dpkg -L "$package" | /usr/lib/rpm/fontconfig.prov | { grep -v '^font(:lang=' || true; } | sort -u)"
  [ -n "$provided" ] || { fail "no font capability found in $package (is fontconfig's fc-query there?)"; continue; }
  echo "$package provides $(tr '\n' ' ' <<<"$provided")"
  grep -qxF -f <(printf '%s\n' "$provided") <<<"$fonts" ||
    fail "the package requires none of the fonts of $package, which the .deb depends on"
  printf '%s\n' "$provided" >>"$staging/fonts-provided"
done
for font in $fonts; do
  grep -qxF "$font" "$staging/fonts-provided" 2>/dev/null ||
    fail "$font is no family of the font packages the .deb depends on"
done

# Every other dependency of the .deb has its counterpart here: the Debian package and what the
# RPM requires for it. A dependency added to the .deb alone fails here.
declare -A counterpart=(
  [qt6-translations-l10n]="(qt6-qttranslations or qt6-translations)"
  [qt6-wayland]="(qt6-qtwayland or qt6-wayland)"
  # Fedora and openSUSE ship the X platform with the library of the toolkit's windows.
  [qt6-qpa-plugins]="libQt6Gui.so.6()(64bit)"
)
# (The packages of the libraries the programs load, whether /lib or /usr/lib is the path dpkg knows.)
linked_packages="$(for program in "$root"/usr/bin/*; do ldd "$program" | awk '$3 ~ /^\// { print $3 }'; done |
  sort -u | while read -r lib; do
    dpkg -S "$lib" 2>/dev/null || dpkg -S "${lib#/usr}" 2>/dev/null || dpkg -S "/usr$lib" 2>/dev/null || true
  done | cut -d: -f1 | sort -u)"
for package in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'); do
  case "$package" in fonts-*) continue ;; esac
  grep -qxF "$package" <<<"$linked_packages" && continue
  if [ -z "${counterpart[$package]:-}" ]; then
    fail "the .deb depends on $package, for which the RPM has no counterpart"
  elif ! grep -qxF "${counterpart[$package]}" <<<"$requires"; then
    fail "the .deb depends on $package, but the RPM does not require ${counterpart[$package]}"
  fi
done

# The folders the package owns are its own; the shared ones belong to the filesystem, the icon
# theme and the like, as distributions ask.
owned="$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm_file" | sed -n 's/^d[^ ]* //p' |
         grep -v -E '^/usr/share/(doc|licenses)/geotest(/|$)|^/usr/lib/\.build-id(/|$)' || true)"
[ -z "$owned" ] || fail "the package owns shared folders: $(tr '\n' ' ' <<<"$owned")"

echo "== rpmlint"
lint="$(rpmlint -c "$source_dir/packaging/rpmlint.toml" "$rpm_file" ${debuginfo:+"$debuginfo"} 2>&1)" ||
  fail "rpmlint failed"
echo "$lint" | sed -n '/^rpmlint:/,/^checks:/p; /: [EW]: /p; /packages and .* checked/p'
grep -q ': [EW]: ' <<<"$lint" && fail "rpmlint reports the tags above"
grep -q ' 0 errors, 0 warnings,' <<<"$lint" || fail "rpmlint does not report 0 errors, 0 warnings"

echo "== Installed with rpm into a temporary root"
rpm_root="$staging/rpm"
mkdir -p "$rpm_root"
# Debian's rpm keeps its database in the home folder; a distribution's, as here, in /var/lib/rpm.
in_root=(--root "$rpm_root" --dbpath /var/lib/rpm)
rpm "${in_root[@]}" --initdb
# (--force-debian: Debian's rpm would advise alien otherwise.)
rpm "${in_root[@]}" --force-debian --nodeps -i "$rpm_file" ${debuginfo:+"$debuginfo"} || fail "rpm -i failed"
rpm "${in_root[@]}" -V --nodeps geotest || fail "rpm -V finds the installed files changed"
rpm "${in_root[@]}" -qa --qf '%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}\n' | sort
# Files and links, not folders; the debuginfo package's apart.
listing() { (cd "$1" && find . \( -type f -o -type l \) -not -path './var/*' -not -path './usr/lib/debug/*' | sed 's|^\./|/|' | sort); }
listing "$root" >"$staging/deb.files"
listing "$rpm_root" >"$staging/rpm.files"
# Debian's copyright file and compressed changelog are the licence under
# /usr/share/licenses and the changelog in the header here; rpm adds the build-id links that
# lead a debugger from a program to its symbols.
cat >"$staging/deb-only" <<'EOF'
/usr/share/doc/geotest/changelog.gz
/usr/share/doc/geotest/copyright
EOF
echo /usr/share/licenses/geotest/LICENSE >"$staging/rpm-only"
{
  comm -23 "$staging/deb.files" "$staging/rpm.files" | grep -v -x -f "$staging/deb-only" | sed 's/^/only in the .deb: /'
  comm -12 "$staging/rpm.files" "$staging/deb-only" | sed 's/^/in the .rpm too: /'
  comm -13 "$staging/deb.files" "$staging/rpm.files" | grep -v -x -f "$staging/rpm-only" |
    grep -v '^/usr/lib/\.build-id/' | sed 's/^/only in the .rpm: /'
  comm -13 "$staging/rpm.files" "$staging/rpm-only" | sed 's/^/missing from the .rpm: /'
} >"$staging/differences" || true
if [ -s "$staging/differences" ]; then
  cat "$staging/differences"
  fail "the .rpm's files differ from the .deb's"
else
  echo "the same $(comm -12 "$staging/deb.files" "$staging/rpm.files" | wc -l) files as the .deb; Debian's own three are the licence and the header's changelog here"
fi
for f in $(comm -12 "$staging/deb.files" "$staging/rpm.files"); do
  [ "$(stat -c '%a %U %G' "$root$f")" = "$(stat -c '%a %U %G' "$rpm_root$f")" ] ||
    fail "$f: mode and owner $(stat -c '%a %U %G' "$rpm_root$f"), in the .deb $(stat -c '%a %U %G' "$root$f")"
  case "$f" in
    /usr/bin/*) ;;
    *) cmp -s "$root$f" "$rpm_root$f" || fail "$f differs from the .deb's" ;;
  esac
done
for program in "$rpm_root"/usr/bin/*; do
  name="$(basename "$program")"
  grep -qxF "/usr/share/man/man1/$name.1.gz" "$staging/rpm.files" || fail "no manual page for $name"
done

echo "== Programs: stripped, each with its debug symbols in the debuginfo package"
for program in "$rpm_root"/usr/bin/*; do
  name="$(basename "$program")"
  file -b "$program" | grep -q ', stripped' || fail "$name is not stripped"
  id="$(readelf -n "$program" 2>/dev/null | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')"
  # rpm gives each package's programs build ids of their own; the code is the .deb's.
  for package in deb rpm; do
    objcopy -O binary --only-section=.text "$staging/$package/usr/bin/$name" "$staging/$name.$package.text"
  done
  cmp -s "$staging/$name.deb.text" "$staging/$name.rpm.text" || fail "$name's code differs from the .deb's: not the same build"
  symbols="$rpm_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  if [ -z "$id" ] || [ ! -f "$symbols" ]; then
    fail "no debug symbols for $name (build id ${id:-none})"
  elif ! readelf -S "$symbols" 2>/dev/null | grep -q '\.debug_info'; then
    fail "the debug symbols of $name hold no debugging information"
  fi
  [ "$(readlink -f "$rpm_root/usr/lib/.build-id/${id:0:2}/${id:2}")" = "$(readlink -f "$program")" ] ||
    fail "the build-id link of $name does not lead to it"
  # A debugger given the installed symbols finds the program's source lines by its build id.
  line="$(gdb -batch -nx -iex "set debug-file-directory $rpm_root/usr/lib/debug" -ex 'info line main' "$program" 2>&1 | tail -n1 || true)"
  grep -qE '^Line [0-9]+ of "[^"]+\.cpp"' <<<"$line" || fail "gdb finds no source line for $name's main: $line"
  echo "$name: $(stat -c %s "$program") bytes, build id $id"
done

echo "== Licence and changelog"
[ "$(q '[%{FILENAMES} %{FILEFLAGS:fflags}\n]' | sed -n 's/ l$//p')" = /usr/share/licenses/geotest/LICENSE ] ||
  fail "the licence is not marked as such (rpm -qp --licensefiles)"
cmp -s "$rpm_root/usr/share/licenses/geotest/LICENSE" "$source_dir/LICENSE" || fail "the packaged licence differs from LICENSE"
rpm -qp --changelog "$rpm_file" >"$staging/rpm.changelog"
head -n1 "$staging/rpm.changelog"
release="$(q '%{RELEASE}')"
head -n1 "$staging/rpm.changelog" | grep -q -- " - $version-$release\$" ||
  fail "the changelog's latest entry is not for $version-$release"
# The same items, word for word, as the Debian changelog's.
zcat "$root/usr/share/doc/geotest/changelog.gz" | sed -n 's/^  \* /- /p; s/^    /  /p' >"$staging/deb.items"
grep -v -e '^\* ' -e '^$' "$staging/rpm.changelog" >"$staging/rpm.items" || true
diff -u "$staging/deb.items" "$staging/rpm.items" || fail "the changelog's items differ from the Debian changelog's"

[ "$failures" -eq 0 ] || { echo "$failures check(s) of the RPM package failed"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY "$rpm_root/usr/bin/geotest-report" --help >/dev/null 2>&1 ||
  { echo "the installed geotest-report --help failed"; exit 1; }
python3 "$here/../e2e/geotest_e2e.py" full_run --program "$rpm_root/usr/bin/geotest" --artifacts "$build/package-artifacts-rpm"
echo "the program installed from the RPM ran end to end"
