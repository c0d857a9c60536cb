"""The GSM side: vboard, through its console. Channels count from 1."""

import re
from collections import Counter

from .waiting import PATIENCE

VERDICT = re.compile(r"^(?:ok|error: .*)\n", re.MULTILINE)

# The modules take about 35 s to work off their settings.
SET_UP_TIME = 120


class VirtualBoard:
    """Starts vboard with as many channels as the board's TELPORT says."""

    def __init__(self, board):
        self.program = board.start("vboard")
        self.channels = int(self.program.wait_for_log(r"^board: ready with (\d+) channels")[1])
        self._seen = Counter()

    def command(self, *words):
        """Types a command (see its "help"), and gives what was printed before the "ok"."""
        line = " ".join(map(str, words))
        start = len(self.program.log())
        self.program.type(line)
        verdict = self.program.wait_until(lambda: VERDICT.search(self.program.log(), start), f"'{line}'")
        if verdict[0] != "ok\n":
            raise AssertionError(f"vboard refused '{line}': {verdict[0]}")
        return verdict.string[start:verdict.start()]

    def ring(self, channel, caller=""):
        self.command("ring", channel, caller)

    def answer(self, channel):
        self.command("answer", channel)

    def hang_up(self, channel, how=""):
        self.command("hangup", channel, how)

    def press(self, channel, keys):
        self.command("keys", channel, keys)

    def deliver_sms(self, channel, sender, text):
        self.command("sms", channel, sender, _escaped(text))

    def status(self, channel):
        """Such as ["SIMCOM", "registered", "set up", "talking 5550100"]."""
        return re.search(rf"^  channel {channel}: (.*)", self.command("status"), re.MULTILINE)[1].split(", ")

    def wait_until_set_up(self):
        """Until every module has been told to pass on callers' numbers and messages."""
        self.program.wait_until(lambda: self.command("status").count(", registered, set up,") == self.channels,
                                "the set-up of every module", SET_UP_TIME)

    def events(self, source):
        """All that has happened on a channel, or on the "board"."""
        return re.findall(rf"^{source}: (.*)\n", self.program.log(), re.MULTILINE)

    def expect(self, source, event, timeout=PATIENCE):
        """Waits for an event, such as "dialled 5550100" or "prompt passwd". Each is found only once."""
        event = _escaped(event)
        self._seen[source, event] += 1
        self.program.wait_until(lambda: self.events(source).count(event) >= self._seen[source, event],
                                f"'{source}: {event}'", timeout)


def _escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
