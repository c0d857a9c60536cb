"""Calls of zep and mg with real peers: SIPp for the signalling, baresip for voice and keys."""

import signal

import pytest

from support.agent import ReadyAgent
from support.baresip import Baresip
from support.kamailio import Kamailio
from driver.sipp import Sipp, ack_failure, answer, cancel, confirm, expect, expect_invite, invite, request, sdp
from driver.waiting import PATIENCE

AGENT = "127.0.0.1:5060"
PEER_PORT = 5080
PEER = f"127.0.0.1:{PEER_PORT}"
# Seconds; the least that the agent can be told.
LONGEST_RINGING = 32


class Gateway(ReadyAgent):
    """Without a server, it talks straight to the peer."""

    def __init__(self, board, *arguments, server=None):
        super().__init__(board, server or PEER, *([] if server else ["-e", 0]), *arguments)
        self.address = server or AGENT


@pytest.fixture(params=["direct", "proxied"])
def proxy(request, board):
    """Kamailio, which challenges the gateway's INVITEs; or None."""
    if request.param == "proxied":
        return Kamailio(board, challenge=("REGISTER", "INVITE"), known_users={"200": PEER})
    return None


ENDED_BY_GATEWAY = [expect("BYE"), confirm()]
CANCELLED = [answer(180), expect("CANCEL"), confirm(), answer(487), expect("ACK")]

# What SIPp does after the INVITE, and what the channel says and hears meanwhile.
OUTGOING = {
    "answered": ([answer(180), answer(200, sdp()), expect("ACK"), *ENDED_BY_GATEWAY], "CONNECTED >hu idle"),
    "busy": ([answer(486), expect("ACK")], "bz >hu idle"),
    "cancelled": (CANCELLED, "wt >hu idle"),
    "unanswered": (CANCELLED, "wt bz >hu idle"),
    "early_media": ([answer(183, sdp()), answer(200, sdp()), expect("ACK"), *ENDED_BY_GATEWAY],
                    "display ss ss CONNECTED >hu idle"),
}


@pytest.mark.parametrize("case", OUTGOING)
def test_sipp_as_callee(board, proxy, case):
    steps, script = OUTGOING[case]
    if case == "unanswered":
        board.configure(CALLEE_UNANSWER_EXP=16)
    sipp = Sipp(board, PEER_PORT, [expect_invite(), *steps])
    gateway = Gateway(board, server=proxy and proxy.address)
    gateway.dial("200")
    gateway.play(script, LONGEST_RINGING + PATIENCE)
    sipp.finish()
    gateway.expect_idle()
    if proxy:
        proxy.expect("challenged INVITE 100")
        proxy.expect("authenticated INVITE 100")


def ringing(status=180, body=sdp()):
    return [invite(body=body), expect(100, optional=True), expect(status)]


def reinvite(cseq, address):
    return [request("INVITE", cseq, sdp(address, cseq)), expect(100, optional=True), expect(200), request("ACK", cseq)]


def answered(ack_body=""):
    return [expect(200), request("ACK", 1, ack_body)]


ENDED_BY_PEER = [request("BYE", 9), expect(200)]

INCOMING = {
    "answered": ([*ringing(), *answered(), *ENDED_BY_PEER], "ci(200,Bob) rg1 >hd CONNECTED bz >hu idle"),
    "busy": ([*ringing(), expect(486), ack_failure()], "rg1 >hu idle"),
    "cancelled": ([*ringing(), cancel(), expect(200), expect(487), ack_failure()], "rg1 idle"),
    "unanswered": ([*ringing(), expect(408), ack_failure()], "rg1 idle"),
    "early_media": ([*ringing(183), *answered(), *ENDED_BY_PEER], "rg1 >hd CONNECTED bz >hu idle"),
    "without_sdp": ([*ringing(body=""), *answered(sdp()), *ENDED_BY_PEER], "rg1 >hd CONNECTED bz >hu idle"),
    "held": ([*ringing(), *answered(), *reinvite(2, "0.0.0.0"), *reinvite(3, "127.0.0.1"), *ENDED_BY_PEER],
             "rg1 >hd CONNECTED held retrieved bz >hu idle"),
}


@pytest.mark.parametrize("case", INCOMING)
def test_sipp_as_caller(board, proxy, case):
    steps, script = INCOMING[case]
    if case == "unanswered":
        board.configure(UNANSWER_EXP=LONGEST_RINGING)
    gateway = Gateway(board, *["--early-media"] * (case == "early_media"), server=proxy and proxy.address)
    sipp = Sipp(board, PEER_PORT, steps, remote=gateway.address)
    gateway.play(script, LONGEST_RINGING + PATIENCE)
    sipp.finish()
    gateway.expect_idle()


@pytest.mark.parametrize("codec", ["PCMU", "PCMA"])
def test_baresip_hears_its_echo_in_both_directions(board, codec):
    phone = Baresip(board, "200", PEER_PORT, codec=codec)
    gateway = Gateway(board)
    gateway.connect(phone)
    phone.wait_to_hear(phone.tone)
    gateway.hang_up(phone)

    phone.dial(f"100@{AGENT}")
    gateway.play("rg1 >hd CONNECTED")
    phone.wait_to_hear(phone.tone)
    gateway.hang_up(phone)


@pytest.mark.parametrize("method", [1, 2], ids=["rfc2833", "info"])
def test_baresip_gets_a_key(board, method):
    phone = Baresip(board, "200", PEER_PORT)
    gateway = Gateway(board, "--obddtmf", method)
    gateway.connect(phone)
    gateway.channel.send("7")
    phone.expect("CALL_DTMF_START", param="7")
    assert ("Signal=7" in phone.program.log()) == (method == 2)
    gateway.hang_up(phone)


def test_a_call_has_voice_again_after_mg_was_killed(board):
    phone = Baresip(board, "200", PEER_PORT)
    gateway = Gateway(board, "--obddtmf", 1)
    gateway.connect(phone)
    gateway.mg.stop(signal.SIGKILL)
    gateway.play(">5 >hu idle")
    phone.expect("CALL_CLOSED")

    board.start("mg").wait_for_log("listening")
    gateway.wait_for_daemon(connections=2)
    gateway.connect(phone)
    phone.wait_to_hear(phone.tone)
    gateway.hang_up(phone)
