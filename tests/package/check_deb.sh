#!/usr/bin/env bash
# Builds the Debian package, checks that it declares its dependencies, unpacks it into a
# temporary root and runs the installed program once end to end.
set -euo pipefail
build="$(realpath "${1:-build}")"
here="$(cd "$(dirname "$0")" && pwd)"
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT

(cd "$build" && cpack -G DEB -B "$staging/out" >/dev/null)
deb="$(ls "$staging"/out/*.deb | head -n1)"
[ -f "$deb" ] || { echo "no .deb was made"; exit 1; }
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for needed in libqt6widgets6 libjpeg62-turbo fonts-paratype qt6-translations-l10n; do
  case "$depends" in *"$needed"*) ;; *) echo "the package does not declare $needed"; exit 1 ;; esac
done
contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/geotest ./usr/share/applications/geotest.desktop ./usr/share/icons/hicolor/scalable/apps/geotest.svg; do
  grep -q " $path\$" <<<"$contents" || { echo "the package lacks $path"; exit 1; }
done

dpkg-deb -x "$deb" "$staging/root"
python3 "$here/../e2e/geotest_e2e.py" full_run --program "$staging/root/usr/bin/geotest" --artifacts "$build/package-artifacts"
echo "the installed program ran end to end"
