#!/usr/bin/env python3
"""End-to-end scenarios of the results file under faults: a disk that fills up or turns
read-only, a working folder that vanishes, two pupils of one identity in one folder, names that
would hide the file, and a kill -9 in the middle of a save. The built geotest on a virtual display
with a window manager, as in geotest_e2e.py.

    results_e2e.py <scenario> --program build/geotest --artifacts build/e2e-artifacts
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_driver import (BUTTON2, IDENTITY, KEYS, WAIT, Failure, Pupil, Session, check_results,  # noqa: E402
                         leftover_files, main, mark_for, results_name, wait_for)


def mount_tmpfs(path, options):
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path], check=True)


def unmount(path):
    subprocess.run(["umount", "-l", path], check=False)


@contextlib.contextmanager
def small_disk(s, name):
    """A fresh working folder on a 64 KiB disk of its own, unmounted again on every way out; a
    program still running there is killed first."""
    work = s.new_workdir(name)
    mount_tmpfs(work, "size=64k,mode=0755")
    try:
        yield work
    finally:
        if s.program_proc is not None and s.program_proc.poll() is None:
            s.program_proc.kill()
            s.program_proc.wait()
        unmount(work)


def fill_up(path):
    """Fills the file system that holds path until no byte more fits."""
    fd = os.open(os.path.join(path, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    try:
        for chunk in (b"x" * 4096, b"x"):
            try:
                while True:
                    os.write(fd, chunk)
            except OSError:
                pass
    finally:
        os.close(fd)


def registered_then_full(s, work):
    """Starts the program in work and registers, which saves; then fills the disk. The pupil."""
    s.start_program(work)
    p = Pupil(s, work)
    p.register(*IDENTITY)
    fill_up(work)
    return p


def answer(p, task, option, what):
    """Answers from the open list and returns the kinds of boxes the answer showed."""
    p.choose_from_list(task)
    if option is not None:
        p.check_option(option)
    p.s.click(p.test_window, BUTTON2)
    return p.boxes(what)


def save_failures(args):
    """A save that fails is told at once, once for each new reason, the answers stay in memory and
    reach the disk with the next save that can write; the summary tells the truth."""
    with Session(args, "save_failures") as s:
        # -- a disk that fills up, and is freed again
        with small_disk(s, "full") as work:
            p = registered_then_full(s, work)
            answers = {}
            for task, option, expected in [(1, KEYS[1], ["error", "message"]), (2, 1, ["message"])]:
                got = answer(p, task, option, f"a full disk: task {task}")
                answers[task] = option == KEYS[task]
                s.expect(got == expected, f"a full disk: task {task} showed {got}, expected {expected}")
            check_results(s, p, {}, what="a full disk: the file saved at registration")
            os.remove(os.path.join(work, "filler"))
            got = answer(p, 3, KEYS[3], "the disk freed")
            answers[3] = True
            s.expect(got == ["message"], f"the disk freed: task 3 showed {got}")
            check_results(s, p, answers, what="the disk freed: the answers given while it was full")
            # Full again at the finish: told again (a new failure after a success), and the summary
            # says the results are not saved.
            fill_up(work)
            s.click(p.test_window, (736 + 80, 416 + 20))
            box = p.wait_box("the error box at the finish")
            s.expect(s.is_error_box(box), "a save that failed at the finish was not told")
            p.confirm(box, "the error box at the finish")
            summary = p.wait_box("the summary")
            s.pixels(summary)
            s.screenshot("summary-not-saved.png")
            p.confirm(summary, "the summary")
            os.remove(os.path.join(work, "filler"))
            p.exit()
            code = s.wait_exit("the program to end after a full disk was freed")
            s.expect(code == 0, f"a full disk freed before the end: exit code {code}, expected 0")
            # Standard error logs the two error boxes, one line each, though the run ended well.
            logged = s.program_stderr()
            lines = logged.splitlines()
            s.expect(len(lines) == 2 and "\r" not in logged and logged.endswith("\n")
                     and all(line.startswith("Ошибка ввода-вывода") and line.endswith("Программа попробует сохранить результаты ещё раз.")
                             for line in lines),
                     f"a full disk: standard error holds {logged!r}, expected one line for each of the two error boxes")
            finished = p.read_results().decode("cp1251").split("\r\n")
            elapsed = finished[1].removeprefix("Времени потрачено - ") if len(finished) > 1 else ""
            check_results(s, p, answers, elapsed, mark_for(sum(answers.values())),
                          what="a full disk freed before the end: the file at exit")
            s.expect(leftover_files(work) == [results_name(*IDENTITY)], f"a full disk: the folder holds {leftover_files(work)}")

        # -- a disk remounted read-only, and a working folder deleted: the end cannot write either
        for case in ["a read-only remount", "the working folder deleted"]:
            work = s.new_workdir(case.replace(" ", "_"))
            if case == "a read-only remount":
                mount_tmpfs(work, "size=64k,mode=0755")
            try:
                s.start_program(work)
                p = Pupil(s, work)
                p.register(*IDENTITY)
                saved = p.read_results()
                if case == "a read-only remount":
                    # The program holds its file open for its lock, so the disk cannot be remounted
                    # read-only: a read-only disk mounted over the folder stands in for it.
                    mount_tmpfs(work, "size=16k,mode=0755,ro")
                else:
                    shutil.rmtree(work)
                for task, expected in [(4, ["error", "message"]), (5, ["message"])]:
                    got = answer(p, task, KEYS[task], f"{case}: task {task}")
                    s.expect(got == expected, f"{case}: task {task} showed {got}, expected {expected}")
                s.close(p.test_window)
                box = p.wait_box(f"{case}: the error box at the end")
                p.confirm(box, f"{case}: the error box at the end")
                code = s.wait_exit(f"{case}: the program to end")
                s.expect(code == 1, f"{case}: exit code {code}, expected 1")
                if case == "a read-only remount":
                    unmount(work)
                    s.expect(p.read_results() == saved, f"{case}: the file saved at registration changed")
                    s.expect(leftover_files(work) == [results_name(*IDENTITY)], f"{case}: the folder holds {leftover_files(work)}")
            finally:
                if case == "a read-only remount":
                    unmount(work)
        s.finish()


def run_through(p, answers, finish=True):
    """Answers the tasks of `answers` (task: option), finishes if asked, and leaves by the exit
    button or the close box. Returns the answers as right or wrong."""
    judged = {}
    for task, option in answers.items():
        p.answer(task, option, how="list")
        judged[task] = option == KEYS[task]
    if finish:
        p.finish()
    return judged


def two_runs(args):
    """Two pupils of one identity in one folder, one after the other and both at once: every
    attempt ends on the disk byte for byte, each in a file of its own."""
    with Session(args, "two_runs") as s:
        work = s.new_workdir()
        runs = []
        for copy, plan in [(0, {1: KEYS[1], 2: 1}), (1, {3: KEYS[3]})]:
            s.start_program(work)
            p = Pupil(s, work, copy=copy)
            p.register(*IDENTITY)
            judged = run_through(p, plan, finish=False)
            s.close(p.test_window)
            code = s.wait_exit()
            s.expect(code == 0, f"run {copy + 1} one after the other: exit code {code}")
            runs.append((p, judged))
        for p, judged in runs:
            check_results(s, p, judged, what=f"one after the other: {p.results_file()}")

        # Both at once, each on a display of its own, sharing the folder.
        with Session(args, "two_runs_second") as t:
            s.start_program(work)
            first = Pupil(s, work, copy=2)
            t.start_program(work)
            second = Pupil(t, work, copy=3)
            first.register(*IDENTITY)
            second.register(*IDENTITY)
            a = run_through(first, {4: KEYS[4]}, finish=False)
            b = run_through(second, {5: KEYS[5], 6: 1}, finish=False)
            a.update(run_through(first, {7: KEYS[7]}, finish=False))
            s.close(first.test_window)
            s.expect(s.wait_exit() == 0, "the first of two at once: exit code not 0")
            b.update(run_through(second, {8: KEYS[8]}, finish=False))
            t.close(second.test_window)
            s.expect(t.wait_exit() == 0, "the second of two at once: exit code not 0")
            check_results(s, first, a, what=f"the first of two at once: {first.results_file()}")
            check_results(s, second, b, what=f"the second of two at once: {second.results_file()}")
        for p, judged in runs:
            check_results(s, p, judged, what=f"the earlier runs' files after two at once: {p.results_file()}")
        expected = sorted(results_name(*IDENTITY, copy) for copy in range(4))
        s.expect(leftover_files(work) == expected, f"the folder holds {leftover_files(work)}, expected {expected}")
        s.finish()


def hidden_name(args):
    """A first name that begins with a dot would make a hidden file: its name begins with "_"
    instead, and the file shows the identity as typed."""
    with Session(args, "hidden_name") as s:
        for index, identity in enumerate([("..", "Ли", "9Б"), (".Маша", "Ли", "9Б")]):
            work = s.new_workdir(f"work{index}")
            s.start_program(work)
            p = Pupil(s, work)
            p.register(*identity)
            judged = run_through(p, {9: KEYS[9]}, finish=False)
            s.close(p.test_window)
            s.expect(s.wait_exit() == 0, f"{identity}: exit code not 0")
            files = leftover_files(work)
            s.expect(files == [results_name(*identity)] and not files[0].startswith("."),
                     f"{identity}: the folder holds {files}")
            if files == [results_name(*identity)]:
                check_results(s, p, judged, what=f"{identity}: the results file")
        s.finish()


FSYNC = {"x86_64": 74, "aarch64": 82}[os.uname().machine]


def in_fsync(pid):
    """Whether a thread of the process is stopped at the entry of fsync."""
    with os.scandir(f"/proc/{pid}/task") as tasks:
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task.name}/syscall") as f:
                    if f.read().split(" ", 1)[0] == str(FSYNC):
                        return True
            except OSError:
                pass
    return False


def dead(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def traced_child(tracer, program):
    """The program that strace started: the child of strace that runs it. strace forks other
    children of its own at start-up, to try what the kernel's ptrace offers, and those end at
    once; before its exec the program's child is strace, too."""
    program = os.path.realpath(program)

    def runs_program(pid):
        try:
            return os.readlink(f"/proc/{pid}/exe") == program
        except OSError:
            return False

    def probe():
        with os.scandir(f"/proc/{tracer.pid}/task") as tasks:
            for task in tasks:
                with open(f"/proc/{tracer.pid}/task/{task.name}/children") as f:
                    for child in map(int, f.read().split()):
                        if runs_program(child):
                            return child
        return None
    return wait_for("the program under strace to start", probe)


