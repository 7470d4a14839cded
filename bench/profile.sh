#!/usr/bin/env bash
# Where geotest's start-up costs go, beside the reference (bench/reference.cpp), each up to the
# moment both windows are drawn:
#   callgrind   instructions executed, by function and by library: repeatable under load, so the
#               figure to judge a change by
#   perf        CPU samples over N starts of each (software clock: this machine's virtual CPUs
#               have no hardware counters), by library and by symbol
#   memory      resident memory by mapping when drawn (/proc smaps), and the heap at its peak by
#               allocating call (massif)
#
#   bench/profile.sh [--starts N] [--only callgrind|perf|memory] [BUILD_DIR]
#
# Writes everything into BUILD_DIR/bench-profile/ and prints the summaries.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
starts=50
only=""
build="$here/build-release"
while [ $# -gt 0 ]; do
    case "$1" in
        --starts) starts="$2"; shift ;;
        --only) only="$2"; shift ;;
        -*) echo "usage: bench/profile.sh [--starts N] [--only callgrind|perf|memory] [BUILD_DIR]" >&2; exit 2 ;;
        *) build="$1" ;;
    esac
    shift
done
cd "$here"
source "$here/bench/lib.sh"

need=(valgrind linux-perf)
install_missing "${need[@]}"

echo "== release build in $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGEOTEST_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j4 --target geotest reference xwatch >/dev/null
xwatch="$build/bench/xwatch"

out="$build/bench-profile"
mkdir -p "$out"
logs="$out"
work="$(mktemp -d /tmp/geotest-profile.XXXXXX)"
trap 'xsession_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
bench_display "$logs" "$work"
mkdir -p "$work/cwd"

programs=("geotest $build/geotest" "reference $build/bench/reference")
want() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# ---- callgrind: one start each, counted until both windows are drawn
if want callgrind; then
    echo "== callgrind" >&2
    for p in "${programs[@]}"; do
        read -r name program <<<"$p"
        rm -f "$out/callgrind-$name".*
        # The dump is asked for the moment the windows are drawn; what comes after is not counted.
        "$xwatch" run --windows 2 --settle 0 --timeout 120000 --cwd "$work/cwd" \
            --then "callgrind_control --dump=drawn \$WATCH_PID >/dev/null" -- \
            valgrind --tool=callgrind --callgrind-out-file="$out/callgrind-$name.%p" "$program" 2>"$out/valgrind-$name.txt"
        # The dump is part 1 of the main process; the files of forked helpers are dropped.
        dump="$(grep -l '^desc: Trigger: dump drawn' "$out/callgrind-$name".*.1 | head -n1)"
        mv "$dump" "$out/callgrind-$name.drawn"
        rm -f "$out/callgrind-$name".[0-9]*
        # Without the annotated source, whose lines by_library.py would count a second time.
        callgrind_annotate --auto=no --threshold=100 --inclusive=no "$out/callgrind-$name.drawn" >"$out/callgrind-$name.self.txt" 2>/dev/null
        callgrind_annotate --inclusive=yes "$out/callgrind-$name.drawn" >"$out/callgrind-$name.inclusive.txt" 2>/dev/null
    done
    echo "instructions until both windows are drawn (callgrind):"
    for p in "${programs[@]}"; do
        read -r name _ <<<"$p"
        printf '  %-10s %s\n' "$name" "$(awk '/^summary:/ {print $2}' "$out/callgrind-$name.drawn")"
    done
    echo "by library (callgrind, self):"
    python3 "$here/bench/by_library.py" "$out/callgrind-geotest.self.txt" "$out/callgrind-reference.self.txt" >"$out/callgrind-by-library.txt"
    head -n 25 "$out/callgrind-by-library.txt"
    for p in "${programs[@]}"; do
        read -r name _ <<<"$p"
        echo "top functions of $name, self:"
        grep -E '^ *[0-9,]+ \(' "$out/callgrind-$name.self.txt" | sed -n '2,21p' || true
    done
fi

# ---- perf: N starts of each, the programs taking turns
if want perf; then
    echo "== perf: $starts starts each" >&2
    for p in "${programs[@]}"; do
        read -r name _ <<<"$p"
        rm -f "$out/perf-$name.data"
    done
    for i in $(seq "$starts"); do
        for p in "${programs[@]}"; do
            read -r name program <<<"$p"
            perf record -q -e cpu-clock -F 4000 -g -o "$work/perf-$name-$i.data" -- \
                "$xwatch" start --windows 2 --settle 0 --cwd "$work/cwd" -- "$program" >/dev/null 2>>"$out/perf-stderr.txt"
        done
    done
    for p in "${programs[@]}"; do
        read -r name _ <<<"$p"
        # Only the program's own samples: xwatch watching it is not its cost.
        for f in "$work/perf-$name"-*.data; do
            perf report -i "$f" --comms "$name" --no-children --sort dso,sym -F overhead,sample,dso,sym --stdio -g none 2>/dev/null
        done | python3 "$here/bench/perf_sum.py" "$starts" >"$out/perf-$name.txt"
        echo "perf, $name: samples (0.25 ms each) per start, by library and top symbols:"
        head -n 40 "$out/perf-$name.txt"
    done
fi

# ---- memory: resident pages by mapping when drawn, and the heap at its peak
if want memory; then
    echo "== memory" >&2
    for p in "${programs[@]}"; do
        read -r name program <<<"$p"
        "$xwatch" run --windows 2 --settle 300 --cwd "$work/cwd" \
            --then "cat /proc/\$WATCH_PID/smaps >'$out/smaps-$name.txt'; cat /proc/\$WATCH_PID/smaps_rollup >'$out/rollup-$name.txt'" \
            -- "$program"
        # The heap at its peak until drawn and settled (massif writes its file when the program ends).
        rm -f "$out/massif-$name".*
        "$xwatch" run --windows 2 --settle 300 --timeout 120000 --cwd "$work/cwd" --then true -- \
            valgrind --tool=massif --massif-out-file="$out/massif-$name.out" "$program" 2>"$out/valgrind-massif-$name.txt"
        ms_print --threshold=2 "$out/massif-$name.out" >"$out/massif-$name.txt"
    done
    echo "resident memory when drawn, KiB (smaps_rollup):"
    for p in "${programs[@]}"; do
        read -r name _ <<<"$p"
        printf '  %-10s %s\n' "$name" "$(awk '/^(Rss|Anonymous|Private_Dirty|Shared_Clean|Private_Clean):/ {printf "%s %s  ", $1, $2}' "$out/rollup-$name.txt")"
    done
    echo "resident KiB by mapping, geotest against reference (largest differences):"
    python3 "$here/bench/smaps_diff.py" "$out/smaps-geotest.txt" "$out/smaps-reference.txt" >"$out/smaps-diff.txt"
    head -n 25 "$out/smaps-diff.txt"
    echo "heap at its peak, bytes (massif: useful, allocator's extra):"
    for p in "${programs[@]}"; do
        read -r name _ <<<"$p"
        printf '  %-10s %s\n' "$name" "$(awk -F= '/^mem_heap_B=/ {h=$2} /^mem_heap_extra_B=/ {e=$2; if (h + e > best) {best = h + e; bh = h; be = e}} END {print bh, be}' "$out/massif-$name.out")"
    done
fi
echo "(everything in $out)" >&2
