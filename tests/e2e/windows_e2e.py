#!/usr/bin/env python3
"""End-to-end scenarios of the program's windows before and around registration: where they
stand, closing them, enlarging the caption strip, toolkit options on the command line, and a
start without a display. The built geotest on a virtual X display with a real window manager,
driven as in e2e_driver.py.

    windows_e2e.py <scenario> --program build/geotest --artifacts build/e2e-artifacts
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_driver import (BUTTON4, Failure, IDENTITY, Pupil, REGISTRATION_TITLE, SCREEN_H, SCREEN_W,  # noqa: E402
                        START_WAIT, STRIP_TITLE, Session, TEST_TITLE, WAIT, die_with_parent, leftover_files,
                        main, wait_for)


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


SCENARIOS = {f.__name__: f for f in [close_before_register, close_registration_then_strip, enlarge_strip, no_display, arguments, geometry]}


if __name__ == "__main__":
    sys.exit(main(SCENARIOS, __doc__))
