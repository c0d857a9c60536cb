"""zep and mg, with the test in the place of the channel controller."""

import contextlib
import os
import socket

from driver.waiting import PATIENCE, wait_for


class Channel:
    """The channel controller's end of one line's link. Lines count from 0."""

    def __init__(self, board, index=0):
        self._line = str(board.path(f"/tmp/.zepui_cli{index}"))
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM | socket.SOCK_NONBLOCK)
        self._socket.bind(str(board.path(f"/tmp/.zepui{index}")))
        self._waiting = []

    def __del__(self):
        self._socket.close()

    def fileno(self):
        return self._socket.fileno()

    def send(self, text):
        self._socket.sendto(f"{text}\n".encode(), self._line)

    def texts(self):
        """What has come since the text that was expected last."""
        with contextlib.suppress(BlockingIOError):
            while True:
                self._waiting.append(self._socket.recv(65536).decode(errors="replace").removesuffix("\0"))
        return list(self._waiting)

    def take_texts(self):
        """The same, and they are then gone."""
        texts, self._waiting = self.texts(), []
        return texts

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


class ReadyAgent(Agent):
    """The user 100 at "host:port", with one line that is ready for calls. A `phone` is a Baresip."""

    def __init__(self, board, server, *arguments):
        super().__init__(board, *account(server), "--noalive", *arguments)
        self.channel.expect("SVRD")
        self.wait_for_daemon(connections=1)
        self._descriptors = self._count_descriptors()

    def wait_for_daemon(self, connections):
        self.program.wait_until(lambda: self.program.log().count("PCMU/8000\tulaw") >= connections, "its daemon")

    def play(self, script, timeout=PATIENCE):
        """Words that begin with '>' are sent to the line, and the others expected from it."""
        for word in script.split():
            if word.startswith(">"):
                self.channel.send(word[1:])
            else:
                self.channel.expect(word, timeout)

    def dial(self, number):
        self.play(f">hd dl >{number}")

    def connect(self, phone):
        self.dial(phone.user)
        phone.answer()
        self.channel.expect("CONNECTED")
        phone.expect("CALL_ESTABLISHED")

    def hang_up(self, phone):
        self.play(">hu idle")
        phone.expect("CALL_CLOSED")
        self.expect_idle()

    def expect_idle(self):
        """A media session is a descriptor too, and only an idle line gives the dial tone."""
        wait_for(lambda: self._count_descriptors() == self._descriptors, "the call's descriptors to be closed")
        self.play(">hd dl >hu idle")

    def _count_descriptors(self):
        return len(os.listdir(f"/proc/{self.program.pid}/fd"))


def provide_resolver_files(board):
    """zep does not start without them."""
    for name in ("/etc/resolv.conf", "/etc/hosts"):
        board.path(name).touch()


def account(server, user="100", password="secret"):
    """The arguments for one account at "host:port"."""
    return "-s", server, "-u", user, "-l", user, "-p", password
