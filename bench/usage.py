"""What a running program takes, as /proc tells it."""

import os
import re
from pathlib import Path


def resident_kb(program):
    """Shared libraries included. The figure in "status" is only an estimate."""
    return _number(program, "smaps_rollup", "Rss")


def descriptors(program):
    return len(os.listdir(f"/proc/{program.pid}/fd"))


def wake_ups(program):
    return _number(program, "status", "voluntary_ctxt_switches")


def cpu_seconds(program):
    """Of its first thread, which is all that our programs have."""
    return int(Path(f"/proc/{program.pid}/schedstat").read_text().split()[0]) / 1e9


def megabytes(kb):
    return kb / 1024


def _number(program, file, name):
    return int(re.search(rf"^{name}:\s*(\d+)", Path(f"/proc/{program.pid}/{file}").read_text(), re.MULTILINE)[1])
