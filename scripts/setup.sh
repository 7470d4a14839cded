#!/usr/bin/env bash
# Installs what building, running and testing need, and only what is missing.
# Root runs apt-get directly; anyone else goes through sudo.
set -euo pipefail

runtime=(qt6-base-dev qt6-translations-l10n libjpeg62-turbo-dev qt6-charts-dev libqt6opengl6-dev
         fonts-urw-base35 fonts-paratype fonts-dejavu-core qt6-wayland)
build=(cmake g++ make pkg-config googletest libgtest-dev libbenchmark-dev)
# The report's workbook with typed cells (brings the library, libxlsxwriter4, for running too).
build+=(libxlsxwriter-dev)
# Asking the X window manager what it states about the frames it draws.
build+=(libxcb1-dev)
# Answering the toolkit's font matching among the faces of one file.
build+=(libfontconfig-dev)
# The report's order of a school's archive, collated with the toolkit's own collation library.
build+=(libicu-dev)
tests=(xvfb openbox xdotool x11-utils wmctrl imagemagick python3 clang libclang-rt-14-dev dpkg-dev file util-linux strace)
# The package as a distribution reviews it, and the program under a Wayland compositor.
tests+=(lintian desktop-file-utils appstream man-db weston xwayland)
# The RPM package: built and installed with rpm, split debug symbols (eu-strip), checked with
# rpmlint, its font requirements worked out by rpm's generator (fc-query), its symbols read by gdb.
tests+=(rpm rpmlint elfutils fontconfig gdb)
# The teacher's report: its CSV read by a real spreadsheet program, its PDF's fonts and pages looked at.
tests+=(libreoffice-calc-nogui poppler-utils)
# The desktops schools have: Xfce's window manager (its settings come over a session bus),
# GNOME's and KDE's window managers and compositors, and the kiosk compositor.
tests+=(xfwm4 dbus-daemon mutter kwin-wayland kwin-x11 cage)
# The school's storage as test fixtures: a Samba server and its clients (the kernel's where it has
# cifs, else FUSE), an exFAT stick, bindfs as another computer writing beneath a mount.
tests+=(samba smbclient smbnetfs cifs-utils exfat-fuse exfatprogs bindfs fuse3)
# The report's exports refused at the close: a FUSE folder of the tests' own.
tests+=(python3-fuse fuse3)
# The teacher's report on a folder behind FUSE, as a share is: bindfs mounts it, fusermount unmounts.
tests+=(bindfs fuse3)

want=("${runtime[@]}")
case "${1:-run}" in
  test) want+=("${build[@]}" "${tests[@]}") ;;
  *) want+=("${build[@]}") ;;
esac

missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Устанавливаются пакеты: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# Another install running at the same time holds the package lock: wait for it rather than fail.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -q
"${sudo[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
