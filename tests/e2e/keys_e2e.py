#!/usr/bin/env python3
"""End-to-end scenarios of the keyboard: a key held down, whose auto-repeat the X server sends
on, must not run through the program's boxes and buttons. The built geotest on a virtual display
with a window manager, as in geotest_e2e.py.

    keys_e2e.py <scenario> --program build/geotest --artifacts build/e2e-artifacts
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_driver import BUTTON3_OR_1, Session, main  # noqa: E402
from results_e2e import registered_then_full, small_disk  # noqa: E402

# Longer than the X server's delay before the first repeat (660 ms), so that repeats come.
HOLD = 1.2
# Test sessions turn the server's auto-repeat off unless asked to keep it.
os.environ["XSESSION_AUTOREPEAT"] = "1"


def hold(s, key):
    """Holds the key down as a pupil who leans on it, then lets it go."""
    s.x("xdotool", "keydown", key)
    time.sleep(HOLD)  # the hold itself, not a wait for the program
    s.x("xdotool", "keyup", key)


def held_enter(args):
    """Enter held at the finish while the results cannot be saved: the press answers one box, its
    repeats answer nothing more, so the pupil still sees the box after it, and the program runs on."""
    cases = [
        # (name, how the hold starts, whether the box open after it is the error box)
        ("held on the error box at the finish", "error box", False),
        ("held from the finish button on", "finish button", True),
    ]
    with Session(args, "held_enter") as s:
        for index, (case, start, error_box_stays) in enumerate(cases):
            with small_disk(s, f"work{index}") as work:
                p = registered_then_full(s, work)
                if start == "error box":
                    s.click(p.test_window, BUTTON3_OR_1)
                    p.wait_box(f"{case}: the error box")
                else:
                    # From the task list, Tab passes the unchosen options by to the answer button,
                    # and then to the finish button.
                    p._focus_task_list()
                    s.key("Tab", "Tab")
                hold(s, "Return")
                box = p.wait_box(f"{case}: a box still open after the hold")
                s.pixels(box)  # painted: the keys queued before it have been taken
                s.screenshot(f"held_enter-{index}.png")
                s.assert_running(f"{case}: after the hold")
                s.expect(s.is_error_box(box) == error_box_stays,
                         f"{case}: the box open after the hold is {'not ' if error_box_stays else ''}the error box")
                if error_box_stays:
                    p.confirm(box, f"{case}: the error box")
                    box = p.wait_box(f"{case}: the summary")
                p.confirm(box, f"{case}: the summary")
                os.remove(os.path.join(work, "filler"))
                p.exit()
                code = s.wait_exit(f"{case}: the program to end")
                s.expect(code == 0, f"{case}: exit code {code}, expected 0")
        s.finish()


SCENARIOS = {f.__name__: f for f in [held_enter]}

if __name__ == "__main__":
    sys.exit(main(SCENARIOS, __doc__))
