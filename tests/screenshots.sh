#!/usr/bin/env bash
# Takes the screenshots people look at: the program under Xvfb with a window manager, at start-up,
# with the caption strip enlarged by hand, right after registering, and after answering task 1.
# Usage: tests/screenshots.sh [build/geotest] [output folder]
set -euo pipefail
program="$(realpath "${1:-build/geotest}")"
out="$(mkdir -p "${2:-build/screenshots}" && realpath "${2:-build/screenshots}")"
work="$(mktemp -d)"
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
pids=()
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Waits, with a bound, for a visible window with this exact title and prints its id.
window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1; }
shot() { sleep 0.3; import -window root "$out/$1.png"; echo "$out/$1.png"; }

cd "$work"
"$program" &
pids+=($!)
strip=$(window "Зарегистрируйтесь. Задания появятся после нажатия на кнопку")
reg=$(window "Регистрация")
shot startup

# Enlarged by hand, the strip shows every control in its initial state.
xdotool windowactivate --sync "$strip"
xdotool windowsize --sync "$strip" 940 520 || true
xdotool windowraise "$strip"
shot initial-controls
xdotool windowsize --sync "$strip" 720 1 || true

xdotool windowactivate --sync "$reg"
sleep 0.5
# Cyrillic letters reach the program through a remapped key each; slowly, none is lost.
for text in "Мария" "Кузнецова" "9Б"; do
  xdotool type --delay 80 "$text"
  xdotool key Tab
done
sleep 0.5
xdotool key space
test=$(window "Тест")
[ -n "$test" ] || { echo "registration did not open the test window" >&2; exit 1; }
sleep 0.5
shot registered

xdotool windowactivate --sync "$test"
sleep 0.3
xdotool type --delay 80 "1"
sleep 0.3
# Option d) of task 1 (its key), then the answer button: client coordinates from the layout.
xdotool mousemove --window "$test" 60 368 click 1
xdotool mousemove --window "$test" 128 436 click 1
window geotest >/dev/null
shot answered
xdotool key Return
sleep 0.5
xdotool mousemove --window "$test" 816 436 click 1
window geotest >/dev/null
shot summary
xdotool key Return
sleep 0.5
shot finished
