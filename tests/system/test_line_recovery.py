"""A line outlives what a peer refuses and a channel controller that starts anew. The peer is the test's own."""

import pytest

from support.agent import ReadyAgent
from support.sip_socket import SipSocket, sdp


@pytest.fixture
def peer(isolated):
    sip_peer = SipSocket()
    yield sip_peer
    sip_peer.close()


def test_a_refused_hold_leaves_the_call_up(board, peer):
    gateway = ReadyAgent(board, peer.address, "-e", 0)
    gateway.dial("200")
    invite = peer.receive("INVITE")
    peer.respond(invite, 200, body=sdp())
    peer.receive("ACK")
    gateway.channel.expect("CONNECTED")

    gateway.channel.send(":hold")
    reinvite = peer.receive("INVITE")
    assert "c=IN IP4 0.0.0.0" in reinvite.body
    peer.respond(reinvite, 500)
    peer.receive("ACK")
    gateway.channel.expect("callstate 200,")

    peer.bye(invite)
    peer.response(200, "BYE")
    assert "BYE" not in [message.method for message in peer.waiting()]
    gateway.play("bz >hu idle")
    gateway.expect_idle()


def test_mode_2_tells_a_restarted_channel_that_a_static_account_is_registered(board, peer):
    gateway = ReadyAgent(board, peer.address, "-e", 0, "--mode", 2)
    gateway.channel.expect("SVRD0")
    gateway.channel.take_texts()
    gateway.channel.send("HWS")
    gateway.channel.expect("SVRD")
