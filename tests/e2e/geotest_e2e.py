#!/usr/bin/env python3
"""End-to-end scenarios of a pupil's run: the built geotest on a virtual X display with a real
window manager, driven as a pupil drives it (see e2e_driver.py); the results file compared byte
for byte as it stands after each step, and how the run ends: the exit button, the close box,
signals, kill -9, folders the pupil may not write.

    geotest_e2e.py <scenario> --program build/geotest --artifacts build/e2e-artifacts
"""

import contextlib
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_driver import (BUTTON2, BUTTON3_OR_1, ELAPSED, IDENTITY, KEYS, NOBODY, Pupil, SCREEN_H, SCREEN_W,  # noqa: E402
                        Session, check_results, leftover_files, main, mark_for, results_name)


def full_run(args):
    with Session(args, "full_run") as s:
        work = s.new_workdir()
        s.start_program(work)
        p = Pupil(s, work)
        p.register(*IDENTITY, screenshot="startup.png")
        s.pixels(p.test_window)
        s.screenshot("registered.png")
        s.expect(leftover_files(work) == [results_name(*IDENTITY)],
                 f"after registration the folder holds {leftover_files(work)}")

        # (task, option checked or None, right?)
        plan = [(1, 4, True), (12, 3, True), (5, 1, False), (25, 1, True), (10, 2, False),
                (2, None, False), (3, 3, True), (7, 2, True)]
        answers = {}
        for task, option, right in plan:
            box = p.answer(task, option, confirm=False)
            answers[task] = right
            # The program keeps the file current before it tells the pupil.
            check_results(s, p, answers, what=f"the results file while the box of task {task} is open")
            p.confirm(box, f"the message box of task {task}")
            if task == 25:
                s.pixels(p.test_window)
                s.screenshot("answered.png")
        before = p.read_results()
        p.press_answer_again()  # task 7 is still chosen: refused, nothing changes
        s.expect(p.read_results() == before, "a refused second answer changed the results file")

        p.finish(screenshot="summary.png")
        s.pixels(p.test_window)
        s.screenshot("finished.png")
        finished = p.read_results().decode("cp1251").split("\r\n")
        elapsed = finished[1].removeprefix("Времени потрачено - ") if len(finished) > 1 else ""
        s.expect(ELAPSED.fullmatch(elapsed) is not None, f"time spent {elapsed!r} is not minutes:seconds")
        mark = mark_for(sum(answers.values()))
        check_results(s, p, answers, elapsed, mark, what="the results file at the finish")

        # The task list stays usable after the finish, but nothing more can be answered: a click
        # where the answer button was opens no box, so the exit button right after it ends the run.
        p.choose_by_typing(24)
        p.check_option(KEYS[24])
        s.click(p.test_window, BUTTON2)
        p.exit()
        code = s.wait_exit("the program to end after the exit button")
        s.expect(code == 0, f"exit code {code}, expected 0")
        check_results(s, p, answers, elapsed, mark, what="the results file at exit")
        s.expect(leftover_files(work) == [results_name(*IDENTITY)],
                 f"at exit the folder holds {leftover_files(work)}")
        s.finish()


def register_then_close(args):
    with Session(args, "register_then_close") as s:
        work = s.new_workdir()
        s.start_program(work)
        p = Pupil(s, work)
        p.register(*IDENTITY)
        p.answer(9, KEYS[9], how="list")
        p.answer(14, 1, how="list")
        s.close(p.test_window)
        code = s.wait_exit("the program to end when the test window is closed")
        s.expect(code == 0, f"exit code {code}, expected 0")
        check_results(s, p, {9: True, 14: False}, elapsed="", mark=0)
        s.expect(leftover_files(work) == [results_name(*IDENTITY)], f"the folder holds {leftover_files(work)}")
        s.finish()


