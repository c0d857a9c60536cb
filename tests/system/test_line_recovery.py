"""A line outlives what a peer refuses and a channel controller that starts anew. The peer is the test's own."""

import contextlib
import itertools
import re
import socket

import pytest

from support.agent import ReadyAgent
from driver.waiting import wait_for

PEER = ("127.0.0.1", 5080)


class Message:
    """One SIP message as it came or as it goes."""

    def __init__(self, start, headers, body=""):
        self.start = start
        self.headers = headers  # (name, value) in order
        self.body = body

    @classmethod
    def parse(cls, datagram):
        head, _, body = datagram.decode(errors="replace").partition("\r\n\r\n")
        start, *lines = head.split("\r\n")
        return cls(start, [tuple(part.strip() for part in line.split(":", 1)) for line in lines], body)

    def __str__(self):
        lines = [self.start, *(f"{name}: {value}" for name, value in self.headers),
                 f"Content-Length: {len(self.body.encode())}"]
        return "\r\n".join(lines) + "\r\n\r\n" + self.body

    @property
    def method(self):
        return None if self.start.startswith("SIP/2.0 ") else self.start.split()[0]

    @property
    def status(self):
        return int(self.start.split()[1]) if self.start.startswith("SIP/2.0 ") else None

    def all(self, name):
        return [value for key, value in self.headers if key.lower() == name.lower()]

    def header(self, name):
        return next(iter(self.all(name)), None)


class SipPeer:
    """A phone on a UDP socket of its own. It keeps what arrives until the test takes it, and answers nothing
    by itself."""

    def __init__(self, address=PEER):
        self.address = address
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.bind(address)
        self._socket.setblocking(False)
        self._waiting = []  # (message, source)
        self._tokens = itertools.count(1)

    def close(self):
        self._socket.close()

    def take(self, what):
        """Waits for a request of that method, or a response of that status, and takes it and its source."""
        def arrived():
            with contextlib.suppress(BlockingIOError):
                while True:
                    datagram, source = self._socket.recvfrom(65536)
                    self._waiting.append((Message.parse(datagram), source))
            return next((item for item in self._waiting if what in (item[0].method, item[0].status)), None)

        item = wait_for(arrived, f"{what} at the peer")
        self._waiting.remove(item)
        return item

    def methods(self):
        return [message.method or message.status for message, _ in self._waiting]

    def respond(self, request, source, status, body=""):
        headers = [(name, value) for name, value in request.headers
                   if name.lower() in ("via", "from", "call-id", "cseq")]
        to = request.header("To")
        if ";tag=" not in to:
            to += ";tag=peer"
        headers += [("To", to), ("Contact", f"<sip:200@{self.address[0]}:{self.address[1]}>")]
        if body:
            headers.append(("Content-Type", "application/sdp"))
        self.send(Message(f"SIP/2.0 {status} Reason", headers, body), source)

    def send(self, message, destination):
        self._socket.sendto(str(message).encode(), destination)

    def bye(self, invite, answer_to, source):
        """Ends the dialog that `invite` began and `answer_to` confirmed, as its callee."""
        target = re.search(r"<([^>]+)>", invite.header("Contact")).group(1)
        via = f"SIP/2.0/UDP {self.address[0]}:{self.address[1]};branch=z9hG4bKpeer{next(self._tokens)}"
        headers = [("Via", via), ("Max-Forwards", "70"), ("From", answer_to), ("To", invite.header("From")),
                   ("Call-ID", invite.header("Call-ID")), ("CSeq", "1 BYE")]
        self.send(Message(f"BYE {target} SIP/2.0", headers), source)


def sdp(address="127.0.0.1"):
    return (f"v=0\r\no=- 1 1 IN IP4 {address}\r\ns=-\r\nc=IN IP4 {address}\r\nt=0 0\r\n"
            "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")


@pytest.fixture
def peer(isolated):
    sip_peer = SipPeer()
    yield sip_peer
    sip_peer.close()


def test_a_refused_hold_leaves_the_call_up(board, peer):
    gateway = ReadyAgent(board, "{}:{}".format(*PEER), "-e", 0)
    gateway.dial("200")
    invite, agent = peer.take("INVITE")
    peer.respond(invite, agent, 200, sdp())
    peer.take("ACK")
    gateway.channel.expect("CONNECTED")

    gateway.channel.send(":hold")
    reinvite, agent = peer.take("INVITE")
    assert "c=IN IP4 0.0.0.0" in reinvite.body
    peer.respond(reinvite, agent, 500)
    peer.take("ACK")
    gateway.channel.expect("callstate 200,")

    peer.bye(invite, reinvite.header("To"), agent)
    peer.take(200)
    assert "BYE" not in peer.methods()
    gateway.play("bz >hu idle")
    gateway.expect_idle()


def test_mode_2_tells_a_restarted_channel_that_a_static_account_is_registered(board, peer):
    gateway = ReadyAgent(board, "{}:{}".format(*PEER), "-e", 0, "--mode", 2)
    gateway.channel.expect("SVRD0")
    gateway.channel.take_texts()
    gateway.channel.send("HWS")
    gateway.channel.expect("SVRD")
