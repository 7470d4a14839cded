#!/usr/bin/env python3
"""End-to-end scenarios: the built geotest on a virtual X display with a real window manager,
driven with xdotool as a pupil would drive it.

Every scenario starts its own Xvfb (a free display chosen by the server itself) and openbox,
runs the program in a fresh working directory and removes all of it again, also on failure,
so scenarios can run side by side.

    geotest_e2e.py <scenario> --program build/geotest --artifacts build/e2e-artifacts
"""

import argparse
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from xsession import XSessionError, die_with_parent, start_xsession  # noqa: E402

# Any single wait for the program (a window, a file, an exit) gives up after this long.
# Everything the scenarios wait for normally happens in well under a second.
WAIT = 10.0
# Except the program's first windows: with the whole suite running at once, a start-up (the
# toolkit, its fonts, the pictures) has been seen to take longer than that.
START_WAIT = 30.0
# The whole scenario, as a last resort against a hang that no single wait catches.
SCENARIO_LIMIT = 150

SCREEN_W, SCREEN_H = 1280, 1024

STRIP_TITLE = "Зарегистрируйтесь. Задания появятся после нажатия на кнопку"
REGISTRATION_TITLE = "Регистрация"
TEST_TITLE = "Тест"
BOX_TITLE = "geotest"  # message boxes carry the executable's name



def _keys():
    """The key of every task, the number of its correct option, from the task bank's fixture."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zam1", "fixtures", "TaskBank.txt")
    with open(path, encoding="utf-8") as f:
        keys = {int(m[1]): int(m[2]) for m in re.finditer(r"^task (\d+), key (\d)$", f.read(), re.MULTILINE)}
    assert sorted(keys) == list(range(1, 26)), f"{path} does not hold the 25 keys"
    return keys


KEYS = _keys()


def mark_for(correct):
    return 1 if correct <= 4 else 2 if correct <= 8 else 3 if correct <= 14 else 4 if correct <= 21 else 5


# Places in the client areas, in pixels.
EDIT1 = (368 + 40, 134 + 10)
BUTTON4 = (408 + 96, 326 + 20)
COMBO_TEXT = (216 + 60, 16 + 10)
OPTION_TOPS = {1: 208, 2: 256, 3: 304, 4: 352}
BUTTON2 = (48 + 80, 416 + 20)       # answer
BUTTON3_OR_1 = (736 + 80, 416 + 20)  # finish, and after it exit, in the same place


class Failure(Exception):
    pass


class Overrun(BaseException):
    """The whole scenario took too long; no wait may take it for its own failure."""


def wait_for(what, probe, timeout=WAIT, interval=0.05):
    """Polls probe until it returns something true, and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"gave up waiting for {what}")
        time.sleep(interval)


def stop_process(proc, grace=5.0):
    if proc is None or proc.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            proc.kill()
        proc.wait(grace)


# ---- results file ----

def results_bytes(name, surname, cls, answers, elapsed="", mark=0):
    """The results file as the program must write it. answers maps task number to right (True) or wrong."""
    lines = [f"{name} {surname} ;Класс - {cls}",
             f"Времени потрачено - {elapsed}",
             f"Решено задач - {len(answers)}; Из них верно - {sum(answers.values())}",
             "Итоги:"]
    for n in range(1, 26):
        solved = "+" if n in answers else "-"
        correct = "+" if answers.get(n) else "-"
        lines.append(f"{n:5}{solved:>5}{correct:>5}")
    lines += ["", f"Оценка - {mark}"]
    return "".join(line + "\r\n" for line in lines).encode("cp1251")


def results_name(name, surname, cls, copy=0):
    """The file's name; copy K > 0 is the K-th further file of one identity beside the first.
    A leading "." would hide the file, so it becomes "_"."""
    stem = f"{name}_{surname}_-_{cls}"
    if stem.startswith("."):
        stem = "_" + stem[1:]
    return stem + (f".{copy}" if copy else "") + ".txt"


