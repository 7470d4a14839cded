#!/usr/bin/env bash
# Compares, pixel by pixel, the windows of geotest with those of the reference (bench/reference.cpp)
# on one virtual display with a window manager: the start-up windows, and the test window after
# registering (geotest through its registration window, the reference started registered).
#
#   bench/compare.sh [BUILD_DIR]
#
# Prints, for each window, its size in both, the differing pixels outside the pictures (there
# should be none) and inside each picture (the two JPEG decoders may round differently), for the
# best-matching pair of screenshots. Keeps the screenshots and difference images in
# BUILD_DIR/bench-compare/ to look at.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-release}"
cd "$here"
source "$here/bench/lib.sh"

echo "== release build in $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGEOTEST_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j4 --target geotest reference xwatch >/dev/null

out="$build/bench-compare"
rm -rf "$out"
mkdir -p "$out"
logs="$out"
work="$(mktemp -d /tmp/geotest-compare.XXXXXX)"
trap 'xsession_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
bench_display "$logs" "$work"

xwatch="$build/bench/xwatch"
shoot="$here/bench/shoot.sh"
mkdir -p "$work/cwd"
run() { # windows then-args... -- program
    local windows="$1" then="$2"
    shift 2
    "$xwatch" run --windows "$windows" --settle 800 --cwd "$work/cwd" --then "$then" -- "$@" 2>>"$out/stderr.txt"
}
run 2 "'$shoot' '$out' geotest" "$build/geotest"
run 2 "'$shoot' '$out' reference" "$build/bench/reference"
run 2 "'$shoot' '$out' geotest --register" "$build/geotest"
run 1 "'$shoot' '$out' reference" "$build/bench/reference" --registered

# The picture boxes of each window, in client coordinates (x0,y0 x1,y1).
declare -A pictures=(
    [strip]=""
    [registration]="16,60 336,440;168,8 560,56;392,384 640,472"
    [test]=""
)
ae() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
masked() { # image boxes out
    local args=() list box
    IFS=';' read -ra list <<<"$2"
    for box in "${list[@]}"; do [ -n "$box" ] && args+=(-draw "rectangle $box"); done
    convert "$1" -fill black "${args[@]}" "$3"
}

printf '%-13s %-9s %-9s %12s %s\n' window geotest reference "outside pix" "inside each picture (differing / all)"
status=0
for tag in strip registration test; do
    best="" best_ae=""
    for a in "$out"/geotest-"$tag"-*.png; do
        [ -e "$a" ] || { echo "no screenshot of the $tag window of geotest" >&2; status=1; continue 2; }
        masked "$a" "${pictures[$tag]}" "$work/a.png"
        for b in "$out"/reference-"$tag"-*.png; do
            [ -e "$b" ] || { echo "no screenshot of the $tag window of the reference" >&2; status=1; continue 3; }
            masked "$b" "${pictures[$tag]}" "$work/b.png"
            n="$(ae "$work/a.png" "$work/b.png")"
            case "$n" in ''|*[!0-9]*) n=999999999 ;; esac
            if [ -z "$best_ae" ] || [ "$n" -lt "$best_ae" ]; then best_ae="$n" best="$a $b"; fi
        done
    done
    read -r a b <<<"$best"
    size_a="$(identify -format %wx%h "$a")" size_b="$(identify -format %wx%h "$b")"
    inside=""
    IFS=';' read -ra boxes <<<"${pictures[$tag]}"
    for box in "${boxes[@]}"; do
        [ -n "$box" ] || continue
        read -r x0 y0 x1 y1 <<<"${box//,/ }"
        crop="$((x1 - x0 + 1))x$((y1 - y0 + 1))+$x0+$y0"
        convert "$a" -crop "$crop" +repage "$work/pa.png"
        convert "$b" -crop "$crop" +repage "$work/pb.png"
        inside+="$(ae "$work/pa.png" "$work/pb.png")/$(( (x1 - x0 + 1) * (y1 - y0 + 1) )) "
    done
    [ "$size_a" = "$size_b" ] || { best_ae="sizes differ"; status=1; }
    [ "$best_ae" = 0 ] || status=1
    printf '%-13s %-9s %-9s %12s %s\n' "$tag" "$size_a" "$size_b" "$best_ae" "${inside:--}"
    cp "$a" "$out/best-$tag-geotest.png"
    cp "$b" "$out/best-$tag-reference.png"
    compare "$a" "$b" "$out/diff-$tag.png" 2>/dev/null || true
done
echo "(screenshots and differences: $out)" >&2
exit "$status"
