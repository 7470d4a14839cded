#!/usr/bin/env python3
"""The built geotest on the desktops schools have, one scenario each: where its windows come up
and how large their client areas are, then registration, one answer and the finish button, as
a pupil does them.

    desktops_e2e.py <scenario> --program build/geotest --artifacts build/desktops-artifacts

A window manager or compositor that cannot start on this machine makes its scenario say so and
skip (exit code 77), so that ctest reports it skipped, not passed.
"""

import contextlib
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
import e2e_driver as e2e  # noqa: E402  the pupil's steps and the results file
import geotest_wayland as gw  # noqa: E402  a Wayland session seen through the program's protocol log
from xsession import XSessionError, start_xsession  # noqa: E402

Failure = e2e.Failure
wait_for = e2e.wait_for
SKIP = 77

IDENTITY = ("Ольга", "Смирнова", "7А")
# The designed frames: the caption strip, the registration window and the test window.
STRIP = (264, 162, 720, 27)
REGISTRATION = (264, 186, 720, 506)
TEST_SIZE = (940, 520)
# The client area the test window's controls need: the right column and the row of buttons.
TEST_CLIENT_NEEDS = (897, 457)


class Skip(BaseException):  # not a failure: passes by the scenario's own handlers
    pass


def fits(rect, screen):
    left, top, width, height = rect
    return left >= 0 and top >= 0 and left + width <= screen[0] and top + height <= screen[1]


class XDesktop(e2e.Session):
    """Xvfb with a screen of the given size and one window manager on it."""

    screen = (1024, 600)
    wm_name = "openbox"

    def wm_argv(self):
        return ["openbox", "--sm-disable"]

    def _start_x(self):
        width, height = self.screen
        try:
            proc, self.display = start_xsession(f"{width}x{height}x24", self.root, keymap="ru",
                                                env=self.tool_env(), window_manager=False)
        except XSessionError as e:
            raise Failure(str(e)) from None
        self.procs.append(proc)
        self._start_wm()

    def _start_wm(self):
        log = open(os.path.join(self.root, f"{self.wm_name}.log"), "wb")
        # No accessibility bus: starting one through the session bus can keep a window manager
        # waiting for many seconds on a busy machine, and the pupil's steps need none.
        # A group of its own: a killed dbus-run-session leaves its bus daemon running.
        wm = self.spawn(self.wm_argv(), env={**self.tool_env(), "HOME": self.root, "NO_AT_BRIDGE": "1", "GTK_A11Y": "none"}, stdout=log,
                        stderr=subprocess.STDOUT, cwd=self.root, start_new_session=True)
        self.wm_group = wm.pid

        def announced():
            if wm.poll() is not None:
                raise Skip(f"{self.wm_name} ended at start-up (exit code {wm.returncode}); see its log")
            out = self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout
            return b"window id" in out
        wait_for(f"{self.wm_name} to take the display", announced, timeout=e2e.START_WAIT)

    def __exit__(self, kind, value, tb):
        result = super().__exit__(kind, value, tb)
        group = getattr(self, "wm_group", None)
        if group is not None:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(group, signal.SIGKILL)
        return result

    def client(self, win):
        """The client area of a top-level window on the screen: (left, top, width, height)."""
        info = self.x("xwininfo", "-id", str(win)).stdout.decode()

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


class Xfwm4Desktop(XDesktop):
    wm_name = "xfwm4"

    def wm_argv(self):
        # Its settings come over the session bus; without a bus it has no theme and no frames.
        return ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"]


class KWinX11Desktop(XDesktop):
    """KDE's window manager for X: it keeps a client where it asked to be and moves only the
    frame onto a small screen, and frames the caption strip taller than designed, over the
    place the registration window takes there."""

    wm_name = "kwin_x11"

    def wm_argv(self):
        return ["dbus-run-session", "--", "kwin_x11"]


def wait_place(s, win, what, expected=None, size=None):
    """Waits until the window's frame stands wholly on the screen (and at `expected`, with `size`,
    where given) and returns it; fails naming where it stood."""
    seen = [None]

    def placed():
        seen[0] = s.frame(win)
        return (fits(seen[0], s.screen) and (expected is None or seen[0][:2] == expected)
                and (size is None or seen[0][2:] == size))
    try:
        wait_for(f"{what} on the {s.screen[0]}x{s.screen[1]} screen", placed)
    except Failure:
        raise Failure(f"{what}: frame {seen[0]}, client area {s.client(win)}; expected it on the "
                      f"{s.screen[0]}x{s.screen[1]} screen" + (f" at {expected}" if expected else "")
                      + (f", {size[0]}x{size[1]}" if size else "")) from None
    return seen[0]


