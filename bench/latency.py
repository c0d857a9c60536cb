"""How soon zep and baresip answer. They are asked in turn, so that what disturbs one disturbs the other."""

import statistics
import time

from probe import Probe
from rig import BARESIP_PORT, ZEP_PORT, Row, new_board, start_agent, start_baresip

ROUNDS = 1000
# Seconds in which both finish their work and go to sleep.
PAUSE = 0.0025


def measure():
    return [_compare("OPTIONS to 200, median", Probe.time_options, "no slower than baresip", 1),
            _compare("INVITE to 180, median, `mg` included", Probe.time_invite, "at most 1.5 times baresip", 1.5)]


def _compare(name, time_request, target, highest_ratio):
    with new_board() as board:
        agent, phone = start_agent(board), start_baresip(board)
        times = {Probe(ZEP_PORT): [], Probe(BARESIP_PORT): []}
        for _ in range(ROUNDS):
            for probe, seconds in times.items():
                time.sleep(PAUSE)
                # Neither must be held up by a listener that does not read.
                phone.read_control()
                for channel in agent.channels:
                    channel.take_texts()
                time.sleep(PAUSE)
                seconds.append(time_request(probe))
    zep, baresip = (1e6 * statistics.median(seconds) for seconds in times.values())
    return Row(name, target, f"{zep:.0f} us; baresip {baresip:.0f} us; ratio {zep / baresip:.2f}",
               zep <= highest_ratio * baresip)
