"""The SIP agent's end of a channel's link, for tests that run ata without zep. Channels count from 1."""

import socket

from driver.waiting import PATIENCE


class Link:
    def __init__(self, board, channel):
        self._controller = str(board.path(f"/tmp/.zepui{channel - 1}"))
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self._socket.bind(str(board.path(f"/tmp/.zepui_cli{channel - 1}")))

    def tell(self, *texts):
        for text in texts:
            self._socket.sendto(text.encode() + b"\0", self._controller)

    def expect(self, *texts, timeout=PATIENCE):
        """The next texts of the controller must be exactly these."""
        self._socket.settimeout(timeout)
        for text in texts:
            received = self._socket.recv(2048).decode()
            if received != f"{text}\n":
                raise AssertionError(f"expected {text!r} from ata, got {received!r}")
