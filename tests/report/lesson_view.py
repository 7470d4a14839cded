#!/usr/bin/env python3
"""A lesson as the teacher watches it: seven runs of the real geotest (each pupil at a computer of
his own, a virtual display each) write into one folder, staggered: two finish and leave, one
closes the test early, one comes back for a retake, two are still answering in the middle of the
lesson and finish later, one starts late. Two report windows watch the folder, one on a laptop's
1366x768 screen and one on 1920x1080, each at the size it opens at. At every refresh the report
says, read from its widgets, whether the mean and median rows and the frozen name columns stand
in line with the table, and whether any title or text of a table shown is cut short; in the middle
and at the end of the lesson each screen is photographed on the pupils' tab and on the item
analysis (PNGs in the artifacts folder).

    lesson_view.py --program build/geotest --probe build/.../report_live_probe --artifacts DIR

Skips (exit 77) where there is no Xvfb.
"""

import argparse
import contextlib
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import e2e_driver as e2e  # noqa: E402

SKIP = 77
SCREENS = ((1366, 768), (1920, 1080))
WORKING, UNFINISHED, NO_MARK = "идёт тест", "не закончен", "—"
LIMIT = 280  # the whole lesson, against a hang no single wait catches

# Long names on purpose: the widest a class brings.
VOLKOVA = ("Анна", "Волкова", "9А")
SMIRNOV = ("Игорь", "Смирнов", "9А")
LONG = ("Ольга", "Константинопольская", "9Б")
LI = ("Пётр", "Ли", "9Б")
KUZNETSOVA = ("Мария", "Кузнецова", "9Б")
LATE = ("Александра-Мария", "Егорова", "9А")


def wrong(task):
    return e2e.KEYS[task] % 4 + 1


class Screen(e2e.Session):
    """A teacher's screen of its own size with the report's window on the lesson's folder; the
    window's rows come as lines after each refresh, and the checks it makes of itself."""

    def __init__(self, args, size):
        super().__init__(args, f"lesson_view_{size[0]}x{size[1]}")
        self.size = size
        self.name = f"{size[0]}x{size[1]}"
        self.refreshes = queue.Queue()
        self.shown = queue.Queue()
        self.rows = []
        self.problems = {}  # what a check said, by the text of it: the first refresh that said it

    def _start_x(self):
        try:
            proc, self.display = e2e.start_xsession(f"{self.size[0]}x{self.size[1]}x24", self.root,
                                                    env=self.tool_env())
        except e2e.XSessionError as e:
            raise e2e.Failure(str(e)) from None
        self.procs.append(proc)

    def open_report(self, probe, folder):
        env = self.tool_env()
        env["HOME"] = os.path.join(self.root, "report-home")
        os.makedirs(env["HOME"], exist_ok=True)
        # No geometry: the window opens as on a teacher's first start, fitted to the screen.
        self.report = self.spawn([probe, folder], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=open(os.path.join(self.root, "report.stderr"), "wb"))
        self.refresh_count = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        rows, said = [], []
        for raw in self.report.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if line.startswith("row "):
                rows.append(line[4:].split("|"))
            elif line.startswith(("footer off: ", "frozen off: ", "cut ")):
                said.append(line)
            elif line == "refreshed" or line.startswith("shown "):
                self.refresh_count += 1
                for s in said:
                    self.problems.setdefault(s, self.refresh_count)
                if line == "refreshed":
                    self.refreshes.put(rows)
                else:
                    self.shown.put(int(line[6:]))
                rows, said = [], []

    def wait_rows(self, what, ok, timeout=e2e.WAIT):
        """Waits for a refresh whose rows (by surname: time, solved, right, mark) satisfy ok."""
        deadline = time.monotonic() + timeout
        while True:
            by_surname = {r[0]: r[1:] for r in self.rows}
            if ok(by_surname):
                return by_surname
            left = deadline - time.monotonic()
            if left <= 0:
                raise e2e.Failure(f"{self.name}: the report did not show {what}: its rows were {self.rows}")
            with contextlib.suppress(queue.Empty):
                self.rows = self.refreshes.get(timeout=min(left, 0.5))

    def command(self, line, index):
        """Sends the report a command and waits until it shows tab `index` after it."""
        if self.report.poll() is not None:
            raise e2e.Failure(f"{self.name}: the report ended (exit code {self.report.returncode})")
        self.report.stdin.write(f"{line}\n".encode())
        self.report.stdin.flush()
        e2e.wait_for(f"{self.name}: “{line}” done", lambda: self._shown(index))

    def show_tab(self, index):
        self.command(f"tab {index}", index)

    def _shown(self, index):
        with contextlib.suppress(queue.Empty):
            return self.shown.get(timeout=0.2) == index
        return False

    def photograph(self, moment):
        """The item analysis, the pupils' tab, and that scrolled sideways to its end, each once
        the screen has settled; the table stays scrolled, so that the refreshes after are
        checked there too."""
        for line, index, suffix in (("tab 1", 1, "-items"), ("tab 0", 0, None), ("scroll start", 0, ""),
                                    ("scroll end", 0, "-scrolled")):
            self.command(line, index)
            if suffix is not None:
                self.pixels("root")
                self.screenshot(f"lesson-{self.name}-{moment}{suffix}.png")


