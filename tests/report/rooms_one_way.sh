#!/bin/sh
# The report's rooms, each built on those before it only: a room that includes one after it
# is named with the line, and the check fails.
#   rooms_one_way.sh REPORT_SOURCE_DIR
cd "$1" || exit 2
set -- reading class analysis table charts outputs views
failed=0
while [ $# -gt 1 ]; do
    room=$1
    shift
    for later in "$@"; do
        if grep -rn "#include \"$later/" "$room"; then
            echo "report/$room includes report/$later, which is built on it" >&2
            failed=1
        fi
    done
done
exit $failed