def register_answer_finish(s, test_at):
    """The pupil's run: registration, one right answer, the finish and its summary, the exit.
    test_at: where the test window's frame must stand."""
    work = s.new_workdir()
    s.start_program(work)
    p = e2e.Pupil(s, work)
    reg = s.wait_window(e2e.REGISTRATION_TITLE, timeout=e2e.START_WAIT)
    strip = s.wait_window(e2e.STRIP_TITLE)
    wait_place(s, strip, "the caption strip", STRIP[:2])
    reg_frame = wait_place(s, reg, "the registration window", size=REGISTRATION[2:])
    s.expect(reg_frame[0] == REGISTRATION[0], f"the registration window moved sideways to {reg_frame}, "
             f"though it fits across the screen")
    s.pixels(reg)
    s.screenshot(f"{s.scenario}-registration.png")

    p.register(*IDENTITY, at=test_at)  # waits for the 940 x 520 frame there
    client = s.client(p.test_window)
    s.expect(fits(client, s.screen), f"the test window's client area {client} is not wholly on the screen")
    s.expect(client[2] >= TEST_CLIENT_NEEDS[0] and client[3] >= TEST_CLIENT_NEEDS[1],
             f"the test window's client area {client} is smaller than its controls need {TEST_CLIENT_NEEDS}")
    answers = {1: True}
    p.answer(1, e2e.KEYS[1])
    e2e.check_results(s, p, answers, what="the results file after one answer")
    p.finish()
    s.pixels(p.test_window)
    s.screenshot(f"{s.scenario}-finished.png")
    finished = p.read_results().decode("cp1251").split("\r\n")
    elapsed = finished[1].removeprefix("Времени потрачено - ") if len(finished) > 1 else ""
    e2e.check_results(s, p, answers, elapsed, e2e.mark_for(1), what="the results file at the finish")
    p.exit()
    code = s.wait_exit("the program to end after the exit button")
    s.expect(code == 0, f"exit code {code}, expected 0")
    return client


# The test window on a 1024 x 600 screen without panels: moved up and left just enough.
NETBOOK_TEST_AT = (1024 - TEST_SIZE[0], 600 - TEST_SIZE[1])


def netbook_xfwm4(args):
    with Xfwm4Desktop(args, "netbook_xfwm4") as s:
        register_answer_finish(s, NETBOOK_TEST_AT)
        s.finish()


def netbook_kwin_x11(args):
    with KWinX11Desktop(args, "netbook_kwin_x11") as s:
        register_answer_finish(s, NETBOOK_TEST_AT)
        s.finish()


def netbook_openbox(args):
    with XDesktop(args, "netbook_openbox") as s:
        register_answer_finish(s, NETBOOK_TEST_AT)
        s.finish()


# ---- A window manager that states its frame only after the first paint ----

class LateFramer(XDesktop):
    """Xvfb with no window manager but the test, which says it states frames (_NET_SUPPORTED)
    and then frames each window late: it sets _NET_FRAME_EXTENTS once the window has been
    painted, and moves nothing. kwin under load does so; the extents then come with no other
    event, and the program must still fit its client area into the designed frame."""

    screen = (1280, 1024)
    wm_name = "the test"
    # left, right, top, bottom, as _NET_FRAME_EXTENTS orders them: the designed frame.
    EXTENTS = (4, 4, 23, 4)

    def _start_wm(self):
        self.x("xprop", "-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED", "_NET_FRAME_EXTENTS")

    def state_frame(self, win):
        self.x("xprop", "-id", str(win), "-f", "_NET_FRAME_EXTENTS", "32c", "-set", "_NET_FRAME_EXTENTS",
               ",".join(str(v) for v in self.EXTENTS))


