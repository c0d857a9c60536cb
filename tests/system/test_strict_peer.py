"""zep against a SIP peer written here, which holds it to the letter of the RFCs where real peers may let it off."""

import hashlib
import itertools
import re
import socket

from support.agent import ReadyAgent
from driver.waiting import PATIENCE

AGENT = ("127.0.0.1", 5060)
REALM = "strict"
NONCE = "5d3f0a"


class Message:
    """A message as it came, with its source."""

    def __init__(self, data, source):
        self.text = data.decode(errors="replace")
        self.source = source
        head, _, self.body = self.text.partition("\r\n\r\n")
        self.start_line, *lines = head.split("\r\n")
        self.is_response = self.start_line.startswith("SIP/2.0 ")
        first, second, _ = self.start_line.split(" ", 2)
        self.status = int(second) if self.is_response else 0
        self.method, self.uri = ("", "") if self.is_response else (first, second)
        self.headers = [line.split(":", 1) for line in lines]

    def header(self, name):
        return next(iter(self.all(name)), "")

    def all(self, name):
        return [value.strip() for key, value in self.headers if key.strip().lower() == name.lower()]


class Peer:
    """A SIP socket of the test's own: the user 200, at a port of loopback."""

    def __init__(self):
        self._socket = socket.socket(type=socket.SOCK_DGRAM)
        self._socket.bind(("127.0.0.1", 0))
        self._socket.settimeout(PATIENCE)
        self.address = "127.0.0.1:%d" % self._socket.getsockname()[1]
        self._tokens = itertools.count(1)

    def close(self):
        self._socket.close()

    def receive(self, method):
        """The next request of that method; all else is passed over."""
        return self._next(lambda message: message.method == method)

    def response(self, status, method):
        """The next response with that status to a request of that method; all else is passed over."""
        return self._next(lambda message: message.status == status and
                          message.header("CSeq").endswith(f" {method}"))

    def respond(self, request, status, headers=(), body=""):
        to = request.header("To")
        if "tag=" not in to:
            to += ";tag=peer"
        lines = [f"SIP/2.0 {status} Reason", *[f"Via: {via}" for via in request.all("Via")],
                 f"From: {request.header('From')}", f"To: {to}", f"Call-ID: {request.header('Call-ID')}",
                 f"CSeq: {request.header('CSeq')}", f"Contact: <sip:200@{self.address}>", *headers]
        self._send(lines, body, request.source)

    def invite(self, user, body):
        """Calls a user of the agent, and gives what identifies the call."""
        token = next(self._tokens)
        call = {"Call-ID": f"call{token}@peer", "From": f"<sip:200@{self.address}>;tag=from{token}",
                "To": f"<sip:{user}@127.0.0.1>", "uri": f"sip:{user}@127.0.0.1:{AGENT[1]}"}
        self.request(call, "INVITE", 1, body)
        return call

    def request(self, call, method, cseq, body="", to=None):
        lines = [f"{method} {call['uri']} SIP/2.0",
                 f"Via: SIP/2.0/UDP {self.address};branch=z9hG4bK{next(self._tokens)}",
                 f"From: {call['From']}", f"To: {to or call['To']}", f"Call-ID: {call['Call-ID']}",
                 f"CSeq: {cseq} {method}", f"Contact: <sip:200@{self.address}>", "Max-Forwards: 70"]
        self._send(lines, body, AGENT)

    def _next(self, wanted):
        while True:
            message = Message(*self._socket.recvfrom(65535))
            if wanted(message):
                return message

    def _send(self, lines, body, destination):
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body.encode())}")
        self._socket.sendto(("\r\n".join(lines) + "\r\n\r\n" + body).encode(), destination)


def parameters(credentials):
    """The parameters of a Digest header, without their quotes."""
    return {name: quoted or plain
            for name, quoted, plain in re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]+))', credentials)}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def test_a_challenged_invite_is_answered_for_its_request_uri(board):
    peer = Peer()
    agent = ReadyAgent(board, peer.address, "-e", 0)
    agent.dial("300")
    invite = peer.receive("INVITE")
    peer.respond(invite, 407, [f'Proxy-Authenticate: Digest realm="{REALM}", nonce="{NONCE}", qop="auth"'])
    again = peer.receive("INVITE")
    peer.respond(again, 486)
    agent.play("bz >hu idle")
    peer.close()

    assert again.uri == f"sip:300@{peer.address};transport=udp"
    digest = parameters(again.header("Proxy-Authorization"))
    assert digest["uri"] == again.uri
    ha1 = md5(f"100:{REALM}:secret")
    ha2 = md5(f"INVITE:{again.uri}")
    assert digest["response"] == md5(f"{ha1}:{NONCE}:{digest['nc']}:{digest['cnonce']}:auth:{ha2}")


def test_an_offer_of_audio_and_video_is_answered_stream_for_stream(board):
    peer = Peer()
    agent = ReadyAgent(board, peer.address, "-e", 0)
    offer = ("v=0\r\no=peer 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
             "m=audio 40000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
             "m=video 40002 RTP/AVP 31 96\r\na=rtpmap:96 H264/90000\r\n")
    call = peer.invite("100", offer)
    agent.play("rg1 >hd CONNECTED")
    answer = peer.response(200, "INVITE")
    to = answer.header("To")
    peer.request(call, "ACK", 1, to=to)
    peer.request(call, "BYE", 2, to=to)
    peer.response(200, "BYE")
    agent.play("bz >hu idle")
    peer.close()

    streams = re.findall(r"^m=(\w+) (\d+) (\S+) (.*?)\r?$", answer.body, re.MULTILINE)
    assert [(kind, proto) for kind, _, proto, _ in streams] == [("audio", "RTP/AVP"), ("video", "RTP/AVP")]
    (_, audio_port, _, audio_formats), (_, video_port, _, video_formats) = streams
    assert int(audio_port) > 0 and audio_formats.split()[0] == "0"
    assert (video_port, video_formats) == ("0", "31 96")