def describe_difference(actual, expected):
    def lines(data):
        return data.decode("cp1251", errors="replace").split("\r\n")
    a, e = lines(actual), lines(expected)
    out = [f"{len(actual)} bytes, expected {len(expected)}"]
    for i in range(max(len(a), len(e))):
        la = a[i] if i < len(a) else "<missing>"
        le = e[i] if i < len(e) else "<missing>"
        if la != le:
            out.append(f"line {i + 1}: {la!r}, expected {le!r}")
    if b"\n" in actual.replace(b"\r\n", b""):
        out.append("a line ends in LF without CR")
    return "\n  ".join(out)


ELAPSED = re.compile(r"\d+:[0-5]\d")


# ---- one X session: Xvfb, openbox and the program ----

class Session:
    def __init__(self, args, scenario, open_display=False):
        self.args = args
        self.scenario = scenario
        self.open_display = open_display
        self.procs = []
        self.problems = []
        self.root = tempfile.mkdtemp(prefix=f"geotest-e2e-{scenario}.")
        os.chmod(self.root, 0o755)  # an unprivileged run must reach its folders below
        self.display = None
        self.program_proc = None
        self.program_err = None

    # -- start and stop --

    def __enter__(self):
        try:
            self._start_x()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and self.display:
            with contextlib.suppress(Exception):
                self.screenshot(f"{self.scenario}-failure.png")
        for proc in reversed(self.procs):
            stop_process(proc)
        if kind is not None:
            self._keep_for_inspection()
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def _keep_for_inspection(self):
        keep = os.path.join(self.args.artifacts, f"{self.scenario}-failure")
        shutil.rmtree(keep, ignore_errors=True)
        with contextlib.suppress(Exception):
            shutil.copytree(self.root, keep, symlinks=True,
                            ignore=shutil.ignore_patterns(".X11-unix"))

    def spawn(self, argv, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("preexec_fn", die_with_parent)
        proc = subprocess.Popen(argv, **kw)
        self.procs.append(proc)
        return proc

    def _start_x(self):
        # Cyrillic in the keymap itself: xdotool otherwise remaps a spare key for each letter,
        # and the program can miss the first letters typed after a remap.
        try:
            proc, self.display = start_xsession(f"{SCREEN_W}x{SCREEN_H}x24", self.root, keymap="ru",
                                                open_access=self.open_display, env=self.tool_env())
        except XSessionError as e:
            raise Failure(str(e)) from None
        self.procs.append(proc)

    def tool_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "SESSION_MANAGER")}
        if self.display:
            env["DISPLAY"] = self.display
        env["LC_ALL"] = "C.UTF-8"
        return env

    def x(self, *argv, check=True):
        """Runs an X client tool on this display and returns the finished process."""
        result = subprocess.run(argv, env=self.tool_env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace').strip()}")
        return result

    # -- the program --

    def new_workdir(self, name="work"):
        path = os.path.join(self.root, name)
        os.mkdir(path)
        return path

    def start_program(self, workdir, extra_args=(), user=None, groups=(), wrapper=(), environment=None):
        """Starts the program in workdir; as `user` (member of `groups` only) if given, under
        `wrapper` (a command line that runs the program) if given, and with the variables of
        `environment` set, or left out where their value is None."""
        env = self.tool_env()
        runtime = tempfile.mkdtemp(prefix="runtime.", dir=self.root)
        home = tempfile.mkdtemp(prefix="home.", dir=self.root)
        argv = [*wrapper, self.args.program, *extra_args]
        if user is not None:
            for path in (runtime, home):
                os.chown(path, user, user)
            membership = [f"--groups={','.join(map(str, groups))}"] if groups else ["--clear-groups"]
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", *membership, *argv]
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime)
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.program_err = os.path.join(self.root, "geotest.stderr")
        with open(self.program_err, "wb") as err:
            self.program_proc = self.spawn(argv, cwd=workdir, env=env, stdout=subprocess.DEVNULL, stderr=err)
        return self.program_proc

    def wait_exit(self, what="the program to end"):
        proc = self.program_proc
        try:
            return proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"gave up waiting for {what}") from None

    def program_stderr(self):
        with open(self.program_err, "rb") as f:
            return f.read().decode(errors="replace")

    def assert_running(self, when):
        if self.program_proc.poll() is not None:
            raise Failure(f"the program ended {when} (exit code {self.program_proc.returncode})")

    # -- windows --

    def find(self, title, visible=True):
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", f"^{re.escape(title)}$"]
        out = self.x(*argv, check=False).stdout.split()
        return [int(w) for w in out]

    def wait_window(self, title, timeout=WAIT):
        def probe():
            self.assert_running(f"while waiting for the window “{title}”")
            found = self.find(title)
            return found[0] if len(found) == 1 else None
        try:
            return wait_for(f"the window “{title}”", probe, timeout=timeout)
        except Failure as e:
            raise Failure(f"{e}; {self.program_state(title)}") from None

    def program_state(self, title):
        """What a failure message needs to tell a program that hangs from one that shows
        something else: the windows it has, its state, and where its threads are (kept)."""
        pid = self.program_proc.pid
        try:
            with open(f"/proc/{pid}/status") as f:
                state = next((l.split(None, 1)[1].strip() for l in f if l.startswith("State:")), "?")
            with open(f"/proc/{pid}/wchan") as f:
                wchan = f.read().strip()
        except OSError as e:
            return f"the program's state cannot be read ({e})"
        windows = {int(w): self.x("xdotool", "getwindowname", w, check=False).stdout.decode().strip()
                   for w in self.x("xdotool", "search", "--pid", str(pid), check=False).stdout.decode().split()}
        if shutil.which("gdb"):
            trace = subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "thread apply all bt"],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            with open(os.path.join(self.root, "geotest.backtrace"), "wb") as f:
                f.write(trace.stdout)
        return (f"windows titled so: {self.find(title, visible=False)}, visible: {self.find(title)}; "
                f"the program's windows: {windows}; state {state}, waiting in {wchan}")

    def viewable(self, win):
        result = self.x("xwininfo", "-id", str(win), check=False)
        return result.returncode == 0 and b"IsViewable" in result.stdout

    def wait_gone(self, win, what):
        wait_for(f"{what} to disappear", lambda: not self.viewable(win))

    def title(self, win):
        return self.x("xdotool", "getwindowname", str(win)).stdout.decode().rstrip("\n")

    def frame(self, win):
        """The window manager's frame around a top-level window: (left, top, width, height)."""
        current = win
        while True:
            info = self.x("xwininfo", "-children", "-id", str(current)).stdout.decode()
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", info).group(1), 16)
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", info).group(1), 16)
            if parent == root:
                break
            current = parent
        info = self.x("xwininfo", "-id", str(current)).stdout.decode()

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def wait_frame(self, win, expected, what):
        last = []

        def probe():
            last[:] = [self.frame(win)]
            return last[0] == expected
        try:
            wait_for(what, probe)
        except Failure:
            raise Failure(f"{what}: frame at {last[0]}, expected {expected} (left, top, width, height)") from None

    def focused(self):
        result = self.x("xdotool", "getwindowfocus", "-f", check=False)
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def wait_focus(self, win, what):
        wait_for(f"the keyboard focus in {what}", lambda: self.focused() == win)

    def net_wm_state(self, win):
        return self.x("xprop", "-id", str(win), "_NET_WM_STATE").stdout.decode()

    # -- input --

    def click(self, win, xy):
        self.x("xdotool", "mousemove", "--window", str(win), str(xy[0]), str(xy[1]), "click", "1")

    def type(self, text):
        self.x("xdotool", "type", "--delay", "20", text)

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "20", *keys)

    def close(self, win):
        """Closes a window the way its close box does: the window manager asks the program."""
        self.x("wmctrl", "-i", "-c", hex(win))

    def screenshot(self, name):
        os.makedirs(self.args.artifacts, exist_ok=True)
        self.x("import", "-window", "root", os.path.join(self.args.artifacts, name))

    def is_error_box(self, win):
        """An error box bears the red sign of an error; a message box has no sign at all."""
        rgb = self.pixels(win)
        red = sum(1 for i in range(0, len(rgb) - 2, 3) if rgb[i] > 180 and rgb[i + 1] < 90 and rgb[i + 2] < 90)
        return red > 50

    def pixels(self, win):
        """The window's content as raw RGB bytes, once two captures in a row agree: painting is done."""
        last = [None]

        def probe():
            now = self.x("import", "-window", str(win), "-depth", "8", "rgb:-").stdout
            settled = now == last[0]
            last[0] = now
            return now if settled else None
        return wait_for("the window to be painted", probe)

    # -- soft checks: a scenario reports every wrong thing it saw, not just the first --

    def expect(self, ok, message):
        if not ok:
            self.problems.append(message)

    def finish(self):
        if self.problems:
            raise Failure("\n".join(self.problems))


