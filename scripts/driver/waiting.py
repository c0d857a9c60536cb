"""Waiting for a condition."""

import time

# Seconds. Only a failure waits this long, so it is generous enough for a busy machine.
PATIENCE = 30


def wait_for(condition, what, timeout=PATIENCE, pause=0.03):
    """Calls `condition` until it gives something true, and returns that. `what` names it in the failure."""
    __tracebackhide__ = True
    deadline = time.monotonic() + timeout
    while True:
        expired = time.monotonic() >= deadline
        if result := condition():
            return result
        if expired:
            raise AssertionError(f"waited {timeout} s in vain for {what}")
        time.sleep(pause)
