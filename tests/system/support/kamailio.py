"""Kamailio as registrar and record-routing proxy."""

import re
from collections import Counter
from pathlib import Path

from driver.network import is_bound
from driver.waiting import PATIENCE


class Kamailio:
    """Starts at once. Every user has the same password.

    `challenge` names the methods that need it: "REGISTER", and "INVITE" and "MESSAGE" from a registered user. `known_users`
    are reached without registering, as in {"200": "127.0.0.1:5080"}.
    """

    def __init__(self, board, host="127.0.0.1", port=5070, password="secret", challenge=("REGISTER",), qop=True,
                 known_users=None):
        self.address = f"{host}:{port}"
        self._board = board
        self._port = port
        switches = [f"CHALLENGE_{method}" for method in challenge] + ["WITH_QOP"] * qop
        definitions = [*switches, f'PASSWORD "{password}"', f'QOP_FLAG "{int(qop)}"']
        rewrites = [f'    if ($rU == "{user}") $ru = "sip:{user}@{address}";\n'
                    for user, address in (known_users or {}).items()]
        self._config = board.write(
            f"/etc/kamailio-{self.address}.cfg",
            "".join(f"#!define {definition}\n" for definition in definitions)
            + Path(__file__).with_suffix(".cfg").read_text()
            + f"route[KNOWN_USERS] {{\n{''.join(rewrites)}    return;\n}}\n")
        self.start()

    def start(self):
        """Also after stop(). It then knows no registration, and no earlier event."""
        self._seen = Counter()
        self.program = self._board.start("kamailio", "-DD", "-E", "-m", 16, "-f", self._config, "-l",
                                         f"udp:{self.address}", "-Y", self._board.path("/tmp"))
        self.program.wait_until(lambda: is_bound(self._port), "its socket")

    def stop(self):
        self.program.stop()

    def events(self):
        """Such as "registered 100" and "unregistered 100", or, with the method and the user in the From,
        "challenged REGISTER 100", "refused ...", "authenticated ..." and "relayed BYE 100"."""
        return re.findall(r"event: (.*)\n", self.program.log())

    def expect(self, event, timeout=PATIENCE):
        """Waits for an event. Each is found only once."""
        self._seen[event] += 1
        self.program.wait_until(lambda: self.events().count(event) >= self._seen[event], f"'{event}'", timeout)