def kill9_during_save(args):
    """A kill -9 while a save waits for the disk (fsync slowed down) leaves no trace of the save:
    no temporary file, and the file of the save before it as it was."""
    cases = [
        # (name, which fsync is slowed: 1 is the registration's save, 3 the first answer's)
        ("during the save at registration", 1),
        ("during the save after an answer", 3),
    ]
    with Session(args, "kill9_during_save") as s:
        for index, (case, nth) in enumerate(cases):
            work = s.new_workdir(f"work{index}")
            log = os.path.join(s.root, f"strace{index}.log")
            tracer = s.start_program(work, wrapper=["strace", "-f", "-o", log, "-e", "trace=fsync",
                                                    "-e", f"inject=fsync:delay_enter=30000000:when={nth}"])
            program = traced_child(tracer, args.program)
            p = Pupil(s, work)
            saved = None
            if nth == 1:
                # The window cannot be drawn while the save waits: only press the button.
                p.fill_in_registration(*IDENTITY)
            else:
                p.register(*IDENTITY)
                saved = p.read_results()
                p.choose_from_list(10)
                p.check_option(KEYS[10])
                s.click(p.test_window, BUTTON2)
            wait_for(f"{case}: the save to wait in fsync", lambda: in_fsync(program), timeout=WAIT)
            os.kill(program, signal.SIGKILL)
            # A program held by strace dies only once strace lets go of it; user code never runs
            # again in it either way.
            tracer.kill()
            tracer.wait(WAIT)
            wait_for(f"{case}: the program to die", lambda: dead(program))
            files = leftover_files(work)
            expected = [results_name(*IDENTITY)] if saved else []
            s.expect(files == expected, f"{case}: the folder holds {files}, expected {expected}")
            if saved and files == expected:
                s.expect(p.read_results() == saved, f"{case}: the file of the save before was changed")
        s.finish()


