#!/usr/bin/env bash
# What one change gains: two builds of geotest measured in one run, taking turns: start-up until
# both windows are drawn, CPU time until then, peak memory (median and range of RUNS starts), and
# the instructions until drawn (callgrind, one start each: repeatable under load). With --press:
# the CPU time the press of the registration button costs until the test window is drawn and
# quiet (as bench/register.sh registers).
#
#   bench/ab.sh [--runs N] [--press] BEFORE AFTER   (two geotest executables; copy one aside first)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs=20 press=0
while [ $# -gt 2 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --press) press=1; shift ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || { echo "usage: bench/ab.sh [--runs N] [--press] BEFORE AFTER" >&2; exit 2; }
before="$(realpath "$1")" after="$(realpath "$2")"
cd "$here"
source "$here/bench/lib.sh"
build="$here/build-release"
cmake --build "$build" -j4 --target xwatch >/dev/null
xwatch="$build/bench/xwatch"

work="$(mktemp -d /tmp/geotest-ab.XXXXXX)"
logs="$work/logs"
mkdir -p "$logs" "$work/cwd"
trap 'xsession_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
bench_display "$logs" "$work"

start() { "$xwatch" start --windows 2 --cwd "$work/cwd" -- "$2" >>"$logs/$1.txt" 2>>"$logs/stderr.txt"; }
press() { press_once "$xwatch" "$work/cwd" "$logs/$1.txt" "$logs/stderr.txt" "$2"; }
once() { if [ "$press" = 1 ]; then press "$@"; else start "$@"; fi; }
once warmup "$before"
once warmup "$after"
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 0 ]; then once before "$before"; once after "$after"; else once after "$after"; once before "$before"; fi
done

if [ "$press" = 1 ]; then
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
    exit 0
fi
for which in before after; do
    program="$before"
    [ "$which" = after ] && program="$after"
    "$xwatch" run --windows 2 --settle 0 --timeout 120000 --cwd "$work/cwd" \
        --then "callgrind_control --dump=drawn \$WATCH_PID >/dev/null" -- \
        valgrind --tool=callgrind --callgrind-out-file="$work/cg-$which.%p" "$program" 2>/dev/null
    awk '/^summary:/ {print "instructions=" $2}' "$(grep -l '^desc: Trigger: dump drawn' "$work/cg-$which".*.1 | head -n1)" >"$logs/cg-$which.txt"
done

python3 - "$logs" <<'PY'
import statistics, sys
logs = sys.argv[1]
def rec(name):
    return [dict(kv.split("=", 1) for kv in l.split()) for l in open(f"{logs}/{name}.txt") if l.strip()]
def show(v, d):
    return f"{statistics.median(v):.{d}f} ({min(v):.{d}f}-{max(v):.{d}f})"
b, a = rec("before"), rec("after")
print(f"{'figure':<36} {'before':>22} {'after':>22} {'gain':>9}")
for label, key, scale, d in (("start-up to drawn, ms", "startup_ms", 1, 1), ("CPU until drawn, ms", "startup_cpu_ms", 1, 1),
                             ("peak resident memory, KiB", "maxrss_kb", 1, 0)):
    vb, va = [float(r[key]) * scale for r in b], [float(r[key]) * scale for r in a]
    print(f"{label + f' ({len(vb)} starts)':<36} {show(vb, d):>22} {show(va, d):>22} {statistics.median(vb) - statistics.median(va):>+9.{d}f}")
ib, ia = int(rec("cg-before")[0]["instructions"]), int(rec("cg-after")[0]["instructions"])
print(f"{'instructions until drawn':<36} {ib:>22,} {ia:>22,} {ib - ia:>+9,}")
PY