def unwritable_dir(args):
    """Folders and files the pupil may not write, staged for real: root ignores permission bits,
    so the program runs as an unprivileged user."""
    PUPILS = 100  # the group "users"
    cases = [
        # (name, prepare(work) -> None, after registration(work, pupil) -> None, saves, boxes of the
        #  registration, of the first and of the second answer, exit code)
        ("unwritable from the start", lambda w: None, None, False, ["error"], ["message"], ["message"], 1),
        ("file and folder write-protected after registration", lambda w: os.chown(w, NOBODY, NOBODY),
         lambda w, p: (os.chmod(p.results_path(), 0o444), os.chmod(w, 0o555)),
         True, [], ["error", "message"], ["message"], 1),
        # A teacher's share: pupils may not make files, but may write the one prepared for them.
        ("a prepared empty file in a folder closed to new files", lambda w: prepare(w, 0o640, NOBODY, NOBODY),
         None, True, [], ["message"], ["message"], 0),
        ("a prepared empty file of the pupils' group", lambda w: (os.chown(w, NOBODY, NOBODY), prepare(w, 0o664, 0, PUPILS)),
         None, True, [], ["message"], ["message"], 0),
    ]

    def prepare(work, mode, owner, group):
        path = os.path.join(work, results_name(*IDENTITY))
        open(path, "wb").close()
        os.chown(path, owner, group)
        os.chmod(path, mode)

    with Session(args, "unwritable_dir", open_display=True) as s:
        for index, (case, before, after_registration, saves, at_registration, first, second, exit_code) in enumerate(cases):
            work = s.new_workdir(f"work{index}")
            os.chmod(work, 0o755)
            before(work)
            prepared = {}
            with contextlib.suppress(FileNotFoundError):
                st = os.stat(os.path.join(work, results_name(*IDENTITY)))
                prepared = {"ino": st.st_ino, "mode": st.st_mode & 0o7777, "gid": st.st_gid}
            s.start_program(work, user=NOBODY, groups=(PUPILS,))
            p = Pupil(s, work)
            p.register(*IDENTITY, saves=saves)
            if at_registration:
                s.expect(p.boxes(f"{case}: registration", message_follows=False) == at_registration,
                         f"{case}: registration did not show the error box at once")
            saved = p.read_results() if saves else None
            if after_registration:
                after_registration(work, p)
            for (task, expected) in [(3, first), (8, second)]:
                p.choose_from_list(task)
                p.check_option(KEYS[task])
                s.click(p.test_window, BUTTON2)
                got = p.boxes(f"{case}: answering task {task}")
                s.expect(got == expected, f"{case}: answering task {task} showed {got}, expected {expected}")
            s.close(p.test_window)
            if exit_code == 1:
                box = p.wait_box(f"{case}: the error box when the results cannot be written")
                s.screenshot(f"unwritable_dir-{index}-error.png")
                s.assert_running(f"{case}: while the error box is shown")
                p.confirm(box, "the error box")
            code = s.wait_exit(f"{case}: the program to end")
            s.expect(code == exit_code, f"{case}: exit code {code}, expected {exit_code}")
            s.expect((s.program_stderr().strip() != "") == (exit_code == 1),
                     f"{case}: standard error holds {s.program_stderr()!r}")
            files = leftover_files(work)
            if not saves:
                s.expect(files == [], f"{case}: the folder holds {files}, expected nothing")
            elif files != [results_name(*IDENTITY)]:
                s.expect(False, f"{case}: the folder holds {files}")
            elif exit_code == 1:
                # The copy saved at registration is all that could be written.
                s.expect(p.read_results() == saved, f"{case}: the file saved at registration was changed")
            else:
                check_results(s, p, {3: True, 8: True}, what=f"{case}: the results file")
                st = os.stat(p.results_path())
                s.expect(st.st_mode & 0o7777 == prepared["mode"], f"{case}: mode {st.st_mode & 0o7777:o}, "
                         f"the prepared file had {prepared['mode']:o}")
                s.expect(st.st_gid == prepared["gid"], f"{case}: group {st.st_gid}, the prepared file had {prepared['gid']}")
            os.chmod(work, 0o755)
        s.finish()


def signals(args):
    cases = [
        # (signal, sent while the answer's message box is still open)
        (signal.SIGTERM, False),
        (signal.SIGHUP, False),
        (signal.SIGINT, False),
        (signal.SIGTERM, True),
    ]
    with Session(args, "signals") as s:
        for index, (sig, box_open) in enumerate(cases):
            case = f"{sig.name}{' with a message box open' if box_open else ''}"
            work = s.new_workdir(f"work{index}")
            s.start_program(work)
            p = Pupil(s, work)
            p.register(*IDENTITY)
            p.answer(17, KEYS[17], how="list", confirm=not box_open)
            saved = os.stat(p.results_path()).st_ino
            s.program_proc.send_signal(sig)
            code = s.wait_exit(f"the program to end on {case}")
            s.expect(code == 0, f"{case}: exit code {code}, expected 0")
            s.expect(os.stat(p.results_path()).st_ino != saved, f"{case}: the results file was not written at the end")
            check_results(s, p, {17: True}, what=f"{case}: the results file")
            s.expect(leftover_files(work) == [results_name(*IDENTITY)], f"{case}: the folder holds {leftover_files(work)}")
        s.finish()


