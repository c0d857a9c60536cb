"""zep under many calls, and under a flood of requests that are not meant for it."""

import contextlib
import itertools
import select
import statistics
import threading
import time
from collections import Counter

from driver.sipp import Sipp, expect, pause, place_call, request
from driver.waiting import PATIENCE

from probe import Probe
from rig import CALLER_PORT, LINES, ZEP_PORT, Row, new_board, start_agent
from usage import cpu_seconds, descriptors, megabytes, resident_kb

CALLS = 10_000
CALLS_PER_SECOND = 50
# Seven lines are then busy when a call comes for the eighth.
TALK_MS = 140
SAMPLE_SECONDS = 0.25

STRAYS = 20_000
FLOOD_SECONDS = 20
STRAY_METHODS = ["REGISTER", "SUBSCRIBE", "NOTIFY", "PUBLISH", "OPTIONS", "INVITE"]
# What a second flood may add, as a share of what the first has taken: the heap is never filled twice alike.
REUSE_TOLERANCE = 0.05

CALL = [*place_call(), pause(TALK_MS), request("BYE", 2), expect(200)]


def measure_calls():
    with new_board() as board, _answering(agent := start_agent(board)) as answered:
        zep = agent.program
        sipp = _call(board, calls=CALLS, options=["-r", CALLS_PER_SECOND, "-l", LINES])
        start, samples = time.monotonic(), []
        while sipp.program.running and time.monotonic() < start + 2 * CALLS / CALLS_PER_SECOND:
            samples.append((resident_kb(zep), descriptors(zep)))
            time.sleep(SAMPLE_SECONDS)
        seconds = time.monotonic() - start
        failed = CALLS - _successful_calls(sipp)
        cpu_percent = 100 * cpu_seconds(zep) / seconds

    (early_kb, early_fds), (late_kb, late_fds) = (_level(samples, fifth) for fifth in (2, 5))
    return [Row(f"{CALLS:,} SIPp calls over {LINES} lines, {CALLS_PER_SECOND} a second",
                "none failed; memory and descriptors no higher in the last fifth than in the second",
                f"{failed} failed; {early_kb} then {late_kb} kB; {early_fds} then {late_fds} descriptors "
                f"({len(answered)} lines, {CALLS / seconds:.1f} a second, {cpu_percent:.1f} % CPU)",
                failed == 0 and late_kb <= early_kb and late_fds <= early_fds)]


def measure_flood():
    with new_board() as board, _answering(agent := start_agent(board)):
        zep = agent.program
        before_kb, successes = resident_kb(zep), 0
        peaks_kb = []
        for _ in range(2):
            kb = _flood(zep, STRAYS // 2)
            during = _call(board)
            peaks_kb.append(max(kb, _flood(zep, STRAYS // 2)))
            successes += _successful_calls(during)
            successes += _successful_calls(_call(board))
        taken_in = zep.log().count(" sip:stranger@127.0.0.1:5060 SIP/2.0")

    first_kb, second_kb = peaks_kb
    return [Row(f"{STRAYS:,} stray requests in {FLOOD_SECONDS} s, twice",
                "a call during the flood and one after it succeed; memory is reused by a second flood",
                f"{successes} of 4 calls; {megabytes(before_kb):.2f} MB before, {megabytes(first_kb):.2f} in the "
                f"first, {megabytes(second_kb):.2f} in the second ({taken_in:,} requests read)",
                successes == 4 and second_kb - first_kb <= REUSE_TOLERANCE * (first_kb - before_kb))]


@contextlib.contextmanager
def _answering(agent):
    """Meanwhile each channel answers at once, and hangs up after the caller. Gives the calls by channel."""
    answered, last_text, done = Counter(), {}, threading.Event()

    def react(channel, text):
        if text.startswith("rg"):
            channel.send("hd")
            answered[channel] += 1
        elif text == "bz":
            channel.send("hu")
        # A call that came a moment before any line was free is waiting, and does not ring.
        elif text.endswith("pending") and last_text.get(channel) == "idle":
            channel.send(":retrieve")
        last_text[channel] = text

    def serve():
        while not done.is_set():
            for channel in select.select(agent.channels, [], [], SAMPLE_SECONDS)[0]:
                for text in channel.take_texts():
                    react(channel, text)

    thread = threading.Thread(target=serve)
    thread.start()
    try:
        yield answered
    finally:
        done.set()
        thread.join()


def _call(board, **options):
    return Sipp(board, CALLER_PORT, CALL, remote=f"127.0.0.1:{ZEP_PORT}", **options)


def _successful_calls(sipp):
    """By its last screen, which it also prints when it has to be ended."""
    with contextlib.suppress(AssertionError):
        sipp.program.wait(PATIENCE)
    sipp.program.stop()
    counts = [line.split()[-1] for line in sipp.program.log().splitlines() if "Successful call" in line]
    return int(counts[-1]) if counts else 0


def _level(samples, fifth):
    """The highest memory, and the median of the descriptors, which come and go with each call."""
    kilobytes, fds = zip(*samples[len(samples) * (fifth - 1) // 5:len(samples) * fifth // 5])
    return max(kilobytes), statistics.median_high(fds)


def _flood(zep, count):
    """Gives the resident memory at its end."""
    probe, start = Probe(ZEP_PORT), time.monotonic()
    for sent, method in zip(range(count), itertools.cycle(STRAY_METHODS)):
        time.sleep(max(0, start + sent * FLOOD_SECONDS / STRAYS - time.monotonic()))
        probe.send_stray(method)
    return resident_kb(zep)
