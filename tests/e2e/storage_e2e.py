#!/usr/bin/env python3
"""The pupil's program on the school's real storage: a Samba share served by smbd on 127.0.0.1
and mounted as a client mounts it (tests/common/storage.py), and an exFAT stick. Pupils register,
answer and finish with the built geotest under Xvfb; every file is checked byte for byte, also as
the server holds it; a second run of one identity gets the next numbered name; the share or the
stick goes away in the middle of a run and comes back, and the next save lands in it. The lock on
the results file is looked at from this process after every step.

    storage_e2e.py <scenario> --program build/geotest --artifacts build/e2e-artifacts

Needs root (smbd, loop devices, mounts) and /dev/fuse; skips (exit 77) without them.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "common"))
from e2e_driver import (BOX_TITLE, BUTTON2, BUTTON3_OR_1, ELAPSED, IDENTITY, KEYS, Failure, Pupil, Session,  # noqa: E402
                         describe_difference, leftover_files, main, mark_for, results_bytes, results_name, wait_for)
from storage import Storage, Unavailable, capabilities, is_root, locked  # noqa: E402

SKIP = 77
SECOND = ("Андрей", "Смирнов", "9Б")


def need_machine():
    """Says why the storage cannot be set up here and skips, or returns."""
    why = None if is_root() else "not root: smbd, loop devices and mounts need root"
    if why is None and not os.path.exists("/dev/fuse"):
        why = "no /dev/fuse: the FUSE clients cannot mount"
    if why:
        print(f"SKIPPED: {why}")
        sys.exit(SKIP)


def answer(p, task, option, what):
    """Answers from the open list; returns the kinds of boxes the answer showed."""
    p.choose_from_list(task)
    p.check_option(option)
    p.s.click(p.test_window, BUTTON2)
    return p.boxes(what)


def registered(p, what):
    """After registration: waits until the save has either put text under the name or shown its
    error box (the claimed name stands empty for a moment between the two)."""
    def settled():
        try:
            return os.path.getsize(p.results_path()) > 0
        except OSError:
            return False
    wait_for(f"{what}: the save at registration to write or tell", lambda: settled() or p.s.find(BOX_TITLE))
    no_box(p, what)


def no_box(p, what):
    """A save that worked shows nothing: a box open here is an error told, confirmed and gone
    past, so that the rest of the run is still looked at."""
    s = p.s
    if s.find(BOX_TITLE):
        picture = f"{s.scenario}-unexpected-box-{len(s.problems)}.png"
        s.screenshot(picture)
        s.expect(False, f"{what}: a box is open (an error box: a failed save?), see {picture}")
        p.confirm(p.wait_box(f"the box {what}"), f"the box {what}")


class Lesson:
    """One kind of storage in a session: where the pupils work, where the server keeps the files
    (None for a stick), and how it goes away and comes back."""

    def __init__(self, s, name, folder, backing, outages):
        self.s = s
        self.name = name
        self.folder = folder
        self.backing = backing
        self.outages = outages

    def expect_file(self, p, answers, elapsed="", mark=0, what=""):
        """The results file byte for byte, through the mount and as the server holds it."""
        s = self.s
        expected = results_bytes(*p.identity, answers, elapsed, mark)
        places = [p.results_path()] + ([os.path.join(self.backing, p.results_file())] if self.backing else [])
        for path in places:
            try:
                with open(path, "rb") as f:
                    actual = f.read()
            except OSError as e:
                s.expect(False, f"{self.name}: {what}: {path} cannot be read: {e}")
                continue
            s.expect(actual == expected, f"{self.name}: {what}: {path} differs: {describe_difference(actual, expected)}")

    def expect_locked(self, p, held, what):
        """The pupil's program holds a lock on the file under its name while it runs, and none
        after it ended. A mount that gives no lock information is told, not failed."""
        try:
            state = locked(p.results_path())
        except OSError as e:
            self.s.expect(False, f"{self.name}: {what}: the lock cannot be asked for: {e}")
            return
        if state is None:
            print(f"{self.name}: no lock information on this mount ({what})")
            return
        self.s.expect(state == held, f"{self.name}: {what}: the results file is "
                      f"{'not ' if held else ''}locked, expected it {'locked' if held else 'free'}")

    def finish_and_exit(self, p, answers, what):
        """Finishes (the summary alone: the save before it worked) and leaves by the exit
        button; an error box at either step is a failure told, confirmed, and gone past."""
        s = self.s
        s.click(p.test_window, BUTTON3_OR_1)
        got = p.boxes(f"{self.name}: {what}: the finish")
        s.expect(got == ["message"], f"{self.name}: {what}: the finish showed {got}, expected the summary alone")
        elapsed = elapsed_of(p)
        s.expect(ELAPSED.fullmatch(elapsed) is not None, f"{self.name}: {what}: time spent {elapsed!r}")
        mark = mark_for(sum(answers.values()))
        self.expect_file(p, answers, elapsed, mark, f"{what}, at the finish")
        self.expect_locked(p, True, f"{what}, after the finish")
        p.exit()
        ended = wait_for(f"{self.name}: {what}: the program to end or show a box",
                         lambda: s.program_proc.poll() is not None or s.find(BOX_TITLE))
        if ended is not True and s.program_proc.poll() is None:
            s.expect(False, f"{self.name}: {what}: the last write failed (a box at exit)")
            p.confirm(p.wait_box("the box at exit"), "the box at exit")
        code = s.wait_exit(f"{self.name}: {what}: the program to end")
        s.expect(code == 0, f"{self.name}: {what}: exit code {code}, expected 0")
        self.expect_file(p, answers, elapsed, mark, f"{what}, at exit")
        self.expect_locked(p, False, f"{what}, after the program ended")

    def run(self):
        """The lesson's runs; a failure that stops them is told after every problem seen before it."""
        try:
            self._run()
        except Failure as e:
            raise Failure("\n".join(self.s.problems + [f"stopped: {e}"])) from None

    def _run(self):
        s = self.s
        # A whole attempt: registration, answers right and wrong, the finish.
        s.start_program(self.folder)
        p = Pupil(s, self.folder)
        p.register(*IDENTITY)
        registered(p, f"{self.name}: after registration")
        self.expect_file(p, {}, what="after registration")
        self.expect_locked(p, True, "after registration")
        answers = {}
        for task, option in [(1, KEYS[1]), (5, 1), (12, KEYS[12])]:
            got = answer(p, task, option, f"{self.name}: task {task}")
            answers[task] = option == KEYS[task]
            s.expect(got == ["message"], f"{self.name}: task {task} showed {got}, expected the message alone")
            self.expect_file(p, answers, what=f"after task {task}")
            self.expect_locked(p, True, f"after the save of task {task}")
        self.finish_and_exit(p, answers, "the first attempt")

        # The same identity once more: a file of its own beside the first.
        s.start_program(self.folder)
        again = Pupil(s, self.folder, copy=1)
        again.register(*IDENTITY)
        registered(again, f"{self.name}: after the second run's registration")
        judged = {7: True}
        s.expect(answer(again, 7, KEYS[7], f"{self.name}: the second run") == ["message"],
                 f"{self.name}: the second run's answer was not saved")
        self.expect_locked(again, True, "the second run, after its answer")
        self.finish_and_exit(again, judged, "the second run of one identity")
        self.expect_file(p, answers, elapsed_of(p), mark_for(sum(answers.values())),
                         "the first attempt's file after the second run")

        # The storage goes away in the middle of an attempt and comes back.
        for index, (outage, go, back) in enumerate(self.outages):
            what = outage
            s.start_program(self.folder)
            q = Pupil(s, self.folder, copy=index)
            q.register(*SECOND)
            registered(q, f"{self.name}: {what}: after registration")
            got = answer(q, 2, KEYS[2], f"{what}: before")
            given = {2: True}
            s.expect(got == ["message"], f"{self.name}: {what}: the answer before showed {got}")
            go()
            got = answer(q, 3, 1, f"{what}: while away")
            given[3] = False
            s.expect(got == ["error", "message"], f"{self.name}: {what}: the answer while away showed {got}, "
                     "expected the error box and the message")
            back()
            got = answer(q, 4, KEYS[4], f"{what}: after it came back")
            given[4] = True
            s.expect(got == ["message"], f"{self.name}: {what}: the answer after it came back showed {got}")
            # The save after the return holds the answer given while away, too.
            self.expect_file(q, given, what=f"{what}: after it came back")
            self.expect_locked(q, True, f"{what}: after it came back")
            self.finish_and_exit(q, given, what)

        expected = sorted([results_name(*IDENTITY), results_name(*IDENTITY, 1)] +
                          [results_name(*SECOND, i) for i in range(len(self.outages))])
        got = leftover_files(self.folder)
        s.expect(got == expected, f"{self.name}: the folder holds {got}, expected {expected}")
        if self.backing:
            got = leftover_files(self.backing)
            s.expect(got == expected, f"{self.name}: the server's folder holds {got}, expected {expected}")


