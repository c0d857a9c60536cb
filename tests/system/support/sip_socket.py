"""A SIP user written here, on a UDP socket of its own, for the cases where the test must see every byte. It
answers nothing by itself: the test sends each request and each response."""

import hashlib
import itertools
import re
import socket
import time

from driver.waiting import PATIENCE


class Message:
    """A message as it came, with its source."""

    def __init__(self, data, source=None):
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


class SipSocket:
    """The user `user` on a port of loopback, 0 for any. What arrives is kept until the test takes it, so that
    waiting for one message loses none of the others."""

    def __init__(self, user="200", port=0):
        self.user = user
        self._socket = socket.socket(type=socket.SOCK_DGRAM)
        self._socket.bind(("127.0.0.1", port))
        self.address = "127.0.0.1:%d" % self._socket.getsockname()[1]
        self._tokens = itertools.count(1)
        self._waiting = []

    def close(self):
        self._socket.close()

    def contact(self):
        return f"<sip:{self.user}@{self.address}>"

    def token(self):
        return next(self._tokens)

    def receive(self, method, timeout=PATIENCE):
        """The first request of that method that has not been taken."""
        return self._take(lambda message: message.method == method, f"a {method}", timeout)

    def response(self, status, method, timeout=PATIENCE):
        """The first response with that status, or with any when it is None, to a request of that method."""
        return self._take(lambda message: message.is_response and status in (None, message.status) and
                          message.header("CSeq").endswith(f" {method}"), f"a {status or ''} to a {method}", timeout)

    def waiting(self):
        """What has arrived so far and not been taken, in order."""
        self._socket.settimeout(0)
        try:
            while True:
                self._waiting.append(Message(*self._socket.recvfrom(65535)))
        except BlockingIOError:
            return list(self._waiting)

    def respond(self, request, status, headers=(), body=""):
        """A response that opens a dialog gives the To a tag, the one that `bye` sends from."""
        self.send([f"SIP/2.0 {status} Reason", *[f"Via: {via}" for via in request.all("Via")],
                   f"From: {request.header('From')}", f"To: {self._local(request)}",
                   f"Call-ID: {request.header('Call-ID')}", f"CSeq: {request.header('CSeq')}",
                   f"Contact: {self.contact()}", *headers], request.source, body)

    def request(self, method, uri, cseq, destination, *, call_id, from_, to, headers=(), body=""):
        self.send([f"{method} {uri} SIP/2.0", f"Via: SIP/2.0/UDP {self.address};branch=z9hG4bK{self.token()}",
                   f"From: {from_}", f"To: {to}", f"Call-ID: {call_id}", f"CSeq: {cseq} {method}",
                   f"Contact: {self.contact()}", "Max-Forwards: 70", *headers], destination, body)

    def bye(self, invite):
        """Ends, as its callee, the dialog that `invite` began and a response of `respond` confirmed. It is this
        side's first request in the dialog."""
        target = re.search(r"<([^>]+)>", invite.header("Contact"))[1]
        self.request("BYE", target, 1, invite.source, call_id=invite.header("Call-ID"),
                     from_=self._local(invite), to=invite.header("From"))

    def register(self, registrar, password):
        """At "host:port", answering its challenge."""
        host, port = registrar.split(":")
        call_id, aor = f"register{self.token()}@test", f"<sip:{self.user}@{host}>"
        from_ = f"{aor};tag=r{self.token()}"
        uri = f"sip:{host}"
        self.request("REGISTER", uri, 1, (host, int(port)), call_id=call_id, from_=from_, to=aor)
        challenge = digest_parameters(self.response(401, "REGISTER").header("WWW-Authenticate"))
        credentials = digest_answer(challenge, "REGISTER", uri, self.user, password)
        self.request("REGISTER", uri, 2, (host, int(port)), call_id=call_id, from_=from_, to=aor,
                     headers=[f"Authorization: {credentials}", "Expires: 600"])
        self.response(200, "REGISTER")

    def send(self, lines, destination, body=""):
        """A body is SDP unless the lines give its type."""
        if body and not any(line.lower().startswith("content-type:") for line in lines):
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body.encode())}")
        self._socket.sendto(("\r\n".join(lines) + "\r\n\r\n" + body).encode(), destination)

    def _take(self, wanted, what, timeout):
        __tracebackhide__ = True
        deadline = time.monotonic() + timeout
        while not (found := next((message for message in self._waiting if wanted(message)), None)):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"waited {timeout} s in vain for {what} at {self.address}")
            self._socket.settimeout(left)
            try:
                self._waiting.append(Message(*self._socket.recvfrom(65535)))
            except TimeoutError:
                pass
        self._waiting.remove(found)
        return found

    @staticmethod
    def _local(request):
        """Its To, as the answer names this side of the dialog."""
        to = request.header("To")
        return to if ";tag=" in to else to + ";tag=answer"


