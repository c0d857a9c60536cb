"""zep against a SIP peer written here, which holds it to the letter of the RFCs where real peers may let it off."""

import re

from support.agent import ReadyAgent
from support.sip_socket import SipSocket, digest_parameters, digest_response

AGENT = ("127.0.0.1", 5060)
CHALLENGE = 'Proxy-Authenticate: Digest realm="strict", nonce="5d3f0a", qop="auth"'


def test_a_challenged_invite_is_answered_for_its_request_uri(board):
    peer = SipSocket()
    agent = ReadyAgent(board, peer.address, "-e", 0)
    agent.dial("300")
    peer.respond(peer.receive("INVITE"), 407, [CHALLENGE])
    again = peer.receive("INVITE")
    peer.respond(again, 486)
    agent.play("bz >hu idle")
    peer.close()

    assert again.uri == f"sip:300@{peer.address};transport=udp"
    digest = digest_parameters(again.header("Proxy-Authorization"))
    assert digest["uri"] == again.uri
    assert digest["response"] == digest_response({**digest, **digest_parameters(CHALLENGE)}, "INVITE", again.uri,
                                                 "100", "secret")


def test_an_offer_of_audio_and_video_is_answered_stream_for_stream(board):
    peer = SipSocket()
    agent = ReadyAgent(board, peer.address, "-e", 0)
    offer = ("v=0\r\no=peer 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
             "m=audio 40000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
             "m=video 40002 RTP/AVP 31 96\r\na=rtpmap:96 H264/90000\r\n")
    call = {"uri": "sip:100@127.0.0.1", "call_id": "video@peer", "from_": f"{peer.contact()};tag=video"}
    peer.request("INVITE", **call, cseq=1, destination=AGENT, to="<sip:100@127.0.0.1>", body=offer)
    agent.play("rg1 >hd CONNECTED")
    answer = peer.response(200, "INVITE")
    for cseq, method in enumerate(["ACK", "BYE"], 1):
        peer.request(method, **call, cseq=cseq, destination=AGENT, to=answer.header("To"))
    peer.response(200, "BYE")
    agent.play("bz >hu idle")
    peer.close()

    streams = re.findall(r"^m=(\w+) (\d+) (\S+) (.*?)\r?$", answer.body, re.MULTILINE)
    assert [(kind, proto) for kind, _, proto, _ in streams] == [("audio", "RTP/AVP"), ("video", "RTP/AVP")]
    (_, audio_port, _, audio_formats), (_, video_port, _, video_formats) = streams
    assert int(audio_port) > 0 and audio_formats.split()[0] == "0"
    assert (video_port, video_formats) == ("0", "31 96")
