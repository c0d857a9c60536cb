"""zep and mg, with the test in the place of the channel controller."""

import contextlib
import socket

from .waiting import PATIENCE, wait_for


class Channel:
    """The channel controller's end of one line's link. Lines count from 0."""

    def __init__(self, board, index=0):
        self._line = str(board.path(f"/tmp/.zepui_cli{index}"))
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM | socket.SOCK_NONBLOCK)
        self._socket.bind(str(board.path(f"/tmp/.zepui{index}")))
        self._waiting = []

    def __del__(self):
        self._socket.close()

    def send(self, text):
        self._socket.sendto(f"{text}\n".encode(), self._line)

    def texts(self):
        """What has come since the text that was expected last."""
        with contextlib.suppress(BlockingIOError):
            while True:
                self._waiting.append(self._socket.recv(65536).decode(errors="replace").removesuffix("\0"))
        return list(self._waiting)

    def expect(self, start, timeout=PATIENCE):
        """Waits for a text that begins so, and gives it. It and all before it are then gone."""
        def arrived():
            return next((text for text in self.texts() if text.startswith(start)), None)

        text = wait_for(arrived, f"'{start}' from zep", timeout)
        del self._waiting[:self._waiting.index(text) + 1]
        return text


class Agent:
    """Starts mg, and zep with these arguments and one line for each channel."""

    def __init__(self, board, *arguments, lines=1, env=None):
        board.configure(TELPORT=lines)
        provide_resolver_files(board)
        self.channels = [Channel(board, index) for index in range(lines)]
        self.channel = self.channels[0]
        self.mg = board.start("mg")
        board.wait_for_file(f"/tmp/mg{lines - 1}")
        self.program = board.start("zep", *arguments, env=env)


def provide_resolver_files(board):
    """zep does not start without them."""
    for name in ("/etc/resolv.conf", "/etc/hosts"):
        board.path(name).touch()


def account(server, user="100", password="secret"):
    """The arguments for one account at "host:port"."""
    return "-s", server, "-u", user, "-l", user, "-p", password
