#!/usr/bin/env bash
# Takes the screenshots people look at: the program under Xvfb with a window manager, at start-up,
# with the caption strip enlarged by hand, right after registering, after answering task 1, the
# summary and the finished window.
# Usage: tests/screenshots.sh [build/geotest] [output folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-build/geotest}")"
out="$(mkdir -p "${2:-build/screenshots}" && realpath "${2:-build/screenshots}")"
work="$(mktemp -d)"
app=""
source "$here/common/xsession.sh"
cleanup() {
    [ -n "$app" ] && { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
    xsession_stop
    rm -rf "$work"
}
trap cleanup EXIT
# Cyrillic in the keymap itself, so that xdotool types the letters without remapping keys.
xsession_start --screen 1280x1024x24 --keymap ru --logs "$work"

# Each wait is bounded; what it waits for normally comes within a second.
# A visible window with this exact title: prints its id.
window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1; }
# Until no visible window has this title.
gone() {
    local tries=0
    while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
        [ $((tries += 1)) -le 200 ] || { echo "the window “$1” did not go away" >&2; exit 1; }
        sleep 0.05
    done
}
# A picture of the screen once two captures in a row agree: everything has been drawn.
shot() {
    local tries=0
    rm -f "$work/last.rgb"
    while :; do
        import -window root -depth 8 "rgb:$work/now.rgb"
        [ -f "$work/last.rgb" ] && cmp -s "$work/now.rgb" "$work/last.rgb" && break
        [ $((tries += 1)) -le 100 ] || { echo "the screen kept changing before “$1”" >&2; exit 1; }
        mv "$work/now.rgb" "$work/last.rgb"
        sleep 0.1
    done
    import -window root "$out/$1.png"
    echo "$out/$1.png"
}

cd "$work"
"$program" &
app=$!
strip=$(window "Зарегистрируйтесь. Задания появятся после нажатия на кнопку")
reg=$(window "Регистрация")
shot startup

# Enlarged by hand, the strip shows every control in its initial state.
xdotool windowactivate --sync "$strip"
xdotool windowsize --sync "$strip" 940 520 || true
xdotool windowraise "$strip"
shot initial-controls
xdotool windowsize --sync "$strip" 720 1 || true

# The keys arrive in order, so Tab moves on only after the letters before it.
xdotool windowactivate --sync "$reg"
xdotool mousemove --window "$reg" 408 144 click 1
for text in "Мария" "Кузнецова" "9Б"; do
  xdotool type --delay 20 "$text"
  xdotool key Tab
done
xdotool key space
test=$(window "Тест")
[ -n "$test" ] || { echo "registration did not open the test window" >&2; exit 1; }
gone "Регистрация"
shot registered

# Task 1 typed into the task list, option d) (its key), then the answer button: client
# coordinates from the layout.
xdotool mousemove --window "$test" 276 26 click 1
xdotool key Home shift+End
xdotool type --delay 20 "1"
xdotool mousemove --window "$test" 58 368 click 1
xdotool mousemove --window "$test" 128 436 click 1
window geotest >/dev/null
shot answered
xdotool key Return
gone geotest
xdotool mousemove --window "$test" 816 436 click 1
window geotest >/dev/null
shot summary
xdotool key Return
gone geotest
shot finished
