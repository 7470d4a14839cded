#!/usr/bin/env bash
# Where the press of the registration button costs: callgrind of the press alone, from the click
# until the test window is drawn and quiet, in one or more geotest builds, self instructions by
# library side by side. The fields are filled as a pupil would first (bench/register.sh), so that
# whatever the program readies while the pupil types is done before the count starts.
#
#   bench/press_profile.sh PROGRAM...    (geotest executables; the logs go to a temporary folder)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: bench/press_profile.sh PROGRAM..." >&2; exit 2; }
source "$here/bench/lib.sh"
install_missing valgrind xdotool

work="$(mktemp -d /tmp/geotest-press-profile.XXXXXX)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; xsession_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
bench_display "$work" "$work"

dumps=()
n=0
for program in "$@"; do
    n=$((n + 1))
    program="$(realpath "$program")"
    rm -rf "$work/cwd" && mkdir -p "$work/cwd"
    (cd "$work/cwd" && exec valgrind --tool=callgrind --callgrind-out-file="$work/cg-$n.%p" "$program" 2>"$work/valgrind-$n.txt") &
    pid=$!
    "$here/bench/register.sh" fill
    # Under valgrind the keys are handled well after xdotool returns: the count is zeroed only once
    # the program has been quiet for a while (its CPU time unchanged over half a second, at most 20 s).
    last="" tries=0
    while now="$(awk '{print $14 + $15}' "/proc/$pid/stat")"; [ "$now" != "$last" ] && [ $((tries += 1)) -le 40 ]; do
        last="$now"
        sleep 0.5
    done
    callgrind_control -z "$pid" >/dev/null
    form2="$(timeout 20 xdotool search --sync --onlyvisible --name '^Регистрация$' | head -n1)"
    WATCH_WINDOWS="$form2" "$here/bench/register.sh" press
    timeout 60 xdotool search --sync --onlyvisible --name '^Тест$' >/dev/null
    last="" tries=0
    while now="$(awk '{print $14 + $15}' "/proc/$pid/stat")"; [ "$now" != "$last" ] && [ $((tries += 1)) -le 40 ]; do
        last="$now"
        sleep 0.5
    done
    callgrind_control -d press "$pid" >/dev/null
    kill "$pid"
    wait "$pid" || true
    pid=""
    dump="$(grep -l '^desc: Trigger: dump press' "$work/cg-$n".*.1 | head -n1)"
    dumps+=("$dump")
    echo "$program: $(awk '/^summary:/ {print $2}' "$dump") instructions from the press to the test window drawn"
done
python3 "$here/bench/callgrind_by_library.py" "${dumps[@]}"
