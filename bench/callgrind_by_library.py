# Self instructions by library, read from raw callgrind files (one column each, as given).
#   callgrind_by_library.py CALLGRIND_FILE...
import re, sys
from collections import Counter


def by_library(path):
    names, sums = {}, Counter()
    obj, after_calls = "?", False

    def name(value):
        # "(id) name" defines a compressed name, "(id)" refers to one.
        m = re.match(r"\((\d+)\)(?: (.*))?$", value)
        if not m:
            return value
        if m.group(2):
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), value)

    for l in open(path):
        l = l.rstrip("\n")
        if l.startswith("ob="):
            obj = name(l[3:])
        elif l.startswith("cob="):
            name(l[4:])
        elif l.startswith("calls="):
            after_calls = True  # the next cost line is the call's inclusive cost, not self
        elif l and (l[0].isdigit() or l[0] in "+-*"):
            if after_calls:
                after_calls = False
            elif len(l.split()) >= 2:
                sums[obj.split("/")[-1]] += int(l.split()[1])
    return sums


files = [by_library(p) for p in sys.argv[1:]]
libs = sorted(set().union(*files), key=lambda k: -max(f[k] for f in files))
print(f"  {'library':<34}" + "".join(f" {'build ' + str(i + 1):>14}" for i in range(len(files))))
print(f"  {'all':<34}" + "".join(f" {sum(f.values()):>14,}" for f in files))
for lib in libs[:12]:
    print(f"  {lib:<34}" + "".join(f" {f[lib]:>14,}" for f in files))