def signal_in_box(args):
    """The end of the session (SIGTERM, SIGHUP) while one of the program's boxes waits for the
    pupil: the box closes and the program ends as it does on a signal elsewhere, here with exit
    code 1, since the working folder is gone and the last write fails too."""
    cases = [
        # (name, signal, the box: "end" is the error box of the last write, "save" the error box
        #  of a save after an answer)
        ("SIGTERM in the error box at the end", signal.SIGTERM, "end"),
        ("SIGHUP in the error box at the end", signal.SIGHUP, "end"),
        ("SIGTERM in the error box of a failed save", signal.SIGTERM, "save"),
    ]
    with Session(args, "signal_in_box") as s:
        for index, (case, sig, which) in enumerate(cases):
            work = s.new_workdir(f"work{index}")
            s.start_program(work)
            p = Pupil(s, work)
            p.register(*IDENTITY)
            shutil.rmtree(work)
            if which == "end":
                s.close(p.test_window)
            else:
                p.choose_from_list(2)
                p.check_option(KEYS[2])
                s.click(p.test_window, BUTTON2)
            box = p.wait_box(f"{case}: the box")
            s.expect(s.is_error_box(box), f"{case}: the box open is not the error box")
            s.program_proc.send_signal(sig)
            code = s.wait_exit(f"{case}: the program to end")
            s.expect(code == 1, f"{case}: exit code {code}, expected 1")
            s.expect("Ошибка ввода-вывода" in s.program_stderr(),
                     f"{case}: standard error does not tell why: {s.program_stderr()!r}")
        s.finish()


SCENARIOS = {f.__name__: f for f in [save_failures, two_runs, hidden_name, kill9_during_save, signal_in_box]}

if __name__ == "__main__":
    sys.exit(main(SCENARIOS, __doc__))
