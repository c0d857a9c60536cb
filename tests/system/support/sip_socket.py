"""A SIP user written here, on a UDP socket of its own, for the cases where the test must see every byte."""

import hashlib
import itertools
import re
import socket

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
    """The user `user` on a port of loopback, 0 for any."""

    def __init__(self, user="200", port=0):
        self.user = user
        self._socket = socket.socket(type=socket.SOCK_DGRAM)
        self._socket.bind(("127.0.0.1", port))
        self._socket.settimeout(PATIENCE)
        self.address = "127.0.0.1:%d" % self._socket.getsockname()[1]
        self._tokens = itertools.count(1)

    def close(self):
        self._socket.close()

    def contact(self):
        return f"<sip:{self.user}@{self.address}>"

    def token(self):
        return next(self._tokens)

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
            to += ";tag=answer"
        self.send([f"SIP/2.0 {status} Reason", *[f"Via: {via}" for via in request.all("Via")],
                   f"From: {request.header('From')}", f"To: {to}", f"Call-ID: {request.header('Call-ID')}",
                   f"CSeq: {request.header('CSeq')}", f"Contact: {self.contact()}", *headers], request.source, body)

    def request(self, method, uri, cseq, destination, *, call_id, from_, to, headers=(), body=""):
        self.send([f"{method} {uri} SIP/2.0", f"Via: SIP/2.0/UDP {self.address};branch=z9hG4bK{self.token()}",
                   f"From: {from_}", f"To: {to}", f"Call-ID: {call_id}", f"CSeq: {cseq} {method}",
                   f"Contact: {self.contact()}", "Max-Forwards: 70", *headers], destination, body)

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
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body.encode())}")
        self._socket.sendto(("\r\n".join(lines) + "\r\n\r\n" + body).encode(), destination)

    def _next(self, wanted):
        while True:
            message = Message(*self._socket.recvfrom(65535))
            if wanted(message):
                return message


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
