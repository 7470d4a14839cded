#!/usr/bin/env bash
# Measures geotest against the reference, the same windows written directly in Qt
# (bench/reference.cpp), side by side in one run on one virtual display with a window manager,
# the programs taking turns:
#   start-up until both windows are mapped and drawn, the CPU time used by then, peak resident
#   memory (each over RUNS starts), and the CPU an idle registered test costs per minute (over
#   ROUNDS separate minutes: geotest registered through its window, the reference started
#   registered), and the time from the press of the registration button to the test window's last
#   redraw; then the ratio geotest / reference.
# Two empty Qt windows (and one with a clock label, for the idle figure) are measured alongside as
# the floor: what the toolkit costs before any control. The teacher's report is timed on a folder
# of 10,000 results files: the window's first paint, its peak memory, and the time from one file
# in the folder being replaced (as the pupil's program writes it) to the window's last redraw, and one
# poll of an unchanged folder of 1,000 and 10,000 files, as a folder on a server is looked at; then
# writing the pupil's results file on disk and on tmpfs.
#
#   bench/run.sh [--quick] [--runs N] [--rounds N] [--seconds S] [--no-compare] [--probe] [--report PROGRAM]
#
# Default: 20 starts each and 3 idle minutes each. --quick: 10 starts, 1 idle round of 10 s, for
# development only. --report times another build of the teacher's report. --no-compare skips checking first that the reference shows the very same
# pixels (bench/compare.sh). --probe adds inside views (bench/probe.cpp, bench/parts_bench.cpp).
# Timings are wall-clock on a shared machine: the load is printed with the table.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source "$here/bench/lib.sh"

runs=20
rounds=3
seconds=60
compare=1
probe=0
report=""
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) runs=10; rounds=1; seconds=10 ;;
        --runs) runs="$2"; shift ;;
        --rounds) rounds="$2"; shift ;;
        --seconds) seconds="$2"; shift ;;
        --no-compare) compare=0 ;;
        --probe) probe=1 ;;
        --report) report="$(realpath "$2")"; shift ;;
        *) echo "usage: bench/run.sh [--quick] [--runs N] [--rounds N] [--seconds S] [--no-compare] [--probe]" \
                "[--report PROGRAM]" >&2; exit 2 ;;
    esac
    shift
done

# ---- what the benchmarks need, installed only when missing (Qt's JPEG plugin comes with libqt6gui6)
need=(cmake g++ make qt6-base-dev libqt6gui6 libjpeg62-turbo-dev qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
      fonts-urw-base35 fonts-paratype fonts-dejavu-core libbenchmark-dev libx11-dev libxdamage-dev xvfb openbox
      xdotool x11-utils util-linux imagemagick python3)
install_missing "${need[@]}"
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# ---- release build of the programs and the benchmarks
build="$here/build-release"
echo "== release build in $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGEOTEST_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
targets=(geotest geotest-report reference floor xwatch results_bench report_bench_open_folder)
if [ "$probe" -eq 1 ]; then targets+=(parts_bench probe); fi
cmake --build "$build" -j4 --target "${targets[@]}" >/dev/null
geotest="$build/geotest"
reference="$build/bench/reference"
floor="$build/bench/floor"
xwatch="$build/bench/xwatch"
report="${report:-$build/geotest-report}"

logs="$build/bench-logs"
rm -rf "$logs"
mkdir -p "$logs"
echo "cores $(nproc)" >"$logs/load.txt"
echo "start $(date '+%F %T') $(cat /proc/loadavg)" >>"$logs/load.txt"

if [ "$compare" -eq 1 ]; then
    echo "== the reference's windows against geotest's, pixel by pixel" >&2
    if "$here/bench/compare.sh" "$build" >"$logs/compare.txt" 2>>"$logs/stderr.txt"; then :; else
        cat "$logs/compare.txt" >&2
        echo "the reference no longer shows what geotest shows: fix bench/reference.cpp first" >&2
        exit 1
    fi
fi

