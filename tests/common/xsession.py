"""A virtual X display with a window manager for Python tests: tests/common/xsession.sh, run as a
process that holds both until it is stopped."""

import ctypes
import os
import selectors
import signal
import subprocess

HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xsession.sh")

_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    """For preexec_fn: a test killed by ctest's timeout must not leave its servers behind."""
    PR_SET_PDEATHSIG = 1
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class XSessionError(Exception):
    pass


def start_xsession(screen, logs, keymap=None, open_access=False, env=None, timeout=20.0):
    """Starts Xvfb and openbox and returns (process, display) once both are up. Stopping the
    process (terminate) stops both; its logs are xvfb.log and openbox.log in `logs`."""
    argv = [HELPER, "--screen", screen, "--logs", logs]
    if keymap:
        argv += ["--keymap", keymap]
    if open_access:
        argv.append("--open")
    errors = os.path.join(logs, "xsession.stderr")
    with open(errors, "wb") as err:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                                env=env, preexec_fn=die_with_parent)
    with selectors.DefaultSelector() as selector:
        selector.register(proc.stdout, selectors.EVENT_READ)
        line = proc.stdout.readline() if selector.select(timeout) else b""
    display = line.decode().strip()
    if not display.startswith(":"):
        proc.kill()
        proc.wait()
        with open(errors, "rb") as f:
            said = f.read().decode(errors="replace").strip()
        raise XSessionError(f"no X display with a window manager: {said or 'the helper said nothing'}")
    return proc, display
