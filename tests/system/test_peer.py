"""zep between a SIP phone written here, in a few lines, and the test in the place of ata."""

import os
import re
import signal
import socket
import time

from support.agent import ReadyAgent

PHONE = ("127.0.0.1", 5090)
GATEWAY = ("127.0.0.1", 5060)

# Seconds
STOP_GRACE = 2
PATIENCE = 10


class Phone:
    """Sends requests and answers that it is given as text, and waits for what zep sends."""

    def __init__(self):
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.bind(PHONE)
        self._count = 0

    def __del__(self):
        self._socket.close()

    def request(self, method, user, *headers, body="", call_id=None, to_tag="", cseq=1):
        """Outside a call, unless `to_tag` is given. Gives the Call-ID."""
        self._count += 1
        call_id = call_id or f"{self._count}@phone"
        gateway, phone = (f"{host}:{port}" for host, port in (GATEWAY, PHONE))
        self.send(f"{method} sip:{user}@{gateway} SIP/2.0", f"Via: SIP/2.0/UDP {phone};branch=z9hG4bK-{self._count}",
                  f"From: <sip:200@{phone}>;tag=phone", f"To: <sip:{user}@{gateway}>{to_tag and ';tag=' + to_tag}",
                  f"Call-ID: {call_id}", f"CSeq: {cseq} {method}", f"Contact: <sip:200@{phone}>", "Max-Forwards: 70",
                  *headers, body=body)
        return call_id

    def answer(self, request, status, reason):
        copied = [line for line in request.split("\r\n") if re.match("(Via|From|To|Call-ID|CSeq):", line)]
        self.send(f"SIP/2.0 {status} {reason}", *copied)

    def send(self, first_line, *headers, body=""):
        text = "\r\n".join([first_line, *headers, f"Content-Length: {len(body.encode())}", "", body])
        self._socket.sendto(text.encode(), GATEWAY)

    def expect(self, start, timeout=PATIENCE):
        """The next message that begins so; what comes before it is passed over."""
        deadline = time.monotonic() + timeout
        while (left := deadline - time.monotonic()) > 0:
            self._socket.settimeout(left)
            try:
                message = self._socket.recv(65536).decode(errors="replace")
            except TimeoutError:
                break
            if message.startswith(start):
                return message
        raise AssertionError(f"waited {timeout} s in vain for {start!r} from zep")


def header(message, name):
    return re.search(rf"^{name}: *(.*?)\r$", message, re.MULTILINE)[1]


def test_a_message_without_a_gsm_number_is_refused_and_not_passed_on(board):
    agent = ReadyAgent(board, f"{PHONE[0]}:{PHONE[1]}", "-e", 0)
    phone = Phone()
    phone.request("MESSAGE", "100", "Content-Type: text/plain", body="Hello")
    assert phone.expect("SIP/2.0 ").startswith("SIP/2.0 400 No GSM Number on the First Line\r\n")

    phone.request("MESSAGE", "100", "Content-Type: text/plain", body="+15550100\nHello")
    phone.expect("SIP/2.0 200 ")
    # The first text that reaches the channel.
    assert agent.channel.expect("MSG").endswith(" +15550100\nHello")


def test_a_stopped_agent_hangs_up_its_answered_call(board):
    agent = ReadyAgent(board, f"{PHONE[0]}:{PHONE[1]}", "-e", 0)
    phone = Phone()
    sdp = "v=0\r\no=phone 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n"
    call_id = phone.request("INVITE", "100", "Content-Type: application/sdp", body=sdp)
    phone.expect("SIP/2.0 180 ")
    agent.channel.expect("rg")
    agent.channel.send("hd")
    answer = phone.expect("SIP/2.0 200 ")
    tag = re.search(r";tag=([^;\s]+)", header(answer, "To"))[1]
    phone.request("ACK", "100", call_id=call_id, to_tag=tag)
    agent.channel.expect("CONNECTED")

    os.kill(agent.program.pid, signal.SIGTERM)
    bye = phone.expect("BYE ", timeout=STOP_GRACE)
    assert header(bye, "Call-ID") == call_id
    phone.answer(bye, 200, "OK")
    assert agent.program.wait(STOP_GRACE) == -signal.SIGTERM