def frames_stated_late(args):
    with LateFramer(args, "frames_stated_late") as s:
        left, right, top, bottom = s.EXTENTS
        s.start_program(s.new_workdir())
        windows = [(s.wait_window(e2e.REGISTRATION_TITLE, timeout=e2e.START_WAIT), "the registration window",
                    REGISTRATION), (s.wait_window(e2e.STRIP_TITLE), "the caption strip", STRIP)]
        for win, what, designed in windows:
            s.pixels(win)  # painted, and unframed so far: the client takes the whole designed size
            s.expect(s.client(win)[2:] == designed[2:], f"{what} before its frame: client area {s.client(win)}")
        for win, _, _ in windows:
            s.state_frame(win)
        for win, what, designed in windows:
            # No window manager moves the client: it stays where it was mapped, and only its size
            # tells whether the program took the frame in.
            needs = (designed[0], designed[1], designed[2] - left - right, max(1, designed[3] - top - bottom))
            try:
                wait_for(f"{what} to fit its frame", lambda: s.client(win) == needs)
            except Failure:
                s.expect(False, f"{what}: client area {s.client(win)} once the frame {s.EXTENTS} was stated "
                         f"after the first paint; expected {needs}")
        s.finish()


# ---- Wayland alone: a compositor nested in Xvfb, which gives it a seat that xdotool drives ----

def on_window(log):
    """Whether the log has the pointer on one of the program's windows that still exists."""
    return log.pointer is not None and log._toplevel_of_surface(log.pointer[0]) is not None