# ---- what a pupil does ----

class Pupil:
    def __init__(self, session, workdir, copy=0):
        """copy: which file of its identity the run is to write, 0 for the plain name."""
        self.s = session
        self.workdir = workdir
        self.copy = copy
        self.test_window = None
        self.identity = None

    def results_file(self):
        return results_name(*self.identity, self.copy)

    def results_path(self):
        return os.path.join(self.workdir, self.results_file())

    def read_results(self):
        with open(self.results_path(), "rb") as f:
            return f.read()

    def fill_in_registration(self, name, surname, cls, screenshot=None):
        """Fills in the registration window and presses its button; returns both windows."""
        s = self.s
        reg = s.wait_window(REGISTRATION_TITLE, timeout=START_WAIT)
        strip = s.wait_window(STRIP_TITLE)
        if screenshot:
            s.pixels(reg)
            s.screenshot(screenshot)
        s.click(reg, EDIT1)
        s.wait_focus(reg, "the registration window")
        # Tab moves on only after the letters before it have arrived: the key queue is ordered.
        s.type(name)
        s.key("Tab")
        s.type(surname)
        s.key("Tab")
        s.type(cls)
        s.key("Tab", "space")
        self.identity = (name, surname, cls)
        return reg, strip

    def register(self, name, surname, cls, screenshot=None, saves=True, at=(264, 162)):
        """Fills in the registration window and starts the test. saves: the folder is writable,
        so the program keeps a copy of the results from here on. at: where the test window's
        frame stands, which registration keeps."""
        s = self.s
        reg, strip = self.fill_in_registration(name, surname, cls, screenshot)
        wait_for("the test window to take its title “Тест”", lambda: s.find(TEST_TITLE) == [strip])
        s.wait_frame(strip, (*at, 940, 520), "the test window after registration")
        s.wait_gone(reg, "the registration window")
        self.test_window = strip
        if saves:
            try:
                wait_for("the results file written at registration", lambda: os.path.exists(self.results_path()))
            except Failure as e:
                # A name typed wrong shows here: lost or mistyped letters.
                raise Failure(f"{e}; the folder holds {leftover_files(self.workdir)}") from None
        return strip

    def _focus_task_list(self):
        s = self.s
        s.click(self.test_window, COMBO_TEXT)
        s.wait_focus(self.test_window, "the test window")

    def choose_by_typing(self, task):
        """Types the task's number into the task list; its completion picks the item."""
        self._focus_task_list()
        self.s.key("Home", "shift+End")  # typing starts afresh over the highlighted text
        self.s.type(str(task))

    def choose_from_list(self, task):
        self._focus_task_list()
        self.s.key("F4", "Home", *(["Down"] * (task - 1)), "Return")

    def check_option(self, option):
        self.s.click(self.test_window, (48 + 10, OPTION_TOPS[option] + 16))

    def wait_box(self, what):
        s = self.s
        box = s.wait_window(BOX_TITLE)
        s.wait_focus(box, what)
        return box

    def confirm(self, box, what):
        self.s.key("Return")
        self.s.wait_gone(box, what)

    def boxes(self, what, message_follows=True):
        """Confirms the boxes that one action opens and returns their kinds, "error" or "message":
        a failed save's error box, then the message the action always shows (if it shows one)."""
        kinds = []
        while True:
            box = self.wait_box(f"{what}: box {len(kinds) + 1}")
            kinds.append("error" if self.s.is_error_box(box) else "message")
            if kinds[-1] == "error":
                self.s.screenshot(f"{self.s.scenario}-error-{len(kinds)}.png")
            self.confirm(box, f"{what}: box {len(kinds)}")
            if kinds[-1] == "message" or not message_follows:
                return kinds

    def answer(self, task, option, how="typing", confirm=True):
        """Chooses the task, checks the option (None: none) and presses the answer button.
        Returns the message box, still open unless confirm."""
        (self.choose_by_typing if how == "typing" else self.choose_from_list)(task)
        if option is not None:
            self.check_option(option)
        self.s.click(self.test_window, BUTTON2)
        box = self.wait_box(f"the message box after answering task {task} (was the task chosen?)")
        if confirm:
            self.confirm(box, f"the message box of task {task}")
        return box

    def press_answer_again(self):
        self.s.click(self.test_window, BUTTON2)
        box = self.wait_box("the refusal of a second answer")
        self.confirm(box, "the refusal box")

    def finish(self, screenshot=None):
        self.s.click(self.test_window, BUTTON3_OR_1)
        box = self.wait_box("the summary after the finish button")
        if screenshot:
            self.s.pixels(box)
            self.s.screenshot(screenshot)
        self.confirm(box, "the summary box")

    def exit(self):
        self.s.click(self.test_window, BUTTON3_OR_1)


