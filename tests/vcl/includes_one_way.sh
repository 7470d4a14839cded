#!/bin/sh
# The component layer's units include one another one way: a unit's header and source together
# (Forms.h and Forms.cpp are the unit Forms) never reach back to a unit that includes them.
# Usage: includes_one_way.sh <the vcl folder>
set -eu
cd "$1"
edges=$(for f in *.h *.cpp; do
    unit=${f%.*}
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([A-Za-z0-9_]*\)\.h".*/\1/p' "$f" |
        while read -r used; do
            [ "$used" = "$unit" ] || echo "$used $unit"
        done
done)
if ! loops=$(echo "$edges" | tsort 2>&1 >/dev/null); then
    echo "the units of vcl/ include one another in a circle:" >&2
    echo "$loops" | grep -v 'input contains a loop' | sed 's/^tsort: /  /' >&2
    exit 1
fi