class NestedCompositor(gw.NativeSession):
    """A desktop's compositor in a window on Xvfb, the program its only client, on Wayland alone.
    The program's protocol log tells its windows and their sizes (gw.NativeSession)."""

    name = ""
    socket_name = "wayland-desk"

    # How long a pointer move may go unanswered before the point counts as off the program's
    # windows. A compositor that paints in software here tells the program of a move only with
    # its next frame, some hundreds of milliseconds later.
    pointer_quiet = 1.0
    # Whether the pointer must come into the compositor's window for each point.
    cross_in = True
    # The user the compositor runs as; None: the test's own.
    user = None

    def compositor_argv(self):
        raise NotImplementedError

    def _point_at(self, x, y):
        """As gw.NativeSession's, but the pointer comes from beside the compositor's window each
        time: a nested compositor may pass on the pointer's crossing into its window and no move
        inside it (mutter does so here)."""
        if not self.cross_in:
            quiet, gw.POINTER_QUIET = gw.POINTER_QUIET, self.pointer_quiet
            try:
                return super()._point_at(x, y)
            finally:
                gw.POINTER_QUIET = quiet
        log = self.log
        rest = (gw.SCREEN_W + gw.OUTSIDE // 2, gw.SCREEN_H + gw.OUTSIDE // 2)
        self.x("xdotool", "mousemove", *map(str, rest))
        try:
            wait_for("the pointer to leave the program's windows", lambda: not on_window(log.update()))
        except Failure:
            raise Failure(f"the pointer beside the compositor's window is still on {log.pointer}") from None
        before = log.pointer_events
        self.x("xdotool", "mousemove", str(x), str(y))
        try:
            wait_for(f"the pointer at {x}, {y}", lambda: log.update().pointer_events != before and on_window(log),
                     timeout=self.pointer_quiet)
        except Failure:
            return None  # not on a window of the program
        t = log._toplevel_of_surface(log.pointer[0])
        return (t, log.pointer[1], log.pointer[2]) if t else None

    def compositor_env(self, env):
        return env

    def _start_x(self):
        screen = f"{gw.SCREEN_W + gw.OUTSIDE}x{gw.SCREEN_H + gw.OUTSIDE}x24"
        env = {k: v for k, v in self.tool_env().items() if k != "DISPLAY"}
        try:
            proc, self.outer_display = start_xsession(screen, self.root, keymap="ru", env=env, window_manager=False,
                                                      open_access=self.user is not None)
        except XSessionError as e:
            raise Failure(str(e)) from None
        self.procs.append(proc)
        self.display = self.outer_display
        self.runtime = tempfile.mkdtemp(prefix="compositor-runtime.", dir=self.root)
        os.chmod(self.runtime, 0o700)
        home = tempfile.mkdtemp(prefix="compositor-home.", dir=self.root)
        argv = self.compositor_argv()
        if self.user is not None:
            for path in (self.runtime, home):
                os.chown(path, self.user, self.user)
            argv = ["setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups", *argv]
        env.update(DISPLAY=self.outer_display, XDG_RUNTIME_DIR=self.runtime, HOME=home)
        env = self.compositor_env(env)
        log = open(os.path.join(self.root, f"{self.name}.log"), "wb")
        # A group of its own: dbus-run-session, killed, leaves its child running, and a compositor
        # whose display is gone spins a core until someone kills it.
        self.weston = self.spawn(argv, env=env, stdout=log, stderr=subprocess.STDOUT, cwd=self.root,
                                 start_new_session=True)
        self.wayland_socket = os.path.join(self.runtime, self.socket_name)

        def socket_up():
            if self.weston.poll() is not None:
                raise Skip(f"{self.name} ended at start-up (exit code {self.weston.returncode}); see {self.name}.log")
            return gw.accepts_connections(self.wayland_socket)
        wait_for(f"{self.name} to offer its Wayland socket", socket_up, timeout=e2e.START_WAIT)
        self.x("xdotool", "mousemove", str(gw.SCREEN_W + gw.OUTSIDE // 2), str(gw.SCREEN_H + gw.OUTSIDE // 2))

    def compositor_state(self):
        return f"{self.name} is {'running' if self.weston.poll() is None else 'ended'}"

    def __exit__(self, kind, value, tb):
        weston = getattr(self, "weston", None)
        if weston is not None:
            # A term first: dbus-run-session then takes its bus daemon down with it.
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(weston.pid, signal.SIGTERM)
            with contextlib.suppress(subprocess.TimeoutExpired):
                weston.wait(timeout=e2e.WAIT)
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(weston.pid, signal.SIGKILL)
        return super().__exit__(kind, value, tb)


class Mutter(NestedCompositor):
    """GNOME's compositor; its settings and its session come over a session bus of its own."""

    name = "mutter"

    def compositor_env(self, env):
        return {**env, "MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{gw.SCREEN_W}x{gw.SCREEN_H}"}

    def compositor_argv(self):
        return ["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11",
                f"--wayland-display={self.socket_name}"]


class KWin(NestedCompositor):
    """KDE's compositor. It draws the frames itself (the program's windows ask it to), so the
    client area starts at the surface's corner."""

    name = "kwin_wayland"
    decoration = (0, 0)
    cross_in = False  # it follows the pointer inside its window, and tells of no leaving it

    def compositor_env(self, env):
        # The pupil's keyboard is Russian, as xdotool's keys on the outer display are.
        config = os.path.join(env["HOME"], ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "kxkbrc"), "w") as f:
            f.write("[Layout]\nLayoutList=ru\nUse=true\n")
        return {**env, "XKB_DEFAULT_LAYOUT": "ru"}

    def compositor_argv(self):
        return ["dbus-run-session", "--", kwin_binary(self.root), "--x11-display", self.outer_display,
                "--width", str(gw.SCREEN_W), "--height", str(gw.SCREEN_H), "--socket", self.socket_name,
                "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"]


class Cage(NestedCompositor):
    """The kiosk compositor: it maximises every window and draws no frames. It runs one
    application and ends with it; here that is a placeholder that waits, and the program joins
    as a second client, so that its exit code stays the test's to read."""

    name = "cage"
    socket_name = "wayland-0"  # cage takes the first free name in its own runtime folder
    decoration = (0, 0)
    user = 65534  # it refuses to run as root, as a kiosk session runs as its own user

    def compositor_env(self, env):
        return {**env, "WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman", "WLR_X11_OUTPUTS": "1",
                "XKB_DEFAULT_LAYOUT": "ru"}

    cross_in = False  # it follows the pointer inside its window, and tells of no leaving it

    def compositor_argv(self):
        return ["cage", "-d", "--", "sleep", "infinity"]

    def _start_x(self):
        super()._start_x()
        # Its window on the outer display opens at 1024x768 and takes any size it is given: the
        # screen of the other compositors' scenarios.
        children = []

        def window():
            children[:] = re.findall(r"^\s+(0x[0-9a-f]+) ", self.x("xwininfo", "-root", "-children").stdout.decode(), re.M)
            return len(children) == 1
        try:
            wait_for("cage's window on the outer display", window, timeout=e2e.START_WAIT)
        except Failure:
            raise Failure(f"the outer display holds {len(children)} windows, not cage's one") from None
        self.x("xdotool", "windowsize", "--sync", children[0], str(gw.SCREEN_W), str(gw.SCREEN_H))


def kwin_binary(folder):
    """kwin_wayland as installed carries a file capability (to raise its own limits); where the
    machine's bounding set lacks it, as in a container, the kernel refuses to run it at all. A copy
    without the capability runs alike."""
    installed = shutil.which("kwin_wayland")
    try:
        subprocess.run([installed, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=e2e.WAIT)
        return installed
    except PermissionError:
        pass
    copy = os.path.join(folder, "kwin_wayland")
    shutil.copyfile(installed, copy)
    os.chmod(copy, stat.S_IRWXU)
    return copy


def wayland_alone(s, size=TEST_SIZE, before_registration=None):
    """Registration, then the test window at its designed size (or `size`: a kiosk fills the
    screen): answering, finishing and exiting need its lower row of buttons, which a window
    snapped back to the strip's size hides."""
    work = s.new_workdir()
    s.start_program(work)
    pupil = gw.WaylandPupil(s, work)
    # The first window comes late on a busy machine: the toolkit, its fonts, the pictures, and a
    # protocol log written line by line.
    s.wait_window(e2e.REGISTRATION_TITLE, timeout=e2e.START_WAIT)
    if before_registration:
        before_registration(s)
    pupil.register(*IDENTITY)
    test = s.log.update().by_handle[pupil.test_window]
    try:
        wait_for("the test window at its size", lambda: s.log.update().by_handle[pupil.test_window].geometry == size)
    except Failure:
        s.expect(False, f"the test window is {test.geometry} (buffer {test.size}), expected {size}")
    answers = {1: True}
    pupil.answer(1, e2e.KEYS[1])
    e2e.check_results(s, pupil, answers, what="the results file after one answer")
    pupil.finish()
    s.screenshot(f"{s.scenario}-finished.png")
    s.expect(test.geometry == size, f"after the finish the test window is {test.geometry}, expected {size}")
    pupil.exit()
    code = s.wait_exit("the program to end after the exit button")
    s.expect(code == 0, f"exit code {code}, expected 0")


def mutter_wayland(args):
    with Mutter(args, "mutter_wayland") as s:
        wayland_alone(s)
        s.finish()


def registration_on_top(s):
    """Both first windows are maximised: the registration window must be the one in view."""
    s.wait_window(e2e.REGISTRATION_TITLE)
    s.wait_window(e2e.STRIP_TITLE)
    s.screenshot(f"{s.scenario}-registration.png")
    centre = (gw.SCREEN_W // 2, gw.SCREEN_H // 2)
    seen = [None]

    def registration_in_view():
        hit = s._point_at(*centre)
        seen[0] = hit and hit[0].title
        return seen[0] == e2e.REGISTRATION_TITLE
    try:
        wait_for("the registration window in view", registration_in_view)
    except Failure:
        raise Failure(f"at the screen's centre the pupil sees the window “{seen[0]}”, not the registration window") from None


def cage(args):
    with Cage(args, "cage") as s:
        wayland_alone(s, size=(gw.SCREEN_W, gw.SCREEN_H), before_registration=registration_on_top)
        s.finish()


def kwin_wayland(args):
    with KWin(args, "kwin_wayland") as s:
        wayland_alone(s)
        s.finish()


SCENARIOS = {f.__name__: f for f in [netbook_xfwm4, netbook_openbox, netbook_kwin_x11, frames_stated_late, mutter_wayland, kwin_wayland, cage]}
NEEDS = {"netbook_xfwm4": ["xfwm4", "dbus-run-session"], "netbook_openbox": ["openbox"],
         "netbook_kwin_x11": ["kwin_x11", "dbus-run-session"],
         "mutter_wayland": ["mutter", "dbus-run-session"], "kwin_wayland": ["kwin_wayland", "dbus-run-session"],
         "cage": ["cage"]}
TOOLS = ["Xvfb", "xdotool", "xwininfo", "xprop", "import", "setxkbmap"]


def main():
    scenario = next((a for a in sys.argv[1:] if not a.startswith("-")), None)
    missing = [t for t in NEEDS.get(scenario, []) if shutil.which(t) is None]
    if missing:
        print(f"SKIPPED {scenario}: this machine lacks {', '.join(missing)}")
        return SKIP
    try:
        return e2e.main(SCENARIOS, __doc__, TOOLS)
    except Skip as e:
        print(f"SKIPPED {scenario}: {e}")
        return SKIP


if __name__ == "__main__":
    sys.exit(main())
