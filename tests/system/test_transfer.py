"""Hold and transfer, with real phones as the other parties and Kamailio between them all.

mg gives a phone its own tone back, so a phone that hears another's tone is connected to that phone.
"""

import contextlib
import re
from urllib.parse import unquote

import pytest

from support.agent import ReadyAgent
from support.baresip import Baresip
from support.kamailio import Kamailio


@pytest.fixture
def kamailio(board):
    return Kamailio(board, challenge=("REGISTER", "INVITE"))


@pytest.fixture
def gateway(board, kamailio):
    return ReadyAgent(board, kamailio.address)


@pytest.fixture(params=["outgoing", "incoming"])
def party(request, board, kamailio, gateway):
    """A phone that is in a call with the gateway."""
    phone = Baresip(board, "200", 5080, server=kamailio.address, password="secret", tone=1000)
    if request.param == "outgoing":
        gateway.connect(phone)
    else:
        phone.dial("100")
        gateway.play("rg1 >hd CONNECTED")
        phone.expect("CALL_ESTABLISHED")
    phone.wait_to_hear(phone.tone)
    return phone


@pytest.fixture
def target(board, kamailio):
    return Baresip(board, "300", 5090, server=kamailio.address, password="secret", tone=600)


@contextlib.contextmanager
def renegotiation(phone, direction):
    """What is done within must bring an answer with that direction, of either side, and its ACK."""
    seen = len(phone.program.log())
    yield
    pattern = re.compile(r"^SIP/2.0 200 .*?^m=audio (.*?)^ACK ", re.MULTILINE | re.DOTALL)
    media = phone.program.wait_until(lambda: pattern.search(phone.program.log(), seen), "an answer and its ACK")[1]
    assert (re.findall(r"a=(sendrecv|sendonly|recvonly|inactive)", media) or ["sendrecv"])[0] == direction


def expect_transferred(gateway, party, target):
    party.expect("CALL_CLOSED")
    party.wait_to_hear(target.tone)
    target.wait_to_hear(party.tone)
    gateway.expect_idle()


@pytest.mark.parametrize("holder", ["gateway", "phone"])
def test_hold_and_resume(gateway, party, holder):
    for command, direction in 2 * [("hold", "recvonly"), ("resume", "sendrecv")]:
        with renegotiation(party, direction):
            if holder == "gateway":
                gateway.channel.send(":hold")
            else:
                party.command(command)
    if holder == "gateway":
        party.wait_to_hear(party.tone)
    else:
        party.wait_for_voice_packets()
    gateway.hang_up(party)


def test_blind_transfer(gateway, party, target):
    with renegotiation(party, "recvonly"):
        gateway.play(">:transfer dl")
    gateway.play(">300 >hu idle")
    target.answer()
    expect_transferred(gateway, party, target)


def test_attended_transfer(gateway, party, target):
    with renegotiation(party, "recvonly"):
        gateway.play(">:transfer dl")
    gateway.play(">300")
    target.answer()
    consultation = target.expect("CALL_ESTABLISHED")["id"]
    gateway.play("CONNECTED")
    target.wait_to_hear(target.tone)

    gateway.play(">hu idle")
    replaces = unquote(party.program.wait_for_log(r"^Refer-to: <sip:300@.*\?Replaces=(.*)>")[1])
    to_tag, from_tag = (re.search(rf"^ACK (?:.+\n)+?{header}: .*;tag=(\w+)", target.program.log(), re.MULTILINE)[1]
                        for header in ("To", "From"))
    assert replaces == f"{consultation};to-tag={to_tag};from-tag={from_tag}"

    # baresip 1.0 knows no Replaces: the new call rings, and the consultation is left for the gateway to end.
    target.answer()
    target.expect("CALL_CLOSED", id=consultation)
    expect_transferred(gateway, party, target)


def test_a_refused_transfer_rings_back(gateway, party, target):
    with renegotiation(party, "recvonly"):
        gateway.play(">:transfer dl")
    gateway.play(">300 >hu idle")
    target.expect("CALL_INCOMING")
    target.hang_up()
    with renegotiation(party, "sendrecv"):
        gateway.play("rg1 >hd")
    party.wait_to_hear(party.tone)
    gateway.play(">hu idle")
    gateway.expect_idle()


def test_the_gateway_as_transferee(gateway, party, target):
    party.command("transfer", party.uri("300"))
    target.answer()
    party.expect("CALL_CLOSED")
    gateway.channel.expect("callstate 300")
    target.wait_to_hear(target.tone)
    gateway.hang_up(target)
