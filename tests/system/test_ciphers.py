"""A call between two agents under each datagram cipher, watched on the wire."""

import contextlib
import re
import socket
import struct

import pytest

from support.agent import ReadyAgent

PORTS = (5060, 5062)
START_LINE = re.compile(rb"SIP/2\.0 \d{3} |[A-Z]+ sip:\S+ SIP/2\.0\r\n")
# INVITE, 100, 180, 200, ACK, BYE and 200.
DATAGRAMS_OF_A_CALL = 7


@pytest.fixture
def wire(private_network):
    """Gives the datagrams that have passed between the two agents."""
    def datagrams():
        with contextlib.suppress(BlockingIOError):
            while packet := tap.recv(65536):
                udp = packet[4 * (packet[0] & 0x0F):]
                if set(struct.unpack_from(">HH", udp)) == set(PORTS):
                    yield udp[8:]

    with socket.socket(socket.AF_INET, socket.SOCK_RAW | socket.SOCK_NONBLOCK, socket.IPPROTO_UDP) as tap:
        yield datagrams


@pytest.mark.parametrize("cipher", ["plain", "fast", "rc4", "et263", "ecm", "vos", "avs", "n2c"])
def test_two_agents_make_a_call(make_board, wire, cipher):
    options = {"plain": [], "rc4": ["--rc4-crypt", "--rc4-key", "key"]}.get(cipher, [f"--{cipher}-crypt"])
    # Both are the user 100, since vos deciphers only what names an identity of its own.
    caller, callee = (ReadyAgent(make_board(), f"127.0.0.1:{other}", "--lport", own, "-e", 0, *options)
                      for own, other in (PORTS, reversed(PORTS)))
    caller.dial("100")
    callee.play("ci(100, rg1 >hd CONNECTED")
    caller.play("CONNECTED >hu idle")
    callee.play("bz >hu idle")
    caller.program.wait_for_log(r"^SIP/2\.0 200 .*\n(.+\n)*?CSeq: \d+ BYE")
    caller.expect_idle()
    callee.expect_idle()

    datagrams = list(wire())
    assert len(datagrams) >= DATAGRAMS_OF_A_CALL
    for datagram in datagrams:
        assert bool(START_LINE.match(datagram)) == (cipher == "plain"), datagram
        # et263 reorders only the first bytes.
        assert (b"Call-ID" in datagram) == (cipher in ("plain", "et263")), datagram
