#!/usr/bin/env python3
"""The driver of the end-to-end scenarios: the built geotest on a virtual X display with a real
window manager, driven with xdotool as a pupil would drive it. A Session is one X server with
openbox and the program (start, wait for windows, click, type, look); a Pupil is the steps a
pupil takes (register, choose a task, answer, finish). Where to click comes from the window
descriptions in resources/forms/, as the program itself places its controls. The scenario files
(geotest_e2e.py, windows_e2e.py, results_e2e.py, ...) hand their scenarios to main().

Every scenario starts its own Xvfb (a free display chosen by the server itself) and openbox,
runs the program in a fresh working directory and removes all of it again, also on failure,
so scenarios can run side by side.

    <scenario file> <scenario> --program build/geotest --artifacts build/e2e-artifacts
    <scenario file> --list      the file's scenarios, one a line (what CMake reads)
"""

import argparse
import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
from polling import poll  # noqa: E402
from results_writer import mark_for, results_bytes as _results_bytes, results_name  # noqa: E402,F401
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
    path = os.path.join(HERE, "..", "zam1", "fixtures", "TaskBank.txt")
    with open(path, encoding="utf-8") as f:
        keys = {int(m[1]): int(m[2]) for m in re.finditer(r"^task (\d+), key (\d)$", f.read(), re.MULTILINE)}
    assert sorted(keys) == list(range(1, 26)), f"{path} does not hold the 25 keys"
    return keys


KEYS = _keys()


# ---- where the controls are: the window descriptions the program is built from ----

FORMS = os.path.join(HERE, "..", "..", "resources", "forms")


def form_boxes(form_class):
    """Every component of a window description by name: (left, top, width, height) in the
    client area, as the description places it."""
    with open(os.path.join(FORMS, f"{form_class}.json"), encoding="utf-8") as f:
        form = json.load(f)
    boxes = {}

    def walk(components, left, top):
        for c in components:
            p = c.get("properties", {})
            if all(k in p for k in ("Left", "Top", "Width", "Height")):
                box = (left + p["Left"], top + p["Top"], p["Width"], p["Height"])
                boxes[c["name"]] = box
                walk(c.get("components", []), box[0], box[1])
    walk(form.get("components", []), 0, 0)
    return boxes


def centre(box):
    left, top, width, height = box
    return (left + width // 2, top + height // 2)


def text_point(box):
    """A point in an edit field's text, clear of a combo box's drop-down button on the right."""
    left, top, width, height = box
    return (left + width // 4, top + height // 2)


def indicator_point(box):
    """A radio button's indicator, at its left: a button with an empty caption takes clicks only there."""
    left, top, _, height = box
    return (left + 10, top + height // 2)


TEST_FORM = form_boxes("TForm1")
REGISTRATION_FORM = form_boxes("TForm2")

# Places in the client areas, in pixels.
EDIT1 = text_point(REGISTRATION_FORM["Edit1"])
BUTTON4 = centre(REGISTRATION_FORM["Button4"])
COMBO_TEXT = text_point(TEST_FORM["ComboBox1"])
OPTIONS = {k: indicator_point(TEST_FORM[f"RadioButton{k}"]) for k in range(1, 5)}
BUTTON2 = centre(TEST_FORM["Button2"])       # answer
BUTTON3_OR_1 = centre(TEST_FORM["Button3"])  # finish, and after it exit, in the same place


class Failure(Exception):
    pass


class Overrun(BaseException):
    """The whole scenario took too long; no wait may take it for its own failure."""


def wait_for(what, probe, timeout=WAIT, interval=0.05):
    """Polls probe until it returns something true, and returns that; fails after timeout."""
    return poll(what, probe, timeout, Failure, interval)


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
    return _results_bytes(name, surname, cls, answers, elapsed, mark)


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
        self.type_identity(name, surname, cls)
        return reg, strip

    def type_identity(self, name, surname, cls):
        """Types the three fields, from the first one, which has the focus, and presses the button."""
        s = self.s
        # Tab moves on only after the letters before it have arrived: the key queue is ordered.
        s.type(name)
        s.key("Tab")
        s.type(surname)
        s.key("Tab")
        s.type(cls)
        s.key("Tab", "space")
        self.identity = (name, surname, cls)

    def wait_first_save(self):
        """Waits for the results file that registration writes."""
        try:
            wait_for("the results file written at registration", lambda: os.path.exists(self.results_path()))
        except Failure as e:
            # A name typed wrong shows here: lost or mistyped letters.
            raise Failure(f"{e}; the folder holds {leftover_files(self.workdir)}") from None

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
            self.wait_first_save()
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
        self.s.click(self.test_window, OPTIONS[option])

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


# The pupil most scenarios register as.
IDENTITY = ("Мария", "Кузнецова", "9Б")
# The user "nobody": a pupil's account without rights of its own, as root ignores permission bits.
NOBODY = 65534

TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "wmctrl", "import", "setxkbmap", "setpriv", "strace", "mount"]


def main(scenarios, description=None, tools=None):
    """Runs the scenario named on the command line, one of `scenarios` (name to function), and
    returns the exit code; with --list alone, prints the scenarios' names instead."""
    tools = tools or TOOLS
    if sys.argv[1:] == ["--list"]:
        print("\n".join(scenarios))
        return 0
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

    return run_bounded(args.scenario, lambda: scenarios[args.scenario](args))


def run_bounded(name, run, limit=SCENARIO_LIMIT, what="the scenario"):
    """Runs `run` under an alarm of `limit` seconds and returns the exit code, saying
    "passed NAME" or "FAILED NAME" with the reason."""
    def overrun(signum, frame):
        raise Overrun(f"{what} did not finish within {limit} s")
    signal.signal(signal.SIGALRM, overrun)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(f"stopped by signal {signum}"))
    signal.alarm(limit)
    try:
        run()
    except (Failure, Overrun) as e:
        print(f"FAILED {name}:\n{e}", file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        signal.alarm(0)
    print(f"passed {name}")
    return 0

