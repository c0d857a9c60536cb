"""A process that we have started."""

import contextlib
import ctypes
import os
import re
import signal
import subprocess

from .waiting import PATIENCE, wait_for

SANITIZER_REPORT = re.compile(r"(?:ERROR|SUMMARY): \w+Sanitizer.*|\S+:\d+:\d+: runtime error: .*")
CRASHES = {-signal.SIGABRT, -signal.SIGBUS, -signal.SIGFPE, -signal.SIGILL, -signal.SIGSEGV}
COLOUR = re.compile(r"\x1b\[[0-9;]*m")
PR_SET_PDEATHSIG = 1


class Program:
    """Runs in a process group of its own, with both its outputs in one log file."""

    def __init__(self, command, log_path, **popen_options):
        self.name = log_path.stem
        self.log_path = log_path
        self._stopped = False
        with open(log_path, "ab") as log:
            self._process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=log, stderr=log, bufsize=0,
                                             start_new_session=True, preexec_fn=_end_with_parent,
                                             **popen_options)
        self.pid = self._process.pid

    @property
    def running(self):
        return self._process.poll() is None

    def log(self):
        """All that it has printed, without colours."""
        return COLOUR.sub("", self.log_path.read_bytes().decode(errors="replace"))

    def type(self, line):
        self._process.stdin.write(f"{line}\n".encode())

    def wait_until(self, condition, what, timeout=PATIENCE):
        """Like wait_for, but gives up at once when the program has ended."""
        def holds():
            was_running = self.running
            result = condition()
            if not result and not was_running:
                raise AssertionError(f"{self.name} ended with status {self._process.returncode} before {what}")
            return result

        return wait_for(holds, f"{what} ({self.name})", timeout)

    def wait_for_log(self, pattern, timeout=PATIENCE):
        """The first match of a regular expression in the log."""
        return self.wait_until(lambda: re.search(pattern, self.log(), re.MULTILINE), f"/{pattern}/", timeout)

    def wait(self, timeout=PATIENCE):
        """Its exit status, once it has ended by itself; minus the number of a signal that ended it."""
        wait_for(lambda: not self.running, f"the end of {self.name}", timeout)
        return self._process.returncode

    def stop(self, how=signal.SIGTERM):
        """Ends it and whatever it has started. Gives its exit status."""
        if not self._stopped:
            self._stopped = True
            self._process.send_signal(how)
            with contextlib.suppress(subprocess.TimeoutExpired):
                self._process.wait(timeout=10)
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.pid, signal.SIGKILL)
            self._process.stdin.close()
        return self._process.wait()

    def fault(self):
        """A sanitizer's report or a crash, in a line; None when there was neither."""
        if report := SANITIZER_REPORT.search(self.log()):
            return f"{self.name}: {report[0]}"
        if self._process.poll() in CRASHES:
            return f"{self.name} died of {signal.Signals(-self._process.returncode).name}"
        return None


def _end_with_parent():
    """Nothing outlives us, even when we are killed."""
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
