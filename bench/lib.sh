# Sourced by the bench scripts (with $here set to the repository): installing what they need, and
# one virtual display with a window manager (tests/common/xsession.sh) for the programs measured.
source "$here/tests/common/xsession.sh"

# Installs the Debian packages given that are not installed yet.
install_missing() {
    local missing=() pkg sudo=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# bench_display LOGS WORK: the display, exported as DISPLAY; xsession_stop ends it.
bench_display() {
    xsession_start --screen 1280x1024x24 --logs "$1" -- -br
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    export XDG_RUNTIME_DIR="$2/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    echo "== display $DISPLAY (Xvfb 1280x1024x24, openbox)" >&2
}
