#!/usr/bin/env bash
# Builds in release mode and measures geotest against the floor (a bare Qt Widgets program with
# one empty window) on one virtual display with a window manager:
#   start-up until every window is mapped and drawn, peak resident memory, the CPU the running
#   clock costs in a registered idle test, and writing the results file.
#
#   bench/run.sh [--quick] [--runs N] [--seconds S] [--no-probe] [--variants]
#
# --quick measures the idle clock for 10 s and starts each program 10 times (for development);
# the real figures come from the default: 20 starts each and 60 s of idle clock.
# Besides the floor, two references show what any program pays that shows text at all: the floor
# with one label (start-up, memory) and the floor with a label that changes every second (clock).
# --variants also measures the idle clock with changes to the component layer applied from
# outside (bench/probe.cpp, Idle), to tell what each proposed change would give.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

runs=20
seconds=60
probe=1
variants=0
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) runs=10; seconds=10 ;;
        --runs) runs="$2"; shift ;;
        --seconds) seconds="$2"; shift ;;
        --no-probe) probe=0 ;;
        --variants) variants=1 ;;
        *) echo "usage: bench/run.sh [--quick] [--runs N] [--seconds S] [--no-probe] [--variants]" >&2; exit 2 ;;
    esac
    shift
done

# ---- what the benchmarks need, installed only when missing
need=(cmake g++ make qt6-base-dev libjpeg62-turbo-dev qt6-translations-l10n fonts-urw-base35 fonts-paratype
      fonts-dejavu-core libbenchmark-dev libx11-dev libxdamage-dev xvfb openbox xdotool x11-utils python3)
missing=()
for pkg in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# ---- release build of the program and the benchmarks
build="$here/build-release"
echo "== release build in $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGEOTEST_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target geotest floor xwatch results_bench parts_bench probe >/dev/null
geotest="$build/geotest"
floor="$build/bench/floor"
xwatch="$build/bench/xwatch"
probe_bin="$build/bench/probe"

work="$(mktemp -d /tmp/geotest-bench.XXXXXX)"
logs="$build/bench-logs"
rm -rf "$logs"
mkdir -p "$logs"

# ---- one virtual display with a window manager, gone when we are
shm_dir=""
source "$here/tests/common/xsession.sh"
cleanup() {
    xsession_stop
    [ -n "$shm_dir" ] && rm -rf "$shm_dir"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

xsession_start --screen 1280x1024x24 --logs "$logs" -- -br
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "== display $DISPLAY (Xvfb 1280x1024x24, openbox)" >&2

# ---- start-up and peak memory, the programs taking turns
start_once() { # name windows program [args]
    local name="$1" windows="$2"
    shift 2
    mkdir -p "$work/cwd"
    "$xwatch" start --windows "$windows" --cwd "$work/cwd" -- "$@" >>"$logs/start-$name.txt" 2>>"$logs/stderr.txt"
}
echo "== start-up: $runs runs each" >&2
start_once warmup 2 "$geotest"; start_once warmup 1 "$floor"; start_once warmup 1 "$floor" --text
for i in $(seq "$runs"); do
    case $((i % 3)) in
        0) start_once geotest 2 "$geotest"; start_once floor 1 "$floor"; start_once text 1 "$floor" --text ;;
        1) start_once floor 1 "$floor"; start_once text 1 "$floor" --text; start_once geotest 2 "$geotest" ;;
        2) start_once text 1 "$floor" --text; start_once geotest 2 "$geotest"; start_once floor 1 "$floor" ;;
    esac
done

# ---- the running clock: registered and idle, against the floor idle
idle_once() { # name windows register program [args]
    local name="$1" windows="$2" register="$3"
    shift 3
    rm -rf "$work/idle"
    mkdir -p "$work/idle"
    local reg=()
    [ "$register" = yes ] && reg=(--register "$here/bench/register.sh")
    "$xwatch" idle --windows "$windows" --seconds "$seconds" --cwd "$work/idle" "${reg[@]}" -- "$@" \
        >"$logs/idle-$name.txt" 2>>"$logs/stderr.txt"
}
echo "== idle clock: ${seconds} s each" >&2
idle_once geotest 2 yes "$geotest"
if [ ! -f "$work/idle/ab_ab_-_ab.txt" ]; then
    echo "the registered program wrote no results file: registration did not take" >&2
    exit 1
fi
idle_once floor 1 no "$floor"
idle_once label 1 no "$floor" --clock
if [ "$variants" -eq 1 ]; then
    echo "== idle clock with changes applied from outside: ${seconds} s each" >&2
    for v in asis nocaret fixedlabel nocaret,fixedlabel nocaret,fixedlabel,opaque; do
        idle_once "variant-$v" 2 yes "$probe_bin" idle "$v"
    done
fi

# ---- the results file, on the working disk and on a memory file system
echo "== results file" >&2
disk_dir="$build/bench-results-dir"
rm -rf "$disk_dir"
mkdir -p "$disk_dir"
shm_dir="$(mktemp -d /dev/shm/geotest-bench.XXXXXX)"
"$build/bench/results_bench" --dir "disk=$disk_dir" --dir "tmpfs=$shm_dir" \
    --benchmark_repetitions=10 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
    --benchmark_out="$logs/results.json" --benchmark_out_format=json >"$logs/results.txt" 2>&1
"$build/bench/parts_bench" --benchmark_min_time=0.2 >"$logs/parts.txt" 2>&1
fs_disk="$(findmnt -n -o FSTYPE --target "$disk_dir" 2>/dev/null | head -n1 || stat -f -c %T "$disk_dir")"
fs_shm="$(findmnt -n -o FSTYPE --target "$shm_dir" 2>/dev/null | head -n1 || stat -f -c %T "$shm_dir")"

# ---- inside views, for finding where the time goes (not part of the table)
if [ "$probe" -eq 1 ]; then
    echo "== probes" >&2
    "$xwatch" start --windows 2 --cwd "$work/cwd" -- "$probe_bin" start >/dev/null 2>"$logs/probe-start.txt" || true
    "$xwatch" start --windows 1 --cwd "$work/cwd" -- "$probe_bin" floor >/dev/null 2>"$logs/probe-floor.txt" || true
    for variant in asis fixedlabel; do
        (cd "$work/cwd" && "$probe_bin" tick 200 20 "$variant" >"$logs/probe-tick-$variant.out" 2>"$logs/probe-tick-$variant.txt") || true
    done
    # The designer's font families against the installed ones they resolve to, loaded before the forms.
    for i in 1 2 3 4 5; do
        "$probe_bin" start fontdb,font,fonts 2>>"$logs/probe-fonts-designer.txt" >/dev/null || true
        "$probe_bin" start fontdb,fontdirect,fontsdirect 2>>"$logs/probe-fonts-installed.txt" >/dev/null || true
    done
fi

# ---- the table
"$py" "$here/bench/table.py" "$logs" "$seconds" "$runs" "$fs_disk" "$fs_shm"
echo "(logs: $logs)" >&2