class Call:
    """The requests of one call that this user places: one Call-ID and From, the CSeq counted as RFC 3261 counts
    it within a dialog."""

    def __init__(self, peer, uri, destination, *, to):
        self.peer, self.uri, self.destination, self.to = peer, uri, destination, to
        self.call_id = f"call{peer.token()}@peer"
        self.from_ = f"{peer.contact()};tag=call{peer.token()}"
        self._cseq = self._invite_cseq = 0

    def send(self, method, headers=(), body=""):
        """An ACK has the number of the INVITE that it acknowledges; every other request the next one."""
        if method == "ACK":
            cseq = self._invite_cseq
        else:
            self._cseq = cseq = self._cseq + 1
            if method == "INVITE":
                self._invite_cseq = cseq
        self.peer.request(method, self.uri, cseq, self.destination, call_id=self.call_id, from_=self.from_,
                          to=self.to, headers=headers, body=body)

    def acknowledge(self, answer):
        """Confirms the dialog that a 2xx to the INVITE opened."""
        self.to = answer.header("To")
        self.send("ACK")


def sdp(address="127.0.0.1", port=4000):
    """An offer or answer of PCMU audio."""
    return (f"v=0\r\no=- 1 1 IN IP4 {address}\r\ns=-\r\nc=IN IP4 {address}\r\nt=0 0\r\n"
            f"m=audio {port} RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")


def digest_parameters(header):
    """The parameters of a Digest header, without their quotes."""
    return {name: quoted or plain for name, quoted, plain in re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]+))', header)}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def digest_response(parameters, method, uri, user, password):
    """RFC 2617, 3.2.2.1, with the nonce count and cnonce of `parameters` when it names a qop."""
    ha1 = md5(f"{user}:{parameters.get('realm', '')}:{password}")
    ha2 = md5(f"{method}:{uri}")
    if "qop" not in parameters:
        return md5(f"{ha1}:{parameters['nonce']}:{ha2}")
    return md5(f"{ha1}:{parameters['nonce']}:{parameters['nc']}:{parameters['cnonce']}:{parameters['qop']}:{ha2}")


def digest_answer(challenge, method, uri, user, password):
    """An Authorization for a challenge, with qop "auth" when it offers that."""
    answer = {"realm": challenge.get("realm", ""), "nonce": challenge["nonce"]}
    if "auth" in challenge.get("qop", "").split(","):
        answer.update(qop="auth", nc="00000001", cnonce="c0ffee")
    fields = [f'username="{user}"', f'realm="{answer["realm"]}"', f'nonce="{answer["nonce"]}"', f'uri="{uri}"',
              f'response="{digest_response(answer, method, uri, user, password)}"']
    if "qop" in answer:
        fields += ["qop=auth", "nc=00000001", 'cnonce="c0ffee"']
    if "opaque" in challenge:
        fields.append(f'opaque="{challenge["opaque"]}"')
    return "Digest " + ", ".join(fields)