def elapsed_of(p):
    """The time spent as the finished file tells it (checked against its pattern apart)."""
    try:
        text = p.read_results().decode("cp1251", errors="replace").split("\r\n")
    except OSError:
        return ""  # the file's absence is told where the file is checked
    return text[1].removeprefix("Времени потрачено - ") if len(text) > 1 else ""


def samba_share(args):
    need_machine()
    with Session(args, "samba_share") as s, Storage(os.path.join(s.root, "storage")) as st:
        try:
            server = st.samba()
            share = st.smb_client(server, "share")
        except Unavailable as e:
            raise Failure(f"the share could not be set up: {e}\n{st.mounted()}") from None
        finally:
            print(st.mounted())

        print(capabilities(share.path))

        def server_back():
            server.start()
            share.wait_reachable("the share after smbd started again")

        outages = [("smbd stopped and started again", server.stop, server_back),
                   (f"the {share.kind} mount dropped and mounted again", share.drop, share.restore)]
        Lesson(s, f"a Samba share through {share.kind}", share.path, server.backing, outages).run()
        s.finish()


def exfat_stick(args):
    need_machine()
    with Session(args, "exfat_stick") as s, Storage(os.path.join(s.root, "storage")) as st:
        try:
            stick = st.exfat("stick")
        except Unavailable as e:
            raise Failure(f"the stick could not be set up: {e}\n{st.mounted()}") from None
        finally:
            print(st.mounted())
        print(capabilities(stick.path))
        outages = [("the stick pulled out and plugged in again", stick.drop, stick.restore)]
        Lesson(s, "an exFAT stick", stick.path, None, outages).run()
        s.finish()


