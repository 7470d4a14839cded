# Resident KiB by mapped file (or [heap], [anon]...) in two /proc/PID/smaps, largest difference first.
#   smaps_diff.py GEOTEST_SMAPS REFERENCE_SMAPS
import re, sys
from collections import Counter

head = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$")


def resident(path):
    sums, name = Counter(), None
    for l in open(path):
        m = head.match(l)
        if m:
            name = (m.group(1) or "[anon]").split("/")[-1]
        elif l.startswith("Rss:") and name is not None:
            sums[name] += int(l.split()[1])
    return sums


g, r = resident(sys.argv[1]), resident(sys.argv[2])
print(f"  {'mapping':<40} {'geotest':>9} {'reference':>9} {'difference':>10}")
print(f"  {'all':<40} {sum(g.values()):>9} {sum(r.values()):>9} {sum(g.values()) - sum(r.values()):>+10}")
for k in sorted(set(g) | set(r), key=lambda k: -abs(g[k] - r[k])):
    if g[k] != r[k]:
        print(f"  {k:<40} {g[k]:>9} {r[k]:>9} {g[k] - r[k]:>+10}")