def leftover_files(workdir, keep=()):
    return sorted(f for f in os.listdir(workdir) if f not in keep)


def check_results(s, pupil, answers, elapsed="", mark=0, what="the results file"):
    actual = pupil.read_results()
    expected = results_bytes(*pupil.identity, answers, elapsed, mark)
    s.expect(actual == expected, f"{what} differs: {describe_difference(actual, expected)}")


# ---- scenarios ----

IDENTITY = ("Мария", "Кузнецова", "9Б")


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


def close_before_register(args):
    with Session(args, "close_before_register") as s:
        work = s.new_workdir()
        s.start_program(work)
        s.wait_window(REGISTRATION_TITLE, timeout=START_WAIT)
        s.close(s.wait_window(STRIP_TITLE))
        code = s.wait_exit("the program to end when its caption strip is closed")
        s.expect(code == 0, f"exit code {code}, expected 0")
        s.expect(leftover_files(work) == [], f"the folder holds {leftover_files(work)}, expected nothing")
        s.finish()


def close_registration_then_strip(args):
    with Session(args, "close_registration_then_strip") as s:
        work = s.new_workdir()
        s.start_program(work)
        reg = s.wait_window(REGISTRATION_TITLE, timeout=START_WAIT)
        strip = s.wait_window(STRIP_TITLE)
        s.close(reg)
        s.wait_gone(reg, "the registration window")
        s.assert_running("when the registration window was closed")
        s.expect(s.viewable(strip), "the caption strip went away with the registration window")
        s.expect(s.find(TEST_TITLE) == [], "the test window took its registered title")
        s.close(strip)
        code = s.wait_exit("the program to end when its caption strip is closed")
        s.expect(code == 0, f"exit code {code}, expected 0")
        s.expect(leftover_files(work) == [], f"the folder holds {leftover_files(work)}, expected nothing")
        s.finish()


