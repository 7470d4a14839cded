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

# press_once XWATCH CWD OUT ERR PROGRAM: the press of «Начать Тестирование» alone, timed until the
# test window is drawn and quiet. The fields are filled while xwatch lets the windows settle; the
# clock's first tick comes a second after the press, so the quiet of 300 ms ends before it.
press_once() {
    local xwatch="$1" cwd="$2" out="$3" err="$4" program="$5" filler
    rm -rf "$cwd"
    mkdir -p "$cwd"
    "$here/bench/register.sh" fill 2>>"$err" &
    filler=$!
    "$xwatch" update --windows 2 --settle 4000 --quiet 300 --timeout 5000 --cwd "$cwd" \
        --then "$here/bench/register.sh press" -- "$program" >>"$out" 2>>"$err"
    wait "$filler"
}
