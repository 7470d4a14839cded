#!/usr/bin/env bash
# Screenshots of a running program's windows, several in a row (the caret blinks and the clock
# ticks, so a comparison picks the pair of moments that agree). xwatch runs it with WATCH_WINDOWS.
#
#   shoot.sh DIR NAME [--register]
#
# Writes DIR/NAME-WINDOW-K.png, WINDOW being strip, registration or test (by the window's title).
# With --register, first registers as a pupil would and shoots the test window afterwards.
set -euo pipefail
dir="$1" name="$2" register="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
shots=8

tag_of() {
    case "$(xdotool getwindowname "$1")" in
        "Регистрация") echo registration ;;
        "Тест") echo test ;;
        "Зарегистрируйтесь."*) echo strip ;;
        *) echo other ;;
    esac
}

if [ "$register" = --register ]; then
    "$here/register.sh"
    # The test window is retitled and enlarged; give the window manager a moment to frame it anew.
    for _ in $(seq 100); do
        for w in $WATCH_WINDOWS; do [ "$(tag_of "$w")" = test ] && break 2; done
        sleep 0.05
    done
    sleep 0.3
fi

targets=()
for w in $WATCH_WINDOWS; do
    tag="$(tag_of "$w")"
    [ "$register" = --register ] && [ "$tag" != test ] && continue
    [ "$(xwininfo -id "$w" | awk '/Map State:/ {print $3}')" = IsViewable ] || continue
    targets+=("$w:$tag")
done
for k in $(seq "$shots"); do
    for t in "${targets[@]}"; do
        import -window "${t%%:*}" "$dir/$name-${t##*:}-$k.png"
    done
    sleep 0.12
done