def quiet(args):
    """A normal run prints nothing on standard error, also where the toolkit has a warning to give
    (no runtime folder, as under some session managers); GEOTEST_DEBUG=1 lets the warning through."""
    cases = [
        # (name, environment, what standard error must hold: None for nothing)
        ("no runtime folder", {"XDG_RUNTIME_DIR": None}, None),
        ("no runtime folder, toolkit messages wanted", {"XDG_RUNTIME_DIR": None, "GEOTEST_DEBUG": "1"},
         "XDG_RUNTIME_DIR"),
    ]
    with Session(args, "quiet") as s:
        for index, (case, environment, expected) in enumerate(cases):
            work = s.new_workdir(f"work{index}")
            s.start_program(work, environment=environment)
            p = Pupil(s, work)
            p.register(*IDENTITY)
            p.answer(6, KEYS[6], how="list")
            p.finish()
            p.exit()
            code = s.wait_exit(f"{case}: the program to end")
            s.expect(code == 0, f"{case}: exit code {code}, expected 0")
            said = s.program_stderr()
            if expected is None:
                s.expect(said == "", f"{case}: standard error holds {said!r}")
            else:
                s.expect(expected in said, f"{case}: standard error holds {said!r}, expected {expected!r} in it")
        s.finish()


def longest_identity(args):
    """The longest identity the fields keep, 20 + 20 + 20 letters: the summary box grows to its
    longest line, so it has as many lines of text as the summary of a short name (the file name,
    its last line, is not broken), and it stays on the screen."""
    longest = ("Александра-Анастасия", "Лопухина-Константино", "11А физико-математич")
    with Session(args, "longest_identity") as s:
        bands = {}
        for identity, picture in [(IDENTITY, None), (longest, "summary-longest.png")]:
            work = s.new_workdir(f"work{len(bands)}")
            s.start_program(work)
            p = Pupil(s, work)
            p.register(*identity)
            s.click(p.test_window, BUTTON3_OR_1)
            box = p.wait_box(f"{identity[0]}: the summary")
            left, top, width, height = s.frame(box)
            s.expect(left >= 0 and top >= 0 and left + width <= SCREEN_W and top + height <= SCREEN_H,
                     f"{identity[0]}: the summary box (frame {left},{top} {width}x{height}) leaves the screen")
            bands[identity] = text_bands(s.pixels(box), s.x("xwininfo", "-id", str(box)).stdout.decode())
            if picture:
                s.screenshot(picture)
            p.confirm(box, "the summary")
            p.exit()
            s.expect(s.wait_exit() == 0, f"{identity[0]}: exit code not 0")
            s.expect(leftover_files(work) == [results_name(*identity)], f"{identity[0]}: the folder holds {leftover_files(work)}")
        s.expect(bands[longest] == bands[IDENTITY],
                 f"the summary of the longest identity has {bands[longest]} bands of text, that of a short one "
                 f"{bands[IDENTITY]}: a line is broken")
        s.finish()


def text_bands(rgb, info):
    """How many bands of rows with dark pixels (lines of text, the button) a window shows."""
    width = int(re.search(r"Width:\s+(\d+)", info).group(1))
    rows = len(rgb) // (3 * width)
    count, inside = 0, False
    for y in range(rows):
        row = rgb[3 * width * y:3 * width * (y + 1)]
        dark = any(row[i] < 90 and row[i + 1] < 90 and row[i + 2] < 90 for i in range(0, len(row) - 2, 3))
        count += dark and not inside
        inside = dark
    return count


def kill9(args):
    with Session(args, "kill9") as s:
        work = s.new_workdir()
        s.start_program(work)
        p = Pupil(s, work)
        p.register(*IDENTITY)
        answers = {}
        for task, option in [(20, KEYS[20]), (6, 1), (11, KEYS[11])]:
            p.answer(task, option, how="list")
            answers[task] = option == KEYS[task]
        s.program_proc.kill()
        code = s.wait_exit()
        s.expect(code == -signal.SIGKILL, f"exit status {code}, expected death by SIGKILL")
        check_results(s, p, answers, what="the results file after kill -9")
        s.expect(leftover_files(work) == [results_name(*IDENTITY)], f"the folder holds {leftover_files(work)}")
        s.finish()


SCENARIOS = {f.__name__: f for f in [full_run, register_then_close, unwritable_dir, signals, quiet, longest_identity, kill9]}


if __name__ == "__main__":
    sys.exit(main(SCENARIOS, __doc__))
