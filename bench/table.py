# Prints the table of bench/run.sh from the logs it wrote: figure, geotest, floor, ratio, goal.
import glob, json, os, statistics, sys
logs, seconds, runs, fs_disk, fs_shm = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]

def records(name):
    return [dict(kv.split("=", 1) for kv in line.split()) for line in open(f"{logs}/{name}") if line.strip()]

def median(name, key):
    return statistics.median(float(r[key]) for r in records(name))

per_min = 60.0 / seconds
def idle(name):
    r = records(f"idle-{name}.txt")[0]
    return {"cpu": float(r["cpu_ms"]) * per_min, "stat": float(r["stat_ms"]) * per_min,
            "wake": int(r["switches"]) * per_min, "px": int(r["damage_px"]) / seconds,
            "rss": int(r["maxrss_kb"]) / 1024}

rows = []
def row(figure, g, f, ratio="", goal="", ok=None):
    rows.append((figure, g, f, ratio, goal, "" if ok is None else ("yes" if ok else "NO")))

g, f, t = (median(f"start-{n}.txt", "startup_ms") for n in ("geotest", "floor", "text"))
row(f"start-up to windows drawn, ms (median of {runs})", f"{g:.1f}", f"{f:.1f}", f"{g / f:.3f}", "<= 1.15 x", g / f <= 1.15)
row("  reference: floor with one text label", f"{g:.1f}", f"{t:.1f}", f"{g / t:.3f}")
g, f, t = (median(f"start-{n}.txt", "maxrss_kb") / 1024 for n in ("geotest", "floor", "text"))
row(f"peak resident memory, MiB (median of {runs})", f"{g:.1f}", f"{f:.1f}", f"{g / f:.3f}", "<= 1.10 x", g / f <= 1.10)
row("  reference: floor with one text label", f"{g:.1f}", f"{t:.1f}", f"{g / t:.3f}")

gi, fi, li = idle("geotest"), idle("floor"), idle("label")
row(f"idle CPU per minute, ms ({seconds:g} s measured)", f"{gi['cpu']:.2f}", f"{fi['cpu']:.2f}",
    f"+{gi['cpu'] - fi['cpu']:.2f}", "<= +5 ms", gi["cpu"] - fi["cpu"] <= 5)
row("  reference: floor with a 1-s clock label", f"{gi['cpu']:.2f}", f"{li['cpu']:.2f}", f"+{gi['cpu'] - li['cpu']:.2f}")
row("  utime+stime from /proc stat (10 ms steps)", f"{gi['stat']:.0f}", f"{fi['stat']:.0f}", f"+{gi['stat'] - fi['stat']:.0f}")
row("  context switches per minute", f"{gi['wake']:.0f}", f"{fi['wake']:.0f}", f"+{gi['wake'] - fi['wake']:.0f}")
row("  pixels redrawn per second", f"{gi['px']:.0f}", f"{fi['px']:.0f}")
row("  peak memory at the end of the idle run, MiB", f"{gi['rss']:.1f}", f"{fi['rss']:.1f}", f"{gi['rss'] / fi['rss']:.3f}")
# In the order run.sh measured them.
for path in sorted(glob.glob(f"{logs}/idle-variant-*.txt"), key=os.path.getmtime):
    name = os.path.basename(path)[len("idle-"):-len(".txt")]
    v = idle(name)
    row(f"  probe with changes: {name.removeprefix('variant-')}", f"{v['cpu']:.2f}", f"{fi['cpu']:.2f}", f"+{v['cpu'] - fi['cpu']:.2f}")

bench = {}
for b in json.load(open(f"{logs}/results.json"))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].removesuffix("/real_time")
        bench[name] = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
if "ResultsFileNameFor" in bench:
    row("results file name (ResultsFileNameFor), ms", f"{bench['ResultsFileNameFor']:.5f}", "-")
for label, fs in (("disk", fs_disk), ("tmpfs", fs_shm)):
    t = bench.get(f"NameAndWriteResultsFile/{label}")
    if t is not None:
        row(f"name + write results file, {label} ({fs}), ms", f"{t:.3f}", "-", "", "< 1 ms", t < 1.0)
    t = bench.get(f"SameBytesInOneWrite/{label}")
    if t is not None:
        row(f"  the same bytes in one write, {label}, ms", f"{t:.3f}", "-")

head = ("figure", "geotest", "floor", "ratio", "goal", "met")
widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
def show(r):
    print("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())
show(head)
show(tuple("-" * w for w in widths))
for r in rows:
    show(r)
