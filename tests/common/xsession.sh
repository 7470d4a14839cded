#!/usr/bin/env bash
# A virtual X display with a window manager, for the end-to-end tests, the screenshots and the
# benchmarks: the one place that knows how to bring both up and when they are ready.
#
# Sourced:  source tests/common/xsession.sh
#           xsession_start [--screen WxHxD] [--keymap LAYOUT] [--open] [--no-wm] [--logs DIR] [-- Xvfb options]
#           exports DISPLAY; xsession_stop ends both again (call it from the EXIT trap).
# Run:      tests/common/xsession.sh [the same options]
#           prints the display (":N") once both are up, then holds them until told to stop
#           (SIGTERM, SIGINT, SIGHUP). This is how the Python tests use it.
#
# Xvfb picks a free display itself (-displayfd) and names it only once it accepts clients; the
# window manager is up once it has announced itself on the root window. Both waits are bounded,
# and both servers die with the shell that started them.
#
# --open lets clients of other users connect (-ac); --keymap sets the keyboard layout before the
# window manager starts, so that xdotool types its letters without remapping keys. --no-wm leaves
# the display bare, for a client that must own the whole screen (a nested compositor).

xsession_stop() {
    local pid
    for pid in ${XSESSION_WM:-} ${XSESSION_XVFB:-}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    XSESSION_WM="" XSESSION_XVFB=""
    if [ -n "${XSESSION_DIR:-}" ]; then rm -rf "$XSESSION_DIR"; fi
    XSESSION_DIR=""
}

xsession_start() {
    local screen=1280x1024x24 keymap="" logs="" access=() extra=() limit=10 wm=openbox
    while [ $# -gt 0 ]; do
        case "$1" in
            --screen) screen="$2"; shift ;;
            --keymap) keymap="$2"; shift ;;
            --open) access=(-ac) ;;
            --no-wm) wm="" ;;
            --logs) logs="$2"; shift ;;
            --) shift; extra=("$@"); break ;;
            *) echo "xsession: unknown option $1" >&2; return 2 ;;
        esac
        shift
    done
    local tool
    for tool in Xvfb $wm xprop setpriv ${keymap:+setxkbmap}; do
        command -v "$tool" >/dev/null || { echo "xsession: $tool is missing (scripts/setup.sh test installs it)" >&2; return 1; }
    done
    # A key typed on a loaded machine can stay down past the server's repeat delay and arrive
    # twice; only a session that tests auto-repeat itself (XSESSION_AUTOREPEAT=1) keeps it.
    local repeat=(-ardelay 600000)
    [ "${XSESSION_AUTOREPEAT:-}" = 1 ] && repeat=()
    XSESSION_DIR="$(mktemp -d /tmp/xsession.XXXXXX)"
    logs="${logs:-$XSESSION_DIR}"
    mkdir -p "$logs"

    # The number comes through a pipe: reading it waits exactly as long as Xvfb needs, and an
    # Xvfb that cannot take a display closes the pipe unread. On a shared machine
    # XSESSION_DISPLAYS=FIRST-LAST keeps to those numbers, taking the first free one.
    local wanted=("") first last n
    if [ -n "${XSESSION_DISPLAYS:-}" ]; then
        first="${XSESSION_DISPLAYS%-*}" last="${XSESSION_DISPLAYS#*-}"
        [[ "$first" =~ ^[0-9]+$ && "$last" =~ ^[0-9]+$ ]] || {
            echo "xsession: XSESSION_DISPLAYS must read FIRST-LAST, not $XSESSION_DISPLAYS" >&2; return 2; }
        wanted=()
        for ((n = first; n <= last; n++)); do wanted+=(":$n"); done
    fi
    mkfifo "$XSESSION_DIR/display"
    local number="" want
    for want in "${wanted[@]}"; do
        setpriv --pdeathsig KILL Xvfb ${want:+"$want"} -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
            "${access[@]}" "${repeat[@]}" "${extra[@]}" 3>"$XSESSION_DIR/display" >"$logs/xvfb.log" 2>&1 &
        XSESSION_XVFB=$!
        if read -r -t "$limit" number <"$XSESSION_DIR/display" && [ -n "$number" ]; then break; fi
        number=""
        kill "$XSESSION_XVFB" 2>/dev/null || true
        wait "$XSESSION_XVFB" 2>/dev/null || true
    done
    if [ -z "$number" ]; then
        echo "xsession: Xvfb did not report a display${XSESSION_DISPLAYS:+ in $XSESSION_DISPLAYS} within $limit s; its last log:" >&2
        cat "$logs/xvfb.log" >&2
        xsession_stop
        return 1
    fi
    export DISPLAY=":$number"

    if [ -n "$keymap" ] && ! setxkbmap -layout "$keymap"; then
        echo "xsession: setxkbmap -layout $keymap failed" >&2
        xsession_stop
        return 1
    fi

    [ -n "$wm" ] || return 0
    # The title font is pinned: "sans" follows whatever fonts the machine has (Noto, once a desktop
    # is installed beside), and a taller title bar moves every frame the tests measure.
    sed 's#<name>sans</name>#<name>DejaVu Sans</name>#' /etc/xdg/openbox/rc.xml >"$XSESSION_DIR/rc.xml"
    setpriv --pdeathsig KILL openbox --sm-disable --config-file "$XSESSION_DIR/rc.xml" \
        >"$logs/openbox.log" 2>&1 &
    XSESSION_WM=$!
    local tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if ! kill -0 "$XSESSION_WM" 2>/dev/null || [ "$tries" -ge $((limit * 20)) ]; then
            echo "xsession: openbox did not take the display within $limit s; its log:" >&2
            cat "$logs/openbox.log" >&2
            xsession_stop
            return 1
        fi
        tries=$((tries + 1))
        sleep 0.05
    done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -uo pipefail
    trap 'xsession_stop; exit 0' TERM INT HUP
    xsession_start "$@" || exit 1
    echo "$DISPLAY"
    # Returns when a signal arrives (the trap then stops both) or when both servers have ended.
    wait
    xsession_stop
fi
