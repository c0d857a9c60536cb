"""Three network namespaces: a private network, the Internet, and a router that translates between them."""

import contextlib
import ctypes
import os

from driver.network import CLONE_NEWNET, isolate

PRIVATE_HOST = "192.168.0.2"
ROUTER_HOST = "203.0.113.1"
PUBLIC_HOST = "203.0.113.2"
# What the router makes of the private port 5060. It keeps the other ports.
TRANSLATED_SIP_PORT = 40000

RULES = f"""\
table ip router {{
    counter blocked {{}}
    chain forward {{
        type filter hook forward priority filter
    }}
    chain translate {{
        type nat hook postrouting priority srcnat
        oifname wan udp sport 5060 snat to {ROUTER_HOST}:{TRANSLATED_SIP_PORT}
        oifname wan masquerade
    }}
    # A stranger's datagram must not take up the port that a private host is about to need.
    chain input {{
        type filter hook input priority filter; policy drop
    }}
}}
"""


class Namespace:
    """A new one, into which the test moves. An idle process holds it."""

    def __init__(self, board):
        assert isolate()
        self.pid = board.start("sleep", "infinity").pid

    def enter(self):
        with open(f"/proc/{self.pid}/ns/net") as handle:
            if ctypes.CDLL(None, use_errno=True).setns(handle.fileno(), CLONE_NEWNET) != 0:
                raise OSError(os.strerror(ctypes.get_errno()))


class Router:
    """Leaves the test on PRIVATE_HOST, to which the Internet has no route. Needs `private_network`."""

    def __init__(self, board):
        self._board = board
        self._internet, self._router, self._private = (Namespace(board) for _ in range(3))
        self._run(self._router,
                  f"ip link add wan up type veth peer eth0 netns {self._internet.pid}",
                  f"ip link add lan up type veth peer eth0 netns {self._private.pid}",
                  f"ip address add {ROUTER_HOST}/24 dev wan",
                  "ip address add 192.168.0.1/24 dev lan",
                  f"nft -f {board.write('/etc/router.nft', RULES)}")
        with self._visit(self._router), open("/proc/sys/net/ipv4/ip_forward", "w") as switch:
            switch.write("1")
        self._run(self._internet, f"ip address add {PUBLIC_HOST}/24 dev eth0", "ip link set eth0 up")
        self._run(self._private, f"ip address add {PRIVATE_HOST}/24 dev eth0", "ip link set eth0 up",
                  "ip route add default via 192.168.0.1")

    def outside(self):
        """Programs, sockets and threads that are made within this `with` are on PUBLIC_HOST for good."""
        return self._visit(self._internet)

    def block(self, port):
        """Drops the datagrams to that port."""
        self._run(self._router, f"nft add rule ip router forward udp dport {port} counter name blocked drop")

    def unblock(self):
        self._run(self._router, "nft flush chain ip router forward")

    def blocked_count(self):
        words = self._run(self._router, "nft list counter ip router blocked").split()
        return int(words[words.index("packets") + 1])

    @contextlib.contextmanager
    def _visit(self, namespace):
        namespace.enter()
        try:
            yield
        finally:
            self._private.enter()

    def _run(self, namespace, *commands):
        with self._visit(namespace):
            return "".join(self._board.run(*command.split()).stdout for command in commands)