NOBODY, PUPILS = 65534, 100  # the pupil's account and the group "users"
TEACHER = 0


def collection_folder(args):
    """The lesson's collection folder as an administrator makes it, with files a teacher may have
    prepared, and the pupil's program as an unprivileged user (root would ignore the modes)."""
    mine = results_name(*IDENTITY)
    numbered = results_name(*IDENTITY, 1)
    cases = [
        # (name, folder mode, the prepared file: (mode, owner, text) or None,
        #  the file the run writes, whether the prepared file keeps its inode: None where either way
        #  is right, written in place or replaced)
        ("sticky, nothing prepared", 0o1777, None, mine, None),
        ("sticky, an empty file the pupil may write", 0o1777, (0o666, TEACHER, b""), mine, True),
        ("sticky, an empty file the pupil may not write", 0o1777, (0o644, TEACHER, b""), numbered, True),
        ("sticky, another user's finished file", 0o1777, (0o666, TEACHER, b"done\r\n"), numbered, True),
        # The pupil could replace it here, but a file the pupil may not write is the teacher's.
        ("open to all, an empty file the pupil may not write", 0o777, (0o644, TEACHER, b""), numbered, True),
        ("open to all, an empty file the pupil may write", 0o777, (0o666, TEACHER, b""), mine, None),
        ("the pupils' group, nothing prepared", 0o1775, None, mine, None),
    ]
    if not is_root():
        print("SKIPPED: not root: the pupil's program must run as another user to meet the folder's modes")
        sys.exit(SKIP)
    with Session(args, "collection_folder", open_display=True) as s:
        for index, (case, mode, prepared, writes, same_inode) in enumerate(cases):
            work = s.new_workdir(f"work{index}")
            os.chown(work, TEACHER, PUPILS)
            os.chmod(work, mode)
            before = None
            if prepared:
                file_mode, owner, text = prepared
                path = os.path.join(work, mine)
                with open(path, "wb") as f:
                    f.write(text)
                os.chown(path, owner, owner)
                os.chmod(path, file_mode)
                before = os.stat(path)
            s.start_program(work, user=NOBODY, groups=(PUPILS,))
            p = Pupil(s, work, copy=0 if writes == mine else 1)
            try:
                p.register(*IDENTITY)
                registered(p, f"{case}: after registration")
                got = answer(p, 8, KEYS[8], f"{case}: task 8")
                s.close(p.test_window)
                code = s.wait_exit(f"{case}: the program to end")
            except Failure as e:
                raise Failure("\n".join(s.problems + [f"{case}: {e}"])) from None
            s.expect(got == ["message"], f"{case}: the answer showed {got}, expected the message alone")
            s.expect(code == 0, f"{case}: exit code {code}, expected 0")
            files = leftover_files(work)
            expected = sorted({mine, writes} if prepared else {writes})
            s.expect(files == expected, f"{case}: the folder holds {files}, expected {expected}")
            if writes in files:
                with open(os.path.join(work, writes), "rb") as f:
                    actual = f.read()
                wanted = results_bytes(*IDENTITY, {8: True})
                s.expect(actual == wanted, f"{case}: {writes} differs: {describe_difference(actual, wanted)}")
            if prepared:
                after = os.stat(os.path.join(work, mine))
                s.expect(same_inode is None or (after.st_ino == before.st_ino) == same_inode,
                         f"{case}: the prepared file was {'replaced' if same_inode else 'kept'}, expected it "
                         f"{'kept (written in place or left alone)' if same_inode else 'replaced'}")
                if writes != mine:
                    with open(os.path.join(work, mine), "rb") as f:
                        s.expect(f.read() == prepared[2], f"{case}: the prepared file the pupil may not take was changed")
        s.finish()


SCENARIOS = {f.__name__: f for f in [samba_share, exfat_stick, collection_folder]}

if __name__ == "__main__":
    sys.exit(main(SCENARIOS, __doc__))
