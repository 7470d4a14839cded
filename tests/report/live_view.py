#!/usr/bin/env python3
"""The report's window open on the folder where the real geotest writes, under Xvfb with
openbox: a pupil registers, answers and finishes, and the report's row follows every step.

    live_view.py --program build/geotest --probe build/.../report_live_probe --artifacts DIR
"""

import argparse
import os
import queue
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_driver as e2e  # noqa: E402

IDENTITY = ("Мария", "Кузнецова", "9Б")


class Rows(list):
    """The rows of one refresh; .tips: the time's tooltip by surname."""

    def __init__(self):
        super().__init__()
        self.tips = {}


class Report:
    """The report's window in its own process; its rows come as lines after each refresh."""

    def __init__(self, session, probe, folder):
        env = session.tool_env()
        env["HOME"] = os.path.join(session.root, "report-home")
        os.makedirs(env["HOME"], exist_ok=True)
        # Under the test window (264, 162, 940 by 520 with its frame), so that no click meets it.
        self.proc = session.spawn([probe, folder, "0", "712", str(e2e.SCREEN_W), "280"], env=env, stdout=subprocess.PIPE,
                                  stderr=open(os.path.join(session.root, "report.stderr"), "wb"))
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.rows = Rows()
        self.footer_off = []  # every refresh whose mean and median rows were out of line

    def _read(self):
        rows = Rows()
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if line.startswith("row "):
                rows.append(line[4:].split("|"))
            elif line.startswith("tip "):
                surname, _, tip = line[4:].partition("|")
                rows.tips[surname] = tip
            elif line.startswith("footer off: "):
                self.footer_off.append(line)
            elif line == "refreshed":
                self.lines.put(rows)
                rows = Rows()

    def wait_row(self, what, wanted, timeout=e2e.WAIT):
        """Waits for a refresh whose row of the pupil is `wanted` (surname, time, solved, correct, mark)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise e2e.Failure(f"the report did not show {what}: its rows were {self.rows}")
            try:
                self.rows = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if wanted in self.rows:
                return


def live_view(args):
    with e2e.Session(args, "report_live") as s:
        work = s.new_workdir()
        s.start_program(work)
        pupil = e2e.Pupil(s, work)
        pupil.register(*IDENTITY)
        report = Report(s, args.probe, work)
        # Registered, nothing answered yet: the program's lock on its file says it is working,
        # though the window opened after the file was written.
        report.wait_row("the registered pupil", ["Кузнецова", "идёт тест", "0", "0", "—"])
        # The report's window comes up with the keyboard focus; give it back to the pupil.
        e2e.wait_for("the report's window",
                     lambda: s.x("xdotool", "search", "--onlyvisible", "--name", re.escape(work),
                                 check=False).stdout.split())
        s.x("xdotool", "windowactivate", "--sync", str(pupil.test_window))
        s.wait_focus(pupil.test_window, "the test window after the report's window came up")

        pupil.answer(1, 4)  # right
        report.wait_row("the first answer", ["Кузнецова", "идёт тест", "1", "1", "—"])
        pupil.answer(5, 1)  # wrong
        report.wait_row("the second answer", ["Кузнецова", "идёт тест", "2", "1", "—"])
        s.screenshot("report-live.png")

        pupil.finish()
        deadline = time.monotonic() + e2e.WAIT
        while True:
            row = next((r for r in report.rows if r[0] == "Кузнецова"), None)
            if row and e2e.ELAPSED.fullmatch(row[1]) and row[2:] == ["2", "1", "1"]:
                break
            if time.monotonic() > deadline:
                raise e2e.Failure(f"the report did not show the finish: {report.rows}")
            try:
                report.rows = report.lines.get(timeout=0.5)
            except queue.Empty:
                pass
        s.screenshot("report-live-finished.png")
        if report.footer_off:
            raise e2e.Failure("the mean and median rows left the columns: " + "; ".join(report.footer_off))
        pupil.exit()
        s.wait_exit()
        s.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    args.scenario = "report_live"
    missing = [t for t in e2e.TOOLS if e2e.shutil.which(t) is None]
    if missing:
        print(f"FAILED: missing {', '.join(missing)}", file=sys.stderr)
        return 1
    try:
        live_view(args)
    except e2e.Failure as e:
        print(f"FAILED report_live:\n{e}", file=sys.stderr)
        return 1
    print("passed report_live")
    return 0


if __name__ == "__main__":
    sys.exit(main())