def enlarge_strip(args):
    """Before registration the pupil may enlarge the caption strip; the program must not undo it."""
    def resize_by_window_manager(s, strip):
        # What a drag of the frame ends in, without racing openbox's pointer grab.
        s.x("wmctrl", "-i", "-r", hex(strip), "-e", "0,-1,-1,900,500")
        return lambda: s.frame(strip)[:2] == (264, 162) and s.frame(strip)[2] >= 900 and s.frame(strip)[3] >= 500

    def double_click_caption(s, strip):
        left, top, width, _ = s.frame(strip)
        s.x("xdotool", "mousemove", str(left + width // 3), str(top + 10),
            "click", "--repeat", "2", "--delay", "80", "1")  # openbox maximises on a double click
        return lambda: ("_NET_WM_STATE_MAXIMIZED_HORZ" in s.net_wm_state(strip)
                        and "_NET_WM_STATE_MAXIMIZED_VERT" in s.net_wm_state(strip)
                        and s.frame(strip)[2] == SCREEN_W and s.frame(strip)[3] > 520)

    cases = [("resizing by the window manager", resize_by_window_manager), ("double-clicking the caption", double_click_caption)]
    with Session(args, "enlarge_strip") as s:
        for index, (case, enlarge) in enumerate(cases):
            work = s.new_workdir(f"work{index}")
            s.start_program(work)
            reg = s.wait_window(REGISTRATION_TITLE, timeout=START_WAIT)
            strip = s.wait_window(STRIP_TITLE)
            s.wait_frame(strip, (264, 162, 720, 27), "the caption strip")
            enlarged = enlarge(s, strip)
            try:
                wait_for(f"the strip to be enlarged by {case}", enlarged)
                # The program handles its events in order: once it has hidden the registration
                # window, it has also seen the new size, and any attempt to undo it has been made.
                s.close(reg)
                s.wait_gone(reg, "the registration window")
                s.expect(enlarged(), f"{case}: the program undid the enlargement")
            except Failure as e:
                s.expect(False, f"{e}: frame {s.frame(strip)}, {s.net_wm_state(strip).strip()}")
            s.assert_running(f"after {case}")
            s.close(strip)
            code = s.wait_exit()
            s.expect(code == 0, f"{case}: exit code {code}, expected 0")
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


NOBODY = 65534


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


def no_display(args):
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    cases = [
        ("the caller's environment", base),
        ("no runtime folder either", {k: v for k, v in base.items() if k != "XDG_RUNTIME_DIR"}),
        ("a plain C locale", {**base, "LC_ALL": "C"}),
    ]
    problems = []
    for case, env in cases:
        work = tempfile.mkdtemp(prefix="geotest-e2e-no_display.")
        try:
            proc = subprocess.Popen([args.program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=die_with_parent)
            try:
                _, err = proc.communicate(timeout=WAIT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.communicate()
                problems.append(f"{case}: the program did not end without a display")
                continue
            code = proc.returncode
            text = err.decode("utf-8", errors="replace")
            lines = text.splitlines()
            if code == 0:
                problems.append(f"{case}: exit code 0 without a display")
            if code < 0 or code in (134, 139):
                problems.append(f"{case}: the program crashed (exit status {code})")
            if len(lines) != 1 or not text.endswith("\n"):
                problems.append(f"{case}: {len(lines)} lines on standard error, expected one: {text!r}")
            if not re.search("[А-Яа-яЁё]", text):
                problems.append(f"{case}: the message is not in Russian: {text!r}")
            if re.search(r"plugin|xcb|offscreen|Aborted|core dumped", text, re.IGNORECASE):
                problems.append(f"{case}: the toolkit's own report leaked out: {text!r}")
            if os.listdir(work):
                problems.append(f"{case}: the program left {os.listdir(work)}")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if problems:
        raise Failure("\n".join(problems))


def arguments(args):
    """Toolkit options on the command line change nothing: no platform, no style, no mirroring."""
    with Session(args, "arguments") as s:
        looks = []
        for index, extra in enumerate([(), ("-platform", "offscreen", "-style", "windows", "-reverse", "--foo")]):
            s.x("xdotool", "mousemove", "0", "0")  # no hover highlight in either picture
            work = s.new_workdir(f"work{index}")
            s.start_program(work, extra)
            reg = s.wait_window(REGISTRATION_TITLE, timeout=START_WAIT)
            strip = s.wait_window(STRIP_TITLE)
            s.wait_frame(reg, (264, 186, 720, 506), f"the registration window with arguments {extra}")
            s.wait_focus(strip, "the caption strip")  # the same window active in both runs
            looks.append(s.pixels(reg))
            s.close(strip)
            code = s.wait_exit()
            s.expect(code == 0, f"with arguments {extra}: exit code {code}, expected 0")
            s.expect(leftover_files(work) == [], f"with arguments {extra}: the folder holds {leftover_files(work)}")
        s.expect(looks[0] == looks[1], "the registration window looks different when started with toolkit options")
        s.finish()


def geometry(args):
    with Session(args, "geometry") as s:
        work = s.new_workdir()
        s.start_program(work)
        p = Pupil(s, work)
        reg = s.wait_window(REGISTRATION_TITLE, timeout=START_WAIT)
        strip = s.wait_window(STRIP_TITLE)
        for win, expected, what in [(strip, (264, 162, 720, 27), "the caption strip"),
                                    (reg, (264, 186, 720, 506), "the registration window")]:
            try:
                s.wait_frame(win, expected, what)
            except Failure as e:
                s.expect(False, str(e))

        # Empty fields: the refusal box, centred on the screen; nothing else changes.
        s.click(reg, BUTTON4)
        box = p.wait_box("the refusal of empty fields")
        left, top, width, height = s.frame(box)
        centre = (left + width / 2, top + height / 2)
        s.expect(abs(centre[0] - SCREEN_W / 2) <= 2 and abs(centre[1] - SCREEN_H / 2) <= 2,
                 f"the message box (frame {left},{top} {width}x{height}) is centred at {centre}, "
                 f"not at the screen's centre {(SCREEN_W / 2, SCREEN_H / 2)}")
        p.confirm(box, "the refusal box")
        s.expect(s.viewable(reg), "the registration window went away after a refused registration")
        s.expect(s.frame(strip) == (264, 162, 720, 27), "a refused registration changed the caption strip")
        s.expect(leftover_files(work) == [], f"a refused registration left {leftover_files(work)}")

        p.register(*IDENTITY)  # waits for the 940 x 520 frame at 264, 162
        s.expect(s.find(REGISTRATION_TITLE) == [], "the registration window is still shown")
        s.close(p.test_window)
        s.expect(s.wait_exit() == 0, "exit code not 0")

        # The caption strip dragged away before registering: the test window grows where it was left.
        s.start_program(s.new_workdir("dragged"))
        p = Pupil(s, os.path.join(s.root, "dragged"))
        strip = s.wait_window(STRIP_TITLE, timeout=START_WAIT)
        s.wait_frame(strip, (264, 162, 720, 27), "the caption strip before the drag")
        s.x("xdotool", "windowmove", str(strip), "150", "90")
        wait_for("the caption strip to move", lambda: s.frame(strip)[:2] != (264, 162))
        left, top = s.frame(strip)[:2]
        p.register(*IDENTITY, at=(left, top))  # fails unless the frame stays at left, top
        s.close(p.test_window)
        s.expect(s.wait_exit() == 0, "after a drag: exit code not 0")
        s.finish()


SCENARIOS = {f.__name__: f for f in [full_run, close_before_register, close_registration_then_strip,
                                      enlarge_strip, register_then_close, unwritable_dir, signals, quiet, longest_identity, kill9,
                                      no_display, arguments, geometry]}
TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "wmctrl", "import", "setxkbmap", "setpriv", "strace", "mount"]


def main(scenarios=None, description=__doc__, tools=None):
    scenarios = scenarios or SCENARIOS
    tools = tools or TOOLS
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario", choices=sorted(scenarios))
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.artifacts = os.path.abspath(args.artifacts)

    # What an earlier failing run left must not be taken for this run's.
    shutil.rmtree(os.path.join(args.artifacts, f"{args.scenario}-failure"), ignore_errors=True)
    with contextlib.suppress(FileNotFoundError):
        os.remove(os.path.join(args.artifacts, f"{args.scenario}-failure.png"))

    missing = [t for t in tools if shutil.which(t) is None]
    if missing and args.scenario != "no_display":
        print(f"FAILED {args.scenario}: the test machine lacks {', '.join(missing)}; "
              "scripts/setup.sh test installs what the tests need", file=sys.stderr)
        return 1

    def overrun(signum, frame):
        raise Overrun(f"the scenario did not finish within {SCENARIO_LIMIT} s")
    signal.signal(signal.SIGALRM, overrun)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(f"stopped by signal {signum}"))
    signal.alarm(SCENARIO_LIMIT)
    try:
        scenarios[args.scenario](args)
    except (Failure, Overrun) as e:
        print(f"FAILED {args.scenario}:\n{e}", file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        signal.alarm(0)
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
