# Prints the table of bench/run.sh from the logs it wrote.
#   table.py LOGS IDLE_SECONDS DISK_FS TMPFS_FS
import json, os, statistics, sys

logs, seconds, fs_disk, fs_shm = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]


def records(name):
    path = f"{logs}/{name}"
    if not os.path.exists(path):
        return []
    # Lines of key=value pairs only; programs may print words for people around them.
    return [dict(kv.split("=", 1) for kv in line.split()) for line in open(path)
            if line.strip() and all("=" in kv for kv in line.split())]


def values(name, key, scale=1.0):
    return [float(r[key]) * scale for r in records(name)]


def show(v, digits):
    """median (min-max) of a list, or '-'"""
    if not v:
        return "-"
    med = statistics.median(v)
    if len(v) == 1:
        return f"{med:.{digits}f}"
    return f"{med:.{digits}f} ({min(v):.{digits}f}-{max(v):.{digits}f})"


rows = []


def row(figure, g="", r="", ratio="", floor="", goal="", met=None):
    rows.append((figure, g, r, ratio, floor, goal, "" if met is None else ("yes" if met else "NO")))


def compared(figure, key, log, digits, scale=1.0, goal=None, floor_log=None):
    g, r = values(f"{log}-geotest.txt", key, scale), values(f"{log}-reference.txt", key, scale)
    f = values(f"{log}-{floor_log or 'floor'}.txt", key, scale)
    ratio = statistics.median(g) / statistics.median(r) if g and r and statistics.median(r) > 0 else None
    row(figure, show(g, digits), show(r, digits), "-" if ratio is None else f"{ratio:.3f}", show(f, digits),
        "" if goal is None else f"<= {goal:.2f} x", None if goal is None or ratio is None else ratio <= goal)


n = len(records("start-geotest.txt"))
compared(f"start-up to both windows drawn, ms ({n} starts)", "startup_ms", "start", 1, goal=0.85)
compared("CPU time until drawn, ms", "startup_cpu_ms", "start", 1, goal=0.85)
compared("peak resident memory, MiB", "maxrss_kb", "start", 1, scale=1 / 1024, goal=0.97)
per_min = 60.0 / seconds
k = len(records("idle-geotest.txt"))
compared(f"idle CPU per minute, ms ({k} x {seconds:g} s)", "cpu_ms", "idle", 2, scale=per_min, goal=0.60)
compared("  wake-ups (context switches) per minute", "switches", "idle", 0, scale=per_min)
compared("  pixels redrawn per second", "damage_px", "idle", 0, scale=1 / seconds)
# The redraws of the press reach xwatch before the command that pressed has ended, so the time it
# gives from that end is no measure; the CPU the program spends from the press until quiet is.
p = len(records("register-geotest.txt"))
compared(f"CPU time from the press of the registration button to the test window drawn, ms ({p} presses)",
         "update_cpu_ms", "register", 1)

inside = records("report-inside.txt")
inside = inside[-1] if inside else None
files = int(inside["files"]) if inside else 10000
row(f"teacher's report, {files:,} files in the folder:")
if inside:
    runs = inside["runs"]
    for label, key in (("reading the folder", "reader"), ("window opens the folder", "window")):
        row(f"  {label}, ms ({runs} runs, in-process)",
            f"{float(inside[key + '_ms']):.1f} ({float(inside[key + '_min_ms']):.1f}-{float(inside[key + '_max_ms']):.1f})")
polls = records("report-poll.txt")
# The floor's lines end in words saying what it is: only their key=value pairs are read.
floors = {}
if os.path.exists(f"{logs}/report-poll.txt"):
    for line in open(f"{logs}/report-poll.txt"):
        if line.startswith("files=") and "floor_cpu_ms=" in line:
            r = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
            floors[r["files"]] = r
for r in (r for r in polls if "polls" in r):
    row(f"  one poll of a folder on a server, {int(r['files']):,} files ({r['opened']} files opened), CPU ms "
        f"({r['polls']} polls, in-process)",
        f"{float(r['poll_cpu_ms']):.1f} ({float(r['poll_min_ms']):.1f}-{float(r['poll_max_ms']):.1f})")
    if f := floors.get(r["files"]):
        row("    its floor: the listing and one stat per file alone, CPU ms",
            f"{float(f['floor_cpu_ms']):.1f} ({float(f['floor_min_ms']):.1f}-{float(f['floor_max_ms']):.1f})")
m = len(records("start-report.txt"))
row(f"  start to first paint of the window, ms ({m} starts)", show(values("start-report.txt", "startup_ms"), 1))
updates = values("update-report.txt", "update_ms")
redrawn = [u for u in updates if u >= 0]
row(f"  one file replaced to the window's last redraw, ms ({len(updates)} changes)",
    show(redrawn, 1) if redrawn else ("n/a (the window does not follow its folder)" if updates else "-"))
if redrawn:
    row("  CPU time of that update, ms", show([float(r["update_cpu_ms"]) for r in records("update-report.txt")
                                                if float(r["update_ms"]) >= 0], 1))
if len(redrawn) < len(updates):
    row("  changes that brought no redraw within 10 s", str(len(updates) - len(redrawn)))
row("  peak resident memory, MiB", show(values("start-report.txt", "maxrss_kb", 1 / 1024), 1))
row("  peak resident memory after the update, MiB", show(values("update-report.txt", "maxrss_kb", 1 / 1024), 1))

bench = {}
if os.path.exists(f"{logs}/results.json"):
    for b in json.load(open(f"{logs}/results.json"))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            bench[b["run_name"].removesuffix("/real_time")] = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
for label, fs in (("disk", fs_disk), ("tmpfs", fs_shm)):
    t = bench.get(f"NameAndWriteResultsFile/{label}")
    if t is not None:
        row(f"name + write results file, {label} ({fs}), ms", f"{t:.3f}")

head = ("figure", "geotest", "reference", "ratio", "floor (empty Qt windows)", "goal", "met")
widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]


def line(r):
    print("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())


for l in open(f"{logs}/load.txt"):
    f = l.split()
    if f[0] == "cores":
        print(f"machine: {f[1]} cores, shared")
    elif f[0] == "report":
        print(f"teacher's report measured from outside: {f[1]} (the in-process rows: this tree's report code)")
    else:
        print(f"load average (1, 5, 15 min) at the {f[0]:<5} {f[1]} {f[2]}: {f[3]} {f[4]} {f[5]}, runnable/all tasks {f[6]}")
if os.path.exists(f"{logs}/compare.txt"):
    print("the reference against geotest, pixels (bench/compare.sh):")
    for l in open(f"{logs}/compare.txt"):
        print("  " + l.rstrip())
print("reference: the same windows written directly in Qt (bench/reference.cpp); ratio = geotest / reference,")
print("of the medians; values are median (min-max). The floor is for reference only: two empty Qt")
print("windows for start-up and memory, one window with a label changing each second for idle.")
line(head)
line(tuple("-" * w for w in widths))
for r in rows:
    line(r)
