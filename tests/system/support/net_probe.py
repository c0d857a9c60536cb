"""The agent's resolver and relay client alone, behind the commands of net_probe.cpp."""

import re


class NetProbe:
    def __init__(self, board, *agent_options):
        self.program = board.start("net_probe", *agent_options)
        self._results_taken = 0

    def ask(self, command):
        self.program.type(command)
        return self.result()

    def result(self):
        """The result of the next command that was typed."""
        def untaken():
            return re.findall(r"^= (.*)\n", self.program.log(), re.MULTILINE)[self._results_taken:]

        result = self.program.wait_until(untaken, "a result")[0]
        self._results_taken += 1
        return result