def lesson(args):
    folder = tempfile.mkdtemp(prefix="geotest-lesson.")
    os.chmod(folder, 0o777)
    try:
        with contextlib.ExitStack() as stack:
            screens = [stack.enter_context(Screen(args, size)) for size in SCREENS]
            for screen in screens:
                screen.open_report(args.probe, folder)
            for screen in screens:
                screen.wait_rows("the empty folder", lambda r: r == {}, timeout=e2e.START_WAIT)

            def arrive(identity, copy=0):
                """A pupil sits down at a computer of his own and registers."""
                s = stack.enter_context(e2e.Session(args, f"lesson_view_{identity[1]}{copy or ''}"))
                s.start_program(folder)
                pupil = e2e.Pupil(s, folder, copy=copy)
                pupil.register(*identity)
                return pupil

            def leave(pupil, finish=True):
                if finish:
                    pupil.finish()
                    pupil.exit()
                else:
                    pupil.s.close(pupil.test_window)
                code = pupil.s.wait_exit(f"{pupil.identity[1]}'s program to end")
                if code != 0:
                    raise e2e.Failure(f"{pupil.identity[1]}'s program: exit code {code}")

            volkova = arrive(VOLKOVA)
            smirnov = arrive(SMIRNOV)
            long_name = arrive(LONG)
            volkova.answer(1, e2e.KEYS[1])
            smirnov.answer(1, wrong(1))
            long_name.answer(5, e2e.KEYS[5])
            volkova.answer(2, e2e.KEYS[2])
            li = arrive(LI)
            li.answer(2, wrong(2))
            volkova.answer(3, wrong(3))
            smirnov.answer(4, e2e.KEYS[4])
            leave(volkova)
            leave(smirnov)
            leave(li, finish=False)  # closes the test early
            kuznetsova = arrive(KUZNETSOVA)
            kuznetsova.answer(1, e2e.KEYS[1])
            long_name.answer(6, wrong(6))
            retake = arrive(SMIRNOV, copy=1)
            retake.answer(1, e2e.KEYS[1])

            def middle(r):
                return (set(r) == {VOLKOVA[1], SMIRNOV[1], LONG[1], LI[1], KUZNETSOVA[1]}
                        and e2e.ELAPSED.fullmatch(r[VOLKOVA[1]][0]) is not None and r[VOLKOVA[1]][1:3] == ["3", "2"]
                        and r[SMIRNOV[1]] == [WORKING, "1", "1", NO_MARK]
                        and r[LONG[1]] == [WORKING, "2", "1", NO_MARK]
                        and r[LI[1]] == [UNFINISHED, "1", "0", NO_MARK]
                        and r[KUZNETSOVA[1]] == [WORKING, "1", "1", NO_MARK])
            for screen in screens:
                screen.wait_rows("the lesson's middle", middle)
                screen.photograph("middle")

            late = arrive(LATE)
            for task in (7, 8, 9):
                late.answer(task, e2e.KEYS[task])
            retake.answer(4, e2e.KEYS[4])
            retake.answer(6, e2e.KEYS[6])
            for pupil in (long_name, kuznetsova, retake, late):
                leave(pupil)

            def end(r):
                finished = {VOLKOVA[1]: ["3", "2"], SMIRNOV[1]: ["3", "3"], LONG[1]: ["2", "1"],
                            KUZNETSOVA[1]: ["1", "1"], LATE[1]: ["3", "3"]}
                return (set(r) == set(finished) | {LI[1]}
                        and all(e2e.ELAPSED.fullmatch(r[k][0]) and r[k][1:3] == v for k, v in finished.items())
                        and r[LI[1]] == [UNFINISHED, "1", "0", NO_MARK])
            for screen in screens:
                screen.wait_rows("the lesson's end", end)
                screen.photograph("end")

            problems = []
            for screen in screens:
                problems += [f"{screen.name}, refresh {n}: {what}" for what, n in screen.problems.items()]
                print(f"{screen.name}: {screen.refresh_count} refreshes and tab changes checked")
            for screen in screens:
                print("screenshots: " + " ".join(os.path.join(args.artifacts, f"lesson-{screen.name}-{m}{t}.png")
                                                  for m in ("middle", "end") for t in ("", "-scrolled", "-items")))
            if problems:
                raise e2e.Failure("what the report's window showed out of line or cut short:\n  "
                                  + "\n  ".join(problems))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.artifacts = os.path.abspath(args.artifacts)
    if shutil.which("Xvfb") is None:
        print("SKIPPED: no Xvfb; scripts/setup.sh test installs it")
        return SKIP
    missing = [t for t in e2e.TOOLS if shutil.which(t) is None]
    if missing:
        print(f"FAILED lesson_view: the test machine lacks {', '.join(missing)}", file=sys.stderr)
        return 1

    return e2e.run_bounded("lesson_view", lambda: lesson(args), LIMIT, "the lesson")


if __name__ == "__main__":
    sys.exit(main())
