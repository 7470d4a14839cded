#!/usr/bin/env python3
"""The built geotest in a Wayland session: Weston 10 as the compositor, once with XWayland beside
it (the usual desktop session) and once with Wayland alone. A pupil registers and answers, and
SIGTERM leaves the results file as it does on X.

Weston's headless back end offers no seat (no keyboard, no pointer), so nothing can be typed,
and XWayland ends at the first key or click sent to it without one. The scenarios headless_*
therefore check there only what needs no input: on which platform the windows come up, and a
clean end on SIGTERM. The pupil's scenarios (xwayland, native) run Weston's X11 back end inside
Xvfb, which is just as screenless and gives the compositor a real seat. xdotool drives that seat
from outside: its keys and clicks reach the program through the compositor, as a pupil's do.
With XWayland the program's windows are X windows, found with xdotool on XWayland's display. On
Wayland alone nothing outside the compositor can list windows, so the program runs with
WAYLAND_DEBUG=client and its own protocol log tells which windows it has, their titles, which
one holds the keyboard, and where the pointer lies on which window.

    geotest_wayland.py <scenario> --program build/geotest --artifacts build/wayland-artifacts
"""

import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_driver as e2e  # noqa: E402  the pupil's steps and the results file, shared with the X tests
from xsession import XSessionError, start_xsession  # noqa: E402

Failure = e2e.Failure


wait_for = e2e.wait_for
WAIT = e2e.WAIT
SCREEN_W, SCREEN_H = e2e.SCREEN_W, e2e.SCREEN_H
IDENTITY = e2e.IDENTITY

# Weston 10's window manager for X draws each frame inside a larger X window that has room for a
# shadow of this many pixels on every side; the frame the pupil sees starts that far inside.
WESTON_X_SHADOW = 32
# How long a pointer move may go unanswered before the point counts as off the program's windows.
POINTER_QUIET = 0.3
# How far XWayland's pointer may lie from the outer pointer that the compositor follows.
OUTSIDE = 64  # pixels of the outer screen beside Weston's window, for the pointer to rest on
POINTER_NUDGE_AFTER = 1.0  # seconds without the compositor following the pointer
POINTER_SLACK = 4
# Qt's own window decoration on Wayland (title bar and borders), drawn into the window's surface.
DECORATION_LEFT, DECORATION_TOP = 3, 30
# No panel, and no on-screen keyboard: Weston's own one rises over the lower part of the screen
# whenever a text field takes the keyboard, and the pointer would land on it. A pupil at a desk
# types on a real keyboard.
WESTON_INI = """[core]
idle-time=0
[shell]
background-color=0xff204060
panel-position=none
[input-method]
path=/bin/true
"""


