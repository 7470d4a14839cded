#!/usr/bin/env bash
# The CPU time the press of the registration button costs until the test window is drawn and
# quiet, for two builds of geotest taking turns (as bench/register.sh registers).
#
#   bench/register_ab.sh [--runs N] BEFORE AFTER        (two geotest executables)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs=20
if [ "${1:-}" = --runs ]; then runs="$2"; shift 2; fi
[ $# -eq 2 ] || { echo "usage: bench/register_ab.sh [--runs N] BEFORE AFTER" >&2; exit 2; }
before="$(realpath "$1")" after="$(realpath "$2")"
cd "$here"
source "$here/bench/lib.sh"
build="$here/build-release"
cmake --build "$build" -j4 --target xwatch >/dev/null
xwatch="$build/bench/xwatch"

work="$(mktemp -d /tmp/geotest-register-ab.XXXXXX)"
logs="$work/logs"
mkdir -p "$logs"
trap 'xsession_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
bench_display "$logs" "$work"

# The fields are filled while xwatch lets the windows settle; then only the press is timed. The
# clock's first tick comes a second after the press: the quiet of 300 ms ends before it.
once() {
    rm -rf "$work/cwd"
    mkdir -p "$work/cwd"
    "$here/bench/register.sh" fill 2>>"$logs/stderr.txt" &
    filler=$!
    "$xwatch" update --windows 2 --settle 4000 --quiet 300 --timeout 5000 --cwd "$work/cwd" \
        --then "$here/bench/register.sh press" -- "$2" >>"$logs/$1.txt" 2>>"$logs/stderr.txt"
    wait "$filler"
}
once warmup "$before"
once warmup "$after"
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 0 ]; then once before "$before"; once after "$after"; else once after "$after"; once before "$before"; fi
done

python3 - "$logs" <<'PY'
import statistics, sys
logs = sys.argv[1]
def rec(name):
    return [dict(kv.split("=", 1) for kv in l.split()) for l in open(f"{logs}/{name}.txt") if l.strip()]
def show(v):
    return f"{statistics.median(v):.1f} ({min(v):.1f}-{max(v):.1f})"
b, a = rec("before"), rec("after")
print(f"{'figure':<44} {'before':>20} {'after':>20} {'after/before':>12}")
# The press's redraws reach xwatch before the pressing command has ended: the program's CPU from
# the press until quiet is the measure, not the time from that end.
for label, key in (("CPU from the press to the window drawn, ms", "update_cpu_ms"),):
    vb, va = [float(r[key]) for r in b], [float(r[key]) for r in a]
    print(f"{label + f' ({len(vb)} presses)':<44} {show(vb):>20} {show(va):>20} {statistics.median(va) / statistics.median(vb):>12.3f}")
PY
