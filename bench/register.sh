#!/usr/bin/env bash
# Registers in the running program as a pupil would: two letters in each of the three fields,
# then the registration button. xwatch runs it with WATCH_WINDOWS set to the program's windows.
#   register.sh [fill|press]    only the fields (the registration window found by its title, once
#                               shown: run before xwatch), or only the press of the button
set -euo pipefail
form2=""
if [ "${1:-}" = fill ]; then
    form2="$(timeout 20 xdotool search --sync --onlyvisible --name '^Регистрация$' | head -n1)"
else
    for w in $WATCH_WINDOWS; do
        if [ "$(xdotool getwindowname "$w")" = "Регистрация" ]; then form2=$w; fi
    done
fi
[ -n "$form2" ] || { echo "register.sh: no registration window among: ${WATCH_WINDOWS:-}" >&2; exit 1; }

# Field and button positions inside the window, from the registration window's description.
if [ "${1:-}" != press ]; then
    for field in "378 144" "378 208" "378 272"; do
        xdotool mousemove --window "$form2" $field click 1
        sleep 0.1
        xdotool type --delay 30 ab
        sleep 0.2 # the keys reach the program a little after xdotool returns
    done
fi
[ "${1:-}" = fill ] || xdotool mousemove --window "$form2" 504 346 click 1
