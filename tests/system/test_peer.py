"""zep against a SIP peer written here, which sees every byte and holds it to the letter of the RFCs where real
peers may let it off. The test plays the channel controller."""

import os
import re
import signal
import time

import pytest

from support.agent import ReadyAgent
from support.sip_socket import Call, SipSocket, digest_parameters, digest_response, sdp

AGENT = ("127.0.0.1", 5060)
CHALLENGE = 'Proxy-Authenticate: Digest realm="strict", nonce="5d3f0a", qop="auth"'

# Seconds
STOP_GRACE = 2


@pytest.fixture
def peer(isolated):
    sip_peer = SipSocket()
    yield sip_peer
    sip_peer.close()


def call_to_agent(peer):
    """A call from the peer to the agent's user."""
    return Call(peer, "sip:100@{}:{}".format(*AGENT), AGENT, to="<sip:100@{}:{}>".format(*AGENT))


def test_a_message_without_a_gsm_number_is_refused_and_not_passed_on(board, peer):
    agent = ReadyAgent(board, peer.address, "-e", 0)
    call_to_agent(peer).send("MESSAGE", ["Content-Type: text/plain"], "Hello")
    assert peer.response(None, "MESSAGE").start_line == "SIP/2.0 400 No GSM Number on the First Line"

    call_to_agent(peer).send("MESSAGE", ["Content-Type: text/plain"], "+15550100\nHello")
    peer.response(200, "MESSAGE")
    # The first text that reaches the channel.
    assert agent.channel.expect("MSG").endswith(" +15550100\nHello")


def test_a_stopped_agent_hangs_up_its_answered_call(board, peer):
    agent = ReadyAgent(board, peer.address, "-e", 0)
    call = call_to_agent(peer)
    call.send("INVITE", body=sdp())
    peer.response(180, "INVITE")
    agent.channel.expect("rg")
    agent.channel.send("hd")
    call.acknowledge(peer.response(200, "INVITE"))
    agent.channel.expect("CONNECTED")

    os.kill(agent.program.pid, signal.SIGTERM)
    stopped = time.monotonic()
    bye = peer.receive("BYE", timeout=STOP_GRACE)
    assert bye.header("Call-ID") == call.call_id
    peer.respond(bye, 200)
    # Once its BYE is answered it has nothing to wait for.
    assert agent.program.wait(STOP_GRACE - (time.monotonic() - stopped)) == -signal.SIGTERM


def test_a_challenged_invite_is_answered_for_its_request_uri(board, peer):
    agent = ReadyAgent(board, peer.address, "-e", 0)
    agent.dial("300")
    peer.respond(peer.receive("INVITE"), 407, [CHALLENGE])
    again = peer.receive("INVITE")
    peer.respond(again, 486)
    agent.play("bz >hu idle")

    assert again.uri == f"sip:300@{peer.address};transport=udp"
    digest = digest_parameters(again.header("Proxy-Authorization"))
    assert digest["uri"] == again.uri
    assert digest["response"] == digest_response({**digest, **digest_parameters(CHALLENGE)}, "INVITE", again.uri,
                                                 "100", "secret")


def test_an_offer_of_audio_and_video_is_answered_stream_for_stream(board, peer):
    agent = ReadyAgent(board, peer.address, "-e", 0)
    offer = ("v=0\r\no=peer 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
             "m=audio 40000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
             "m=video 40002 RTP/AVP 31 96\r\na=rtpmap:96 H264/90000\r\n")
    call = call_to_agent(peer)
    call.send("INVITE", body=offer)
    agent.play("rg1 >hd CONNECTED")
    answer = peer.response(200, "INVITE")
    call.acknowledge(answer)
    call.send("BYE")
    peer.response(200, "BYE")
    agent.play("bz >hu idle")

    streams = re.findall(r"^m=(\w+) (\d+) (\S+) (.*?)\r?$", answer.body, re.MULTILINE)
    assert [(kind, proto) for kind, _, proto, _ in streams] == [("audio", "RTP/AVP"), ("video", "RTP/AVP")]
    (_, audio_port, _, audio_formats), (_, video_port, _, video_formats) = streams
    assert int(audio_port) > 0 and audio_formats.split()[0] == "0"
    assert (video_port, video_formats) == ("0", "31 96")