def accepts_connections(path):
    """Whether a server listens on the Unix socket at path. The socket's file appears when the
    server binds it, a moment before it listens: a client that connects in between is refused
    and, like the toolkit, gives up at once."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
        except (FileNotFoundError, ConnectionRefusedError):
            return False
    return True


class WestonSession(e2e.Session):
    """Xvfb, and Weston on it with its X11 back end filling the screen; optionally XWayland."""

    xwayland = False

    backend = "x11"
    # Some desktop sessions ask every toolkit program for Wayland (QT_QPA_PLATFORM=wayland;xcb).
    session_asks_wayland = False

    def _start_x(self):
        env = {k: v for k, v in self.tool_env().items() if k != "DISPLAY"}
        argv = ["weston", "--use-pixman", f"--width={SCREEN_W}", f"--height={SCREEN_H}", "--socket=wayland-test"]
        if self.backend == "x11":
            # Xvfb alone, with a Russian keymap that Weston takes over: Weston's window then lies
            # alone at the screen's corner, and the compositor's coordinates are the screen's.
            try:
                proc, self.outer_display = start_xsession(f"{SCREEN_W + OUTSIDE}x{SCREEN_H + OUTSIDE}x24", self.root, keymap="ru",
                                                          env=env, window_manager=False)
            except XSessionError as e:
                raise Failure(str(e)) from None
            self.procs.append(proc)
            self.display = self.outer_display
            env["DISPLAY"] = self.outer_display
            argv.append("--backend=x11-backend.so")
        else:
            self.outer_display = None
            argv.append("--backend=headless-backend.so")

        self.runtime = tempfile.mkdtemp(prefix="weston-runtime.", dir=self.root)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.root, "weston.ini")
        with open(config, "w") as f:
            f.write(WESTON_INI)
        log = os.path.join(self.root, "weston.log")
        argv += [f"--config={config}", f"--log={log}"]
        if self.xwayland:
            argv.append("--xwayland")
        env["XDG_RUNTIME_DIR"] = self.runtime
        self.weston = self.spawn(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.root)
        self.wayland_socket = os.path.join(self.runtime, "wayland-test")

        def socket_up():
            if self.weston.poll() is not None:
                raise Failure(f"Weston ended at start-up (exit code {self.weston.returncode}); see weston.log")
            return accepts_connections(self.wayland_socket)
        wait_for("Weston to offer its Wayland socket", socket_up)
        if self.backend == "x11":
            # Weston follows the pointer only once it has crossed into its window; the pointer
            # rests beside that window until a click, so that each move to a click crosses in.
            self.x("xdotool", "mousemove", str(SCREEN_W + OUTSIDE // 2), str(SCREEN_H + OUTSIDE // 2))
        self.display = self.outer_display
        if self.xwayland:
            def xwayland_display():
                with open(log, errors="replace") as f:
                    m = re.search(r"xserver listening on display (:\d+)", f.read())
                return m and m.group(1)
            self.display = wait_for("Weston to open an X display for XWayland", xwayland_display)

    def compositor_state(self):
        """For a failure: whether Weston still answers, and where its seat's pointer is."""
        with open(f"/proc/{self.weston.pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{self.weston.pid}/wchan") as f:
            wchan = f.read()
        try:
            info = subprocess.run(["weston-info"], env={**os.environ, "WAYLAND_DISPLAY": self.wayland_socket},
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3).returncode
        except subprocess.TimeoutExpired:
            info = "no answer within 3 s"
        outer = ""
        if self.outer_display:
            r = subprocess.run(["xdotool", "getmouselocation"], env={**self.tool_env(), "DISPLAY": self.outer_display},
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=WAIT)
            outer = f", the pointer on the outer display at {r.stdout.decode().strip()}"
            # Which events Weston's window takes there, and whether a grab holds the pointer.
            with open(os.path.join(self.root, "outer-window.txt"), "wb") as f:
                window = re.search(r"window:(\d+)", outer)
                if window:
                    f.write(subprocess.run(["xwininfo", "-events", "-tree", "-id", window.group(1)],
                                           env={**self.tool_env(), "DISPLAY": self.outer_display},
                                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=WAIT).stdout)
        bt = subprocess.run(["gdb", "-p", str(self.weston.pid), "-batch", "-ex", "thread apply all bt"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30).stdout.decode(errors="replace")
        with open(os.path.join(self.root, "weston.backtrace"), "w") as f:
            f.write(bt)
        return f"Weston is in state {state} at {wchan}, weston-info: {info}{outer}"

    def program_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "SESSION_MANAGER")}
        # An absolute socket path: the program keeps a runtime folder of its own.
        env.update(WAYLAND_DISPLAY=self.wayland_socket, XDG_SESSION_TYPE="wayland", LC_ALL="C.UTF-8")
        if self.xwayland:
            env["DISPLAY"] = self.display
        if self.session_asks_wayland:
            env["QT_QPA_PLATFORM"] = "wayland;xcb"
        return env

    def start_program(self, workdir, extra_env=None):
        home = tempfile.mkdtemp(prefix="home.", dir=self.root)
        runtime = tempfile.mkdtemp(prefix="runtime.", dir=self.root)
        env = {**self.program_env(), "HOME": home, "XDG_RUNTIME_DIR": runtime, **(extra_env or {})}
        self.program_err = os.path.join(self.root, "geotest.stderr")
        with open(self.program_err, "wb") as err:
            self.program_proc = self.spawn([self.args.program], cwd=workdir, env=env,
                                           stdout=subprocess.DEVNULL, stderr=err)
        return self.program_proc

    def screenshot_for_people(self, name):
        self.screenshot(f"{self.scenario}-{name}.png")

    def screenshot(self, name):
        if not self.outer_display:
            return  # a headless compositor shows its screen to no one
        os.makedirs(self.args.artifacts, exist_ok=True)
        try:
            subprocess.run(["import", "-window", "root", os.path.join(self.args.artifacts, name)],
                           env={**os.environ, "DISPLAY": self.outer_display}, timeout=WAIT, check=False)
        except subprocess.TimeoutExpired:
            # The picture is for people; a machine too busy to take it in time fails no scenario.
            print(f"no screenshot {name}: the capture took longer than {WAIT} s", file=sys.stderr)