work="$(mktemp -d /tmp/geotest-bench.XXXXXX)"
shm_dir=""
cleanup() {
    xsession_stop
    [ -n "$shm_dir" ] && rm -rf "$shm_dir"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
bench_display "$logs" "$work"
# The report remembers its last folder: keep that away from the user's own settings.
export XDG_CONFIG_HOME="$work/config"

# ---- start-up and peak memory, the programs taking turns in a rotating order
start_once() { # name windows program [args]
    local name="$1" windows="$2"
    shift 2
    mkdir -p "$work/cwd"
    "$xwatch" start --windows "$windows" --cwd "$work/cwd" -- "$@" >>"$logs/start-$name.txt" 2>>"$logs/stderr.txt"
}
contenders=("geotest 2 $geotest" "reference 2 $reference" "floor 2 $floor --two")
echo "== start-up: $runs starts each" >&2
for c in "${contenders[@]}"; do
    read -r name windows program args <<<"$c"
    start_once "warmup" "$windows" "$program" $args
done
for i in $(seq "$runs"); do
    for k in 0 1 2; do
        read -r name windows program args <<<"${contenders[$(( (i + k) % 3 ))]}"
        start_once "$name" "$windows" "$program" $args
    done
done

# ---- idle after registration, one minute at a time, taking turns
idle_once() { # name windows register program [args]
    local name="$1" windows="$2" register="$3"
    shift 3
    rm -rf "$work/idle"
    mkdir -p "$work/idle"
    local reg=()
    [ "$register" = yes ] && reg=(--register "$here/bench/register.sh")
    "$xwatch" idle --windows "$windows" --seconds "$seconds" --cwd "$work/idle" "${reg[@]}" -- "$@" \
        >>"$logs/idle-$name.txt" 2>>"$logs/stderr.txt"
    if [ "$register" = yes ] && [ ! -f "$work/idle/ab_ab_-_ab.txt" ]; then
        echo "the registered program wrote no results file: registration did not take" >&2
        exit 1
    fi
}
idlers=("geotest 2 yes $geotest" "reference 1 no $reference --registered" "floor 1 no $floor --clock")
echo "== idle: $rounds rounds of ${seconds} s each" >&2
for i in $(seq "$rounds"); do
    for k in 0 1 2; do
        read -r name windows register program args <<<"${idlers[$(( (i + k) % 3 ))]}"
        idle_once "$name" "$windows" "$register" "$program" $args
    done
done

# ---- the press of the registration button to the test window drawn, taking turns (the reference
# registers as geotest does); the clock's first tick comes a second later, after the quiet
echo "== registration: $runs presses each" >&2
registrants=("geotest $geotest" "reference $reference")
for i in $(seq "$runs"); do
    for k in 0 1; do
        read -r name program <<<"${registrants[$(( (i + k) % 2 ))]}"
        press_once "$xwatch" "$work/register" "$logs/register-$name.txt" "$logs/stderr.txt" "$program"
    done
done

# ---- the teacher's report over a folder of 10,000 results files
echo "== teacher's report: 10,000 files" >&2
folder="$work/class"
"$build/bench/report/report_bench_open_folder" --make "$folder" 10000 >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/report/report_bench_open_folder" 10000 >"$logs/report-inside.txt" 2>>"$logs/stderr.txt"
# A folder on a server is polled once a second: the cost of one poll, nothing having changed.
"$build/bench/report/report_bench_open_folder" --poll 1000 10000 >"$logs/report-poll.txt" 2>>"$logs/stderr.txt"
start_once report-warmup 1 "$report" "$folder"
for i in $(seq "$runs"); do
    start_once report 1 "$report" "$folder"
done
change="$build/bench/report/report_bench_open_folder --change '$folder'"
for i in $(seq "$runs"); do
    "$xwatch" update --windows 1 --timeout 30000 --cwd "$work/cwd" --then "$change" -- "$report" "$folder" \
        >>"$logs/update-report.txt" 2>>"$logs/stderr.txt"
done
echo "report $report" >>"$logs/load.txt"

# ---- the results file, on the working disk and on a memory file system
echo "== results file" >&2
disk_dir="$build/bench-results-dir"
rm -rf "$disk_dir"
mkdir -p "$disk_dir"
shm_dir="$(mktemp -d /dev/shm/geotest-bench.XXXXXX)"
"$build/bench/results_bench" --dir "disk=$disk_dir" --dir "tmpfs=$shm_dir" \
    --benchmark_repetitions=10 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
    --benchmark_out="$logs/results.json" --benchmark_out_format=json >"$logs/results.txt" 2>&1
fs_disk="$(findmnt -n -o FSTYPE --target "$disk_dir" 2>/dev/null | head -n1 || stat -f -c %T "$disk_dir")"
fs_shm="$(findmnt -n -o FSTYPE --target "$shm_dir" 2>/dev/null | head -n1 || stat -f -c %T "$shm_dir")"

# ---- inside views, for finding where the time goes (not part of the table)
if [ "$probe" -eq 1 ]; then
    echo "== probes" >&2
    probe_bin="$build/bench/probe"
    "$build/bench/parts_bench" --benchmark_min_time=0.2 >"$logs/parts.txt" 2>&1 || true
    "$xwatch" start --windows 2 --cwd "$work/cwd" -- "$probe_bin" start >/dev/null 2>"$logs/probe-start.txt" || true
    "$xwatch" start --windows 1 --cwd "$work/cwd" -- "$probe_bin" floor >/dev/null 2>"$logs/probe-floor.txt" || true
    (cd "$work/cwd" && "$probe_bin" tick 200 20 >"$logs/probe-tick.out" 2>"$logs/probe-tick.txt") || true
fi

echo "end   $(date '+%F %T') $(cat /proc/loadavg)" >>"$logs/load.txt"

# ---- the table
"$py" "$here/bench/table.py" "$logs" "$seconds" "$fs_disk" "$fs_shm"
echo "(logs: $logs)" >&2
