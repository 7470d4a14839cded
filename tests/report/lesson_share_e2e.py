#!/usr/bin/env python3
"""A lesson on the school's server: two pupils' programs (the built geotest, each on a virtual
display of its own) write into a Samba share served on 127.0.0.1, and the report's window
watches the lesson's folder through another way in, as the teacher's computer does. The rows
follow each pupil's steps; «идёт тест» shows while a pupil's program runs and ends with it (one
pupil leaves by the exit button, the other's program is killed).

    lesson_share_e2e.py <layout> --program build/geotest --probe build/.../report_live_probe --artifacts DIR

Layouts: how the pupils and the report reach the files (see LAYOUTS). Where the report's way in
cannot carry the pupils' locks, the test says so and checks what the report can still show.
Through smbnetfs the report answers a lock query for this computer's locks alone, so it takes a
"free" there for no lock information: its «идёт тест» is then the time guess, and the time's
tooltip says so.
Needs root and /dev/fuse; skips (exit 77) without them.
"""

import argparse
import errno
import os
import queue
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "common"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import e2e_driver as e2e  # noqa: E402
from live_view import Report  # noqa: E402
from storage import Storage, Unavailable, is_root, lock_seen  # noqa: E402

SKIP = 77
FIRST = ("Мария", "Кузнецова", "9Б")
SECOND = ("Андрей", "Смирнов", "9Б")
WORKING, UNFINISHED, NO_MARK = "идёт тест", "не закончен", "—"
GUESS = "догадка"
# The report's ways in whose "free" tells nothing of other computers' locks.
LOCKS_OF_THIS_COMPUTER_ONLY = {"smbnetfs"}


def layout_two_clients(st):
    """Pupils through one smbnetfs mount, the report through a second one: another client of
    the server, which hears of no change the pupils make."""
    server = st.samba()
    pupils = st.smb_client(server, "pupils")
    teacher = st.smbnetfs(server, "teacher")
    return pupils.path, teacher


def layout_one_client(st):
    """Pupils and the report through one smbnetfs mount, as on a terminal server."""
    server = st.samba()
    share = st.smb_client(server, "share")
    return share.path, share


def layout_beneath_bindfs(st):
    """Pupils write in the server's own folder (as smbd writes for its clients), the report
    watches through bindfs over it, which forwards locks."""
    server = st.samba()
    teacher = st.bindfs(server.backing, "teacher")
    return server.backing, teacher


LAYOUTS = {
    "two_clients": layout_two_clients,
    "one_client": layout_one_client,
    "beneath_bindfs": layout_beneath_bindfs,
}


def mount_type(mountpoint):
    """The file system type with its subtype that this computer's mount table gives the mount."""
    with open("/proc/self/mountinfo", encoding="utf-8", errors="replace") as f:
        found = "nothing"
        for line in f:
            fields = line.split()
            if "-" in fields and fields[4].replace("\\040", " ") == os.path.realpath(mountpoint):
                found = fields[fields.index("-", 6) + 1]
        return found


def wait_rows(report, what, ok, timeout=e2e.WAIT):
    """Waits for a refresh whose rows satisfy ok(rows by surname); a row's last item is the
    tooltip of its time."""
    deadline = time.monotonic() + timeout
    while True:
        rows = {r[0]: r[1:] + [report.rows.tips.get(r[0], "")] for r in report.rows}
        if ok(rows):
            return rows
        left = deadline - time.monotonic()
        if left <= 0:
            raise e2e.Failure(f"the report did not show {what} within {timeout:.0f} s: its rows were {report.rows}, "
                              f"the times' tooltips {report.rows.tips}")
        try:
            report.rows = report.lines.get(timeout=min(left, 0.5))
        except queue.Empty:
            pass


