"""Bounded waits for the tests' own helpers: poll until something is there or the time is up."""

import time


def poll(what, probe, timeout, error, interval=0.05):
    """Calls probe until it returns something true, and returns that; after timeout seconds,
    raises error("gave up waiting for <what>")."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise error(f"gave up waiting for {what}")
        time.sleep(interval)
