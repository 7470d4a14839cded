# Adds up `perf report --sort dso,sym -F overhead,sample,dso,sym` of many starts; prints the
# samples per start by library, then the top symbols.
#   perf report ... | perf_sum.py STARTS
import re, sys
from collections import Counter

starts = int(sys.argv[1])
line = re.compile(r"^\s*[\d.]+%\s+(\d+)\s+(\S+)\s+\[[.k]\]\s+(.*?)\s*$")
dsos, syms = Counter(), Counter()
for l in sys.stdin:
    m = line.match(l)
    if m:
        n, dso, sym = int(m.group(1)), m.group(2), m.group(3)
        dsos[dso] += n
        syms[(dso, sym)] += n
total = sum(dsos.values())
print(f"  all: {total / starts:.1f} samples per start")
for dso, n in dsos.most_common(15):
    print(f"  {n / starts:8.1f}  {dso}")
print("  top symbols:")
for (dso, sym), n in syms.most_common(25):
    print(f"  {n / starts:8.1f}  {dso:<28} {sym[:90]}")
