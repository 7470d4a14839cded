# Sums callgrind_annotate's self counts by library for two programs, largest difference first.
#   by_library.py GEOTEST_SELF.txt REFERENCE_SELF.txt
import re, sys
from collections import Counter

line = re.compile(r"^\s*([\d,]+) \([ \d.]+%\)\s+(.*?)(?: \[(.*)\])?$")


def by_library(path):
    sums = Counter()
    for l in open(path):
        m = line.match(l)
        if not m or "PROGRAM TOTALS" in l:
            continue
        lib = (m.group(3) or "(the program itself)").split("/")[-1]
        sums[lib] += int(m.group(1).replace(",", ""))
    return sums


g, r = by_library(sys.argv[1]), by_library(sys.argv[2])
print(f"  {'library':<40} {'geotest':>14} {'reference':>14} {'difference':>14}")
print(f"  {'all':<40} {sum(g.values()):>14,} {sum(r.values()):>14,} {sum(g.values()) - sum(r.values()):>+14,}")
for lib in sorted(set(g) | set(r), key=lambda k: -abs(g[k] - r[k])):
    print(f"  {lib:<40} {g[lib]:>14,} {r[lib]:>14,} {g[lib] - r[lib]:>+14,}")
