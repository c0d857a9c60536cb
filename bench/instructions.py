"""What zep and baresip spend on a request, in instructions counted by callgrind, which a busy machine does not
disturb as it does a time. Both run under it at once, and their counters are cleared just before the probes, so
that the start-up is left out."""

import os
import re
import shutil
import subprocess
import time
from pathlib import Path

from probe import Probe
from rig import BARESIP_PORT, CALLER_PORT, LINES, USER, ZEP_PORT, Row, new_board

from support.agent import Agent, account
from support.baresip import Baresip

# Seconds that a program may take to start under callgrind.
STARTING = 120
WARM_UP = 5
OPTIONS = 40
RING_CYCLES = 10
# How many requests have gone before a probe of the backlog.
SHORT_BACKLOG = 200
LONG_BACKLOG = 1000
# Seconds after which an answered request no longer lingers (Timer J).
LINGER = 33


class Counted:
    """A program under callgrind, whose counters are read between two moments."""

    def __init__(self, program, output):
        self.program, self._output = program, output
        self._dumps = 0

    def zero(self):
        self._control("--zero")

    def instructions(self):
        """Since the last zero."""
        self._control("--dump")
        self._dumps += 1
        dump = Path(f"{self._output}.{self._dumps}")
        # For callgrind_annotate: where the instructions went.
        if keep := os.environ.get("BENCH_PROFILES"):
            Path(keep).mkdir(parents=True, exist_ok=True)
            shutil.copy(dump, Path(keep) / f"{self.program.name}.{self._dumps}")
        return int(re.search(r"^(?:summary|totals): (\d+)", dump.read_text(), re.MULTILINE)[1])

    def _control(self, option):
        subprocess.run(["callgrind_control", option, str(self.program.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


class CountedBoard:
    """A board that starts these programs under callgrind."""

    def __init__(self, board, programs):
        self._board, self._programs = board, programs
        self.counted = {}

    def __getattr__(self, name):
        return getattr(self._board, name)

    def start(self, program, *arguments, **options):
        if program not in self._programs:
            return self._board.start(program, *arguments, **options)
        output = self._board.path(f"/log/{program}.callgrind")
        started = self._board.start("valgrind", "--tool=callgrind", f"--callgrind-out-file={output}", program,
                                    *arguments, **{"name": program, **options})
        self.counted[program] = Counted(started, output)
        return started


def start_counted_agent(board):
    """As rig.start_agent, with the patience that callgrind needs."""
    agent = Agent(board, *account(f"127.0.0.1:{CALLER_PORT}", USER), "-e", 0, "--noalive", lines=LINES)
    for channel in agent.channels:
        channel.expect("SVRD", timeout=STARTING)
    agent.program.wait_until(lambda: agent.program.log().count("PCMU/8000\tulaw") >= LINES, "its daemon", STARTING)
    return agent


def per_request(counted, probe_once, count, listeners):
    """Instructions for one request, after a few that are not counted."""
    for _ in range(WARM_UP):
        probe_once()
    drain(listeners)
    counted.zero()
    for _ in range(count):
        probe_once()
    result = counted.instructions() / count
    drain(listeners)
    return result


def drain(listeners):
    """Neither must be held up by a listener that does not read."""
    for each in listeners:
        each()


def measure():
    with new_board() as board:
        counted_board = CountedBoard(board, {"zep", "baresip"})
        agent = start_counted_agent(counted_board)
        phone = Baresip(counted_board, USER, BARESIP_PORT, observed=False)
        zep, baresip = counted_board.counted["zep"], counted_board.counted["baresip"]
        listeners = [phone.read_control, *(channel.take_texts for channel in agent.channels)]
        zep_probe, baresip_probe = Probe(ZEP_PORT, STARTING), Probe(BARESIP_PORT, STARTING)

        counts = {}
        for name, probe_of, count in (("OPTIONS", Probe.time_options, OPTIONS),
                                      ("ring", Probe.time_invite, RING_CYCLES)):
            for program, (counted, probe) in (("zep", (zep, zep_probe)), ("baresip", (baresip, baresip_probe))):
                counts[name, program] = per_request(counted, lambda: probe_of(probe), count, listeners)

        # Requests in a row to the same agent, whose transactions linger for 32 s, up to the number that it
        # keeps. Those above are let go first, so that their ends do not fall among the counted requests.
        time.sleep(LINGER)
        backlog = {}
        sent = 0
        for behind in (SHORT_BACKLOG, LONG_BACKLOG):
            while sent < behind - WARM_UP:
                zep_probe.time_options()
                sent += 1
                if sent % 100 == 0:
                    drain(listeners)
            backlog[behind] = per_request(zep, zep_probe.time_options, OPTIONS, listeners)
            sent += WARM_UP + OPTIONS

    def compared(name, measure_name, goal):
        ours, theirs = counts[name, "zep"], counts[name, "baresip"]
        ratio = ours / theirs
        return Row(measure_name, f"at most {goal} of baresip, in instructions",
                   f"{ours / 1000:,.0f} k; baresip {theirs / 1000:,.0f} k; ratio {ratio:.2f}", ratio <= goal)

    growth = backlog[LONG_BACKLOG] / backlog[SHORT_BACKLOG]
    return [compared("OPTIONS", "OPTIONS to 200, instructions", 0.6),
            compared("ring", "ring cycle: INVITE, 100, 180, CANCEL, 200, 487, ACK, instructions", 0.5),
            Row(f"one OPTIONS after {LONG_BACKLOG:,} against after {SHORT_BACKLOG}", "at most 1.05",
                f"{backlog[LONG_BACKLOG] / 1000:,.0f} k against {backlog[SHORT_BACKLOG] / 1000:,.0f} k; "
                f"ratio {growth:.2f}", growth <= 1.05)]
