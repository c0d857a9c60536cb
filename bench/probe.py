"""A caller that does next to nothing between a request and its response."""

import itertools
import re
import socket
import time

from driver.waiting import PATIENCE

from rig import USER

OFFER = ("v=0\r\no=probe 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
         "m=audio 9000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n")

_serials = itertools.count(1)


class Probe:
    """Talks to the agent on that port of the loopback."""

    def __init__(self, port, patience=PATIENCE):
        self._patience = patience
        self._peer = f"127.0.0.1:{port}"
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.connect(("127.0.0.1", port))
        self._socket.settimeout(patience)
        self._address = "%s:%d" % self._socket.getsockname()

    def time_options(self):
        """Seconds until the 200."""
        return self._time("OPTIONS", next(_serials), 200)

    def time_invite(self):
        """Seconds until the 180. The call is then cancelled."""
        serial = next(_serials)
        seconds = self._time("INVITE", serial, 180)
        self._socket.send(self._request("CANCEL", serial))
        tag = re.search(r"^To:.*(;tag=[^;\r]+)", self._receive(serial, 487).decode(), re.MULTILINE)[1]
        self._socket.send(self._request("ACK", serial, to_tag=tag))
        return seconds

    def send_stray(self, method):
        """For a user whom nobody knows, and without a look at the response."""
        self._socket.send(self._request(method, next(_serials), user="stranger"))

    def _time(self, method, serial, status):
        request = self._request(method, serial)
        start = time.perf_counter()
        self._socket.send(request)
        self._receive(serial, status)
        return time.perf_counter() - start

    def _receive(self, serial, status):
        start, call_id = b"SIP/2.0 %d " % status, b"probe-%d@" % serial
        deadline = time.monotonic() + self._patience
        while time.monotonic() < deadline:
            response = self._socket.recv(4096)
            if response.startswith(start) and call_id in response:
                return response
        raise TimeoutError(f"no {status} from {self._peer}")

    def _request(self, method, serial, user=USER, to_tag=""):
        body = OFFER if method == "INVITE" else ""
        return "\r\n".join([
            f"{method} sip:{user}@{self._peer} SIP/2.0",
            f"Via: SIP/2.0/UDP {self._address};branch=z9hG4bK-{serial}",
            f"From: <sip:probe@{self._address}>;tag={serial}",
            f"To: <sip:{user}@{self._peer}>{to_tag}",
            f"Call-ID: probe-{serial}@127.0.0.1",
            f"CSeq: 1 {method}",
            f"Contact: <sip:probe@{self._address}>",
            "Max-Forwards: 70",
            *(["Content-Type: application/sdp"] if body else []),
            f"Content-Length: {len(body)}",
            "",
            body]).encode()
