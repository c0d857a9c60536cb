"""A board: a folder as BOARD_ROOT, its store, and the programs that run on it."""

import os
import subprocess
import tempfile
from pathlib import Path

from .program import SANITIZER_REPORT, Program
from .waiting import PATIENCE, wait_for


class Board:
    def __init__(self, programs_folder):
        # Directly under /tmp, because the path of a local socket must stay short.
        self.root = Path(tempfile.mkdtemp(prefix="board.", dir="/tmp"))
        for folder in ("dev", "etc", "log", "tmp"):
            (self.root / folder).mkdir()
        self._programs = []
        self._environment = {
            **os.environ,
            "BOARD_ROOT": str(self.root),
            "PATH": f"{programs_folder}:/usr/bin:/bin:/usr/sbin:/sbin",
            "UBSAN_OPTIONS": "print_stacktrace=1",
        }

    def path(self, name):
        """Where a file of the board, such as "/etc/hosts", is on this machine."""
        return self.root / name.lstrip("/")

    def write(self, name, text):
        """Makes a file of the board, and gives its path."""
        path = self.path(name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return path

    def start(self, program, *arguments, name=None, env=None):
        """Starts one of our programs or a peer. `name` tells its log from others; `env` adds variables."""
        log_path = self.path(f"/log/{len(self._programs) + 1}-{name or Path(program).name}.log")
        started = Program([program, *map(str, arguments)], log_path, cwd=self.root,
                          env={**self._environment, **(env or {})})
        self._programs.append(started)
        return started

    def run(self, program, *arguments, check=True):
        """Runs a short command to its end. Its outputs are text, exactly as they were written."""
        done = subprocess.run([program, *map(str, arguments)], cwd=self.root, env=self._environment,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=PATIENCE)
        done.stdout, done.stderr = (output.decode(errors="replace") for output in (done.stdout, done.stderr))
        if SANITIZER_REPORT.search(done.stderr) or (check and done.returncode != 0):
            raise AssertionError(f"{done.args} ended with status {done.returncode}:\n{done.stderr}")
        return done

    def configure(self, settings=None, **more):
        """Stores settings, given as a dictionary, as keywords or both."""
        for key, value in {**(settings or {}), **more}.items():
            self.run("syscfg", "set", key, value)

    def setting(self, key):
        """A value of the store; None when it is not set."""
        done = self.run("syscfg", "get", key, check=False)
        return done.stdout.removesuffix("\n") if done.returncode == 0 else None

    def wait_for_setting(self, key, value, timeout=PATIENCE):
        wait_for(lambda: self.setting(key) == value, f"{key}={value}", timeout)

    def wait_for_file(self, name, timeout=PATIENCE):
        wait_for(self.path(name).exists, name, timeout)

    def stop_programs(self):
        """Last first."""
        for program in reversed(self._programs):
            program.stop()