def lesson(args):
    if not is_root() or not os.path.exists("/dev/fuse"):
        print(f"SKIPPED: {'not root: smbd and mounts need root' if not is_root() else 'no /dev/fuse'}")
        sys.exit(SKIP)
    with e2e.Session(args, f"lesson_{args.layout}") as s, \
            Storage(os.path.join(s.root, "storage")) as st:
        try:
            pupils_folder, teacher = LAYOUTS[args.layout](st)
            teacher_folder = teacher.path
        except Unavailable as e:
            raise e2e.Failure(f"the lesson's storage could not be set up: {e}\n{st.mounted()}") from None
        finally:
            print(st.mounted())
        # Whether a lock the pupil's program takes reaches the teacher's side at all.
        probe = os.path.join(pupils_folder, "lock-probe")
        with open(probe, "wb"):
            pass
        wait_for_file = lambda: os.path.exists(os.path.join(teacher_folder, "lock-probe"))  # noqa: E731
        e2e.wait_for("the probe file on the teacher's side", wait_for_file)
        carried = lock_seen(probe, os.path.join(teacher_folder, "lock-probe"))

        def removed():
            # A FUSE client lets go of a closed file a moment later; SMB refuses to delete it before.
            try:
                os.remove(probe)
                return True
            except OSError as e:
                if e.errno != errno.EBUSY:
                    raise
                return False
        e2e.wait_for("the probe file to be removed", removed)
        e2e.wait_for("the probe file gone on the teacher's side", lambda: not wait_for_file())
        # Whether the report takes a "free" from this way in at its word.
        trusted = teacher.kind not in LOCKS_OF_THIS_COMPUTER_ONLY
        print(f"{args.layout}: the report's way in is mounted as {mount_type(teacher.mountpoint)}")
        if carried and trusted:
            print(f"{args.layout}: the pupils' locks reach the report: «{WORKING}» is checked exactly")
        elif carried:
            print(f"{args.layout}: the pupils' locks reach the report through {teacher.kind}, but a free lock "
                  f"there tells nothing of other computers: a lock held is checked exactly, after it the "
                  f"report's time guess, said to be one")
        else:
            print(f"{args.layout}: this way in cannot carry the pupils' locks to the report "
                  f"({'no lock information' if carried is None else 'a lock taken on the pupils side is not seen'}): "
                  f"«{WORKING}» is the report's time guess, and its tooltip must say so")
        if carried is False and trusted:
            raise e2e.Failure(f"the report trusts the locks of {teacher.kind}, which does not carry the pupils' "
                              f"locks: it would call every working pupil «{UNFINISHED}»")

        def guessed(row):
            return GUESS in row[-1]

        def working(row, answered=True):
            """Whether the row shows the pupil working, as far as the report can know it: the lock
            held where it is seen, else the guess, which calls a pupil working once the file was
            seen changing."""
            if carried:
                return row[0] == WORKING and not guessed(row)
            return guessed(row) and (row[0] == WORKING if answered else row[0] in (WORKING, UNFINISHED))

        def stopped(row):
            """The pupil's program is gone."""
            if carried and trusted:
                return row[0] == UNFINISHED and not guessed(row)
            # No lock left to see, and a "free" that tells nothing: the guess, which still counts a
            # pupil seen answering minutes ago as working.
            return guessed(row) and row[0] in (WORKING, UNFINISHED)

        # The first pupil registers before the report's window is opened.
        s.start_program(pupils_folder)
        first = e2e.Pupil(s, pupils_folder)
        first.register(*FIRST)
        report = Report(s, args.probe, teacher_folder)
        rows = wait_rows(report, "the first pupil, registered and working, in a window opened after",
                         lambda r: FIRST[1] in r and working(r[FIRST[1]], answered=False)
                         and r[FIRST[1]][1:4] == ["0", "0", NO_MARK])
        if not carried:
            print(f"{args.layout}: a working pupil shows «{rows[FIRST[1]][0]}» in the report")
        e2e.wait_for("the report's window",
                     lambda: s.x("xdotool", "search", "--onlyvisible", "--name", re.escape(teacher_folder),
                                 check=False).stdout.split())
        s.x("xdotool", "windowactivate", "--sync", str(first.test_window))
        s.wait_focus(first.test_window, "the test window after the report's window came up")

        # The second pupil, on a computer of its own, registers while the report watches.
        with e2e.Session(args, f"lesson_{args.layout}_second") as t:
            t.start_program(pupils_folder)
            second = e2e.Pupil(t, pupils_folder)
            second.register(*SECOND)
            wait_rows(report, "the second pupil appear",
                      lambda r: SECOND[1] in r and working(r[SECOND[1]]) and r[SECOND[1]][1:4] == ["0", "0", NO_MARK])

            first.answer(1, e2e.KEYS[1])
            wait_rows(report, "the first pupil's first answer",
                      lambda r: working(r[FIRST[1]]) and r[FIRST[1]][1:4] == ["1", "1", NO_MARK])
            second.answer(5, 1)  # wrong
            second.answer(6, e2e.KEYS[6])
            wait_rows(report, "the second pupil's two answers",
                      lambda r: working(r[SECOND[1]]) and r[SECOND[1]][1:4] == ["2", "1", NO_MARK])
            first.answer(2, 1)  # wrong
            wait_rows(report, "the first pupil's second answer",
                      lambda r: working(r[FIRST[1]]) and r[FIRST[1]][1:4] == ["2", "1", NO_MARK])
            s.screenshot(f"lesson-{args.layout}.png")

            # The first pupil finishes and leaves: the time spent and the mark, no longer working.
            first.finish()
            first.exit()
            code = s.wait_exit("the first pupil's program to end")
            s.expect(code == 0, f"the first pupil's program: exit code {code}, expected 0")
            rows = wait_rows(report, "the first pupil's finish",
                             lambda r: e2e.ELAPSED.fullmatch(r[FIRST[1]][0]) is not None and r[FIRST[1]][1:4] == ["2", "1", "1"])
            s.expect(working(rows[SECOND[1]]), f"the second pupil, still working, shows {rows[SECOND[1]]}")

            # The second pupil's program is killed: it never finished, and is not working either.
            t.program_proc.kill()
            t.wait_exit("the second pupil's program to die")
            wait_rows(report, "the killed pupil no longer working",
                      lambda r: stopped(r[SECOND[1]]) and r[SECOND[1]][1:4] == ["2", "1", NO_MARK])
        s.screenshot(f"lesson-{args.layout}-end.png")
        s.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("layout", choices=sorted(LAYOUTS))
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.artifacts = os.path.abspath(args.artifacts)
    missing = [t for t in e2e.TOOLS if e2e.shutil.which(t) is None]
    if missing:
        print(f"FAILED lesson {args.layout}: the test machine lacks {', '.join(missing)}; "
              "scripts/setup.sh test installs what the tests need", file=sys.stderr)
        return 1
    return e2e.run_bounded(f"lesson {args.layout}", lambda: lesson(args), what="the lesson")


if __name__ == "__main__":
    sys.exit(main())