class XWaylandSession(WestonSession):
    """The program's windows are X windows on XWayland's display, where the X tests' tools find
    them. Keys and clicks go in from outside, through the compositor's seat: XWayland's own
    input injection bypasses the compositor, which then hands the keyboard elsewhere."""

    xwayland = True
    session_asks_wayland = True  # the program chooses X all the same

    def outer(self, *argv):
        env = {**self.tool_env(), "DISPLAY": self.outer_display}
        result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
        if result.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace').strip()}")
        return result

    def click(self, win, xy):
        info = self.x("xwininfo", "-id", str(win)).stdout.decode()
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        x, y = left + xy[0], top + xy[1]
        # Weston can miss a lone jump of the pointer while a window maps; a second, small move
        # always arrives.
        self.outer("xdotool", "mousemove", str(x + 1), str(y + 1), "mousemove", str(x), str(y))
        # The compositor hands the pointer to a window only once it shows it, a moment after
        # the program maps it; a click before lands on the background. XWayland moves its own
        # pointer when the compositor hands it over: near the point, since the compositor
        # follows the outer pointer by its moves, a pixel or two off from where it began. (Before
        # that XWayland has its pointer in the middle of the screen, on the registration window.)
        # Now and then Weston's nested back end lets a move go by without passing it on (it sits
        # idle, the outer pointer on its window, XWayland's pointer unmoved): the pointer is then
        # taken out of Weston's window and back in, as a hand on a mouse would, until the
        # compositor follows. No click is sent before the pointer is on the window, so the
        # program sees one click.
        where = {}
        moved_at = [time.monotonic()]

        def arrived():
            out = self.x("xdotool", "getmouselocation", "--shell").stdout.decode()
            where.update(line.split("=", 1) for line in out.split() if "=" in line)
            near = abs(int(where.get("X", -99)) - x) <= POINTER_SLACK and abs(int(where.get("Y", -99)) - y) <= POINTER_SLACK
            if near and where.get("WINDOW") == str(win):
                return True
            if time.monotonic() - moved_at[0] > POINTER_NUDGE_AFTER:
                self.outer("xdotool", "mousemove", str(SCREEN_W + OUTSIDE // 2), str(SCREEN_H + OUTSIDE // 2),
                           "mousemove", str(x + 1), str(y + 1), "mousemove", str(x), str(y))
                moved_at[0] = time.monotonic()
            return False
        try:
            wait_for(f"the pointer on window {win}, moved to {x}, {y}", arrived)
        except Failure as e:
            raise Failure(f"{e}: the program's display has it at {where}; {self.compositor_state()}") from None
        self.outer("xdotool", "click", "1")

    def type(self, text):
        self.outer("xdotool", "type", "--delay", "20", text)

    def key(self, *keys):
        self.outer("xdotool", "key", "--delay", "20", *keys)

    def wait_frame(self, win, expected, what):
        left, top, width, height = expected
        shadowed = (left - WESTON_X_SHADOW, top - WESTON_X_SHADOW, width, height)
        super().wait_frame(win, shadowed, what)


# ---- Wayland alone: the program's own protocol log ----

NUMBER = r"(-?\d+(?:\.\d+)?)"
REQUESTS = [
    ("surface", re.compile(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)")),
    ("toplevel", re.compile(r"-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)")),
    ("title", re.compile(r'-> xdg_toplevel@(\d+)\.set_title\("(.*)"\)$')),
    ("destroy", re.compile(r"-> xdg_toplevel@(\d+)\.destroy\(\)")),
    ("buffer", re.compile(r"-> wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@(\d+), \d+, (\d+), (\d+),")),
    ("attach", re.compile(r"-> wl_surface@(\d+)\.attach\((?:wl_buffer@(\d+)|nil),")),
    ("geometry", re.compile(r"-> xdg_surface@(\d+)\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\)")),
]
EVENTS = [
    ("key_enter", re.compile(r"\] wl_keyboard@\d+\.enter\(\d+, wl_surface@(\d+),")),
    ("key_leave", re.compile(r"\] wl_keyboard@\d+\.leave\(\d+, (?:wl_surface@(\d+)|nil)\)")),
    ("ptr_enter", re.compile(rf"\] wl_pointer@\d+\.enter\(\d+, wl_surface@(\d+), {NUMBER}, {NUMBER}\)")),
    ("ptr_motion", re.compile(rf"\] wl_pointer@\d+\.motion\(\d+, {NUMBER}, {NUMBER}\)")),
    # A surface destroyed meanwhile (a window hidden under the pointer) is named nil.
    ("ptr_leave", re.compile(r"\] wl_pointer@\d+\.leave\(\d+, (?:wl_surface@(\d+)|nil)\)")),
]


class Toplevel:
    def __init__(self, handle, surface):
        self.handle = handle
        self.surface = surface
        self.title = ""
        self.mapped = False
        self.size = None
        self.geometry = None  # the window's size as the program last told the compositor


class ProtocolLog:
    """Follows the program's WAYLAND_DEBUG output as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.xdg_surfaces = {}  # xdg_surface id -> wl_surface id
        self.toplevels = {}     # xdg_toplevel id -> Toplevel (current objects only)
        self.by_handle = {}
        self.buffers = {}       # wl_buffer id -> (width, height)
        self.keyboard = None    # wl_surface id with the keyboard
        self.pointer = None     # (wl_surface id, x, y, count of pointer events so far)
        self.pointer_events = 0
        self.handles = 0

    def update(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        for raw in lines:
            self._line(raw.decode("utf-8", errors="replace"))
        return self

    def _toplevel_of_surface(self, surface):
        return next((t for t in self.toplevels.values() if t.surface == surface), None)

    def _line(self, line):
        for kind, pattern in REQUESTS + EVENTS:
            m = pattern.search(line)
            if m:
                getattr(self, "_" + kind)(*m.groups())
                return

    def _surface(self, xdg, wl):
        self.xdg_surfaces[xdg] = wl

    def _toplevel(self, xdg, toplevel):
        self.handles += 1
        t = Toplevel(self.handles, self.xdg_surfaces.get(xdg))
        self.toplevels[toplevel] = t
        self.by_handle[t.handle] = t

    def _geometry(self, xdg, width, height):
        t = self._toplevel_of_surface(self.xdg_surfaces.get(xdg))
        if t:
            t.geometry = (int(width), int(height))

    def _title(self, toplevel, title):
        if toplevel in self.toplevels:
            self.toplevels[toplevel].title = title

    def _destroy(self, toplevel):
        t = self.toplevels.pop(toplevel, None)
        if t:
            t.mapped = False

    def _buffer(self, buffer, width, height):
        self.buffers[buffer] = (int(width), int(height))

    def _attach(self, surface, buffer):
        t = self._toplevel_of_surface(surface)
        if t:
            t.mapped = buffer is not None
            if buffer is not None:
                t.size = self.buffers.get(buffer, t.size)

    def _key_enter(self, surface):
        self.keyboard = surface

    def _key_leave(self, surface):
        if surface is None or self.keyboard == surface:
            self.keyboard = None

    def _ptr_enter(self, surface, x, y):
        self.pointer_events += 1
        self.pointer = (surface, float(x), float(y))

    def _ptr_motion(self, x, y):
        self.pointer_events += 1
        if self.pointer:
            self.pointer = (self.pointer[0], float(x), float(y))

    def _ptr_leave(self, surface):
        self.pointer_events += 1
        self.pointer = None


class NativeSession(WestonSession):
    """Wayland alone. Window handles are the log's numbering of the program's top-level windows;
    keys and clicks go to the compositor's window on the outer X display."""

    # Where the client area starts in the window's surface: after the toolkit's own decoration,
    # or at its corner where the compositor draws the frame.
    decoration = (DECORATION_LEFT, DECORATION_TOP)

    def start_program(self, workdir, extra_env=None):
        proc = super().start_program(workdir, {"WAYLAND_DEBUG": "client", **(extra_env or {})})
        self.log = ProtocolLog(self.program_err)
        self.origins = {}
        return proc

    def find(self, title, visible=True):
        self.log.update()
        return [t.handle for t in self.log.toplevels.values() if t.title == title and (t.mapped or not visible)]

    def viewable(self, win):
        t = self.log.update().by_handle.get(win)
        return bool(t and t.mapped)

    def focused(self):
        self.log.update()
        t = self.log._toplevel_of_surface(self.log.keyboard)
        return t.handle if t else None

    def title(self, win):
        return self.log.update().by_handle[win].title

    # -- where a window lies: the compositor places it, and only the pointer can tell --

    def _point_at(self, x, y):
        """Moves the pointer to a screen point and returns (toplevel, surface x, surface y) of the
        program's window under it, or None if the point is not on one."""
        log = self.log
        before = log.update().pointer_events
        self.x("xdotool", "mousemove", str(x), str(y))
        # Onto or across a window of the program, the program hears of the move within
        # milliseconds; a move over the background alone tells it nothing, so the wait is short.
        deadline = time.monotonic() + POINTER_QUIET
        while log.update().pointer_events == before:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)
        while True:  # the last of the move's events, should it come in several
            count = log.pointer_events
            time.sleep(0.05)
            if log.update().pointer_events == count:
                break
        if not log.pointer:
            return None
        t = log._toplevel_of_surface(log.pointer[0])
        return (t, log.pointer[1], log.pointer[2]) if t else None

    def origin(self, win):
        """The screen position of the window's surface, found by pointing: one point on the
        window gives its corner, the pointer's place less the place the program is told of.
        The compositor's screen picture cannot tell: it lags behind its windows. The grid is
        finer than the windows that take clicks (the registration and test windows, some 700 by
        500 pixels) and runs from the middle out, where they lie most of the time."""
        if win in self.origins:
            return self.origins[win]
        step = 100
        grid = [(x, y) for y in range(step // 2, SCREEN_H, step) for x in range(step // 2, SCREEN_W, step)]
        grid.sort(key=lambda p: (p[0] - SCREEN_W / 2) ** 2 + (p[1] - SCREEN_H / 2) ** 2)
        for x, y in grid:
            hit = self._point_at(x, y)
            if not hit:
                continue
            t, sx, sy = hit
            self.origins[t.handle] = (x - round(sx), y - round(sy))
            if t.handle == win:
                return self.origins[win]
        raise Failure(f"no window of the program under the pointer is “{self.log.by_handle[win].title}”")

    def click(self, win, xy):
        """Clicks at a point of the window's client area, as the X tests name them."""
        for attempt in range(2):
            left, top = self.origin(win)
            x, y = left + self.decoration[0] + xy[0], top + self.decoration[1] + xy[1]
            hit = self._point_at(x, y)
            if hit and hit[0].handle == win and (round(hit[1]), round(hit[2])) == (x - left, y - top):
                self.x("xdotool", "click", "1")
                return
            self.origins.pop(win, None)  # moved or covered: look again
        raise Failure(f"could not point at {xy} in the window “{self.log.by_handle[win].title}”: "
                      f"the pointer at {x}, {y} is on {self.log.pointer}, the window's corner is at {left}, {top}")


class WaylandPupil(e2e.Pupil):
    """The pupil of the X tests, without their window manager's frame sizes: here the compositor
    frames and places the windows."""

    # The pupil may also reach the answer button with the keyboard: Tab from the last option.
    answer_by_keyboard = False

    def answer(self, task, option, how="typing", confirm=True):
        if not self.answer_by_keyboard:
            return super().answer(task, option, how, confirm)
        assert option == 4, "Tab leads from the last option to the answer button"
        self.choose_by_typing(task)
        self.check_option(option)
        self.s.key("Tab", "space")
        box = self.wait_box(f"the message box after answering task {task} (was the task chosen?)")
        if confirm:
            self.confirm(box, f"the message box of task {task}")
        return box

    def register(self, name, surname, cls):
        s = self.s
        reg = s.wait_window(e2e.REGISTRATION_TITLE)
        strip = s.wait_window(e2e.STRIP_TITLE)
        s.click(reg, e2e.EDIT1)
        try:
            s.wait_focus(reg, "the registration window after a click")
        except Failure as e:
            where = s.x("xdotool", "getmouselocation", check=False).stdout.decode().strip()
            raise Failure(f"{e}; the program's display has the pointer at {where}, the focus in {s.focused()}, "
                          f"the registration window is {reg}; {s.compositor_state()}") from None
        self.type_identity(name, surname, cls)
        wait_for("the test window to take its title “Тест”", lambda: s.find(e2e.TEST_TITLE) == [strip])
        s.wait_gone(reg, "the registration window")
        self.test_window = strip
        self.wait_first_save()
        return strip


def register_answer_sigterm(s, pupil):
    """The steps both sessions share: register, answer two tasks, then SIGTERM."""
    pupil.register(*IDENTITY)
    answers = {}
    for task, option in [(1, 4), (12, 4)]:  # right, then wrong
        box = pupil.answer(task, option, confirm=False)
        answers[task] = option == e2e.KEYS[task]
        e2e.check_results(s, pupil, answers, what=f"the results file while the box of task {task} is open")
        pupil.confirm(box, f"the message box of task {task}")
    s.screenshot_for_people("answered")
    saved = os.stat(pupil.results_path()).st_ino
    s.program_proc.send_signal(signal.SIGTERM)
    code = s.wait_exit("the program to end on SIGTERM")
    s.expect(code == 0, f"exit code {code} on SIGTERM, expected 0")
    s.expect(os.stat(pupil.results_path()).st_ino != saved, "the results file was not written at the end")
    e2e.check_results(s, pupil, answers, what="the results file after SIGTERM")
    s.expect(e2e.leftover_files(pupil.workdir) == [e2e.results_name(*IDENTITY)],
             f"the folder holds {e2e.leftover_files(pupil.workdir)}")


def x_windows(s):
    """The windows are X windows on XWayland's display, found there at all only because the
    program chose X although Wayland was offered."""
    return s.wait_window(e2e.REGISTRATION_TITLE), s.wait_window(e2e.STRIP_TITLE)


def x_windows_as_designed(s):
    """X windows, and their frames start at the designed corners."""
    reg, strip = x_windows(s)
    for win, corner, what in [(strip, (264, 162), "the caption strip"), (reg, (264, 186), "the registration window")]:
        seen = []

        def placed():
            frame = s.frame(win)  # the compositor frames and places a window a moment after it maps
            seen[:] = [(frame[0] + WESTON_X_SHADOW, frame[1] + WESTON_X_SHADOW)]
            return seen[0] == corner
        try:
            wait_for(f"{what} at its designed corner", placed)
        except Failure:
            s.expect(False, f"{what}: frame at {seen[0]}, designed at {corner}")


def sigterm_before_registration(s, work):
    """As on X: the program ends cleanly and, with no pupil named yet, writes nothing."""
    s.program_proc.send_signal(signal.SIGTERM)
    code = s.wait_exit("the program to end on SIGTERM")
    s.expect(code == 0, f"exit code {code} on SIGTERM, expected 0")
    s.expect(e2e.leftover_files(work) == [], f"the folder holds {e2e.leftover_files(work)}, expected nothing")


# The test window's client area that its controls need: the right column and the row of buttons.
TEST_CLIENT_NEEDS = (897, 457)


def xwayland(args):
    """Weston's window manager for X states no frame extents: the test window's client area must
    still hold all its controls, and the pupil reaches the answer and finish buttons by mouse."""
    with XWaylandSession(args, "xwayland") as s:
        work = s.new_workdir()
        s.start_program(work)
        x_windows_as_designed(s)
        s.screenshot_for_people("startup")
        pupil = WaylandPupil(s, work)
        pupil.register(*IDENTITY)
        info = s.x("xwininfo", "-id", str(pupil.test_window)).stdout.decode()
        client = tuple(int(re.search(rf"{name}:\s+(\d+)", info).group(1)) for name in ("Width", "Height"))
        s.expect(client[0] >= TEST_CLIENT_NEEDS[0] and client[1] >= TEST_CLIENT_NEEDS[1],
                 f"the test window's client area is {client[0]}x{client[1]}, its controls need "
                 f"{TEST_CLIENT_NEEDS[0]}x{TEST_CLIENT_NEEDS[1]}")
        answers = {}
        for task, option in [(1, 4), (12, 4)]:  # right, then wrong
            pupil.answer(task, option)
            answers[task] = option == e2e.KEYS[task]
        e2e.check_results(s, pupil, answers, what="the results file after two answers")
        pupil.finish()
        s.screenshot_for_people("finished")
        lines = pupil.read_results().decode("cp1251").split("\r\n")
        elapsed = lines[1].removeprefix("Времени потрачено - ") if len(lines) > 1 else ""
        e2e.check_results(s, pupil, answers, elapsed, e2e.mark_for(sum(answers.values())),
                          what="the results file at the finish")
        pupil.exit()
        code = s.wait_exit("the program to end after the exit button")
        s.expect(code == 0, f"exit code {code} after the exit button, expected 0")
        s.finish()


def native(args):
    with NativeSession(args, "native") as s:
        work = s.new_workdir()
        s.start_program(work)
        s.wait_window(e2e.REGISTRATION_TITLE)
        s.wait_window(e2e.STRIP_TITLE)
        s.screenshot_for_people("startup")
        register_answer_sigterm(s, WaylandPupil(s, work))
        s.finish()


class HeadlessXWayland(XWaylandSession):
    backend = "headless"
    session_asks_wayland = False  # the toolkit's own default; the pupil's scenario asks for Wayland


class HeadlessNative(NativeSession):
    backend = "headless"


def headless_xwayland(args):
    """Weston's headless back end, as the desktop session offers it with XWayland: no seat, so
    nothing is typed (XWayland itself ends at the first key sent to it without one). Nor is
    placement checked here: with no seat, Weston's shell places some X windows at the screen's
    corner rather than where they ask to be; with one (the scenario xwayland) they stand as
    designed."""
    with HeadlessXWayland(args, "headless_xwayland") as s:
        work = s.new_workdir()
        s.start_program(work)
        x_windows(s)
        sigterm_before_registration(s, work)
        s.finish()


def headless_native(args):
    """Weston's headless back end with Wayland alone: the program's windows are Wayland
    windows (its protocol log names them), though nothing can type into them."""
    with HeadlessNative(args, "headless_native") as s:
        work = s.new_workdir()
        s.start_program(work)
        s.wait_window(e2e.REGISTRATION_TITLE)
        s.wait_window(e2e.STRIP_TITLE)
        sigterm_before_registration(s, work)
        s.finish()


SCENARIOS = {f.__name__: f for f in [xwayland, native, headless_xwayland, headless_native]}
TOOLS = ["Xvfb", "Xwayland", "weston", "xdotool", "xwininfo", "import", "setxkbmap"]


if __name__ == "__main__":
    sys.exit(e2e.main(SCENARIOS, __doc__, TOOLS))
