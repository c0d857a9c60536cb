"""The relay client alone, against the test server."""

import contextlib
import errno
import socket

import pytest

from support.net_probe import NetProbe
from support.relay_server import (CONNECT, DATAGRAM_START, KEEPALIVE_ANSWER, KEEPALIVE_REQUEST, KEYED_AUTH, NO_AUTH,
                                  PASSWORD_AUTH, UDP_ASSOCIATE, UDP_CHANNEL, RelayServer, pack_address)
from driver.waiting import PATIENCE, wait_for

ABSORBED = f"error {errno.EAGAIN}"
RELAYED = DATAGRAM_START + pack_address(("192.0.2.1", 5060))


@pytest.fixture
def make_server(isolated):
    with contextlib.ExitStack() as servers:
        yield lambda **behaviour: servers.enter_context(RelayServer(**behaviour))


@pytest.fixture
def peer(isolated):
    with socket.socket(type=socket.SOCK_DGRAM) as udp:
        udp.bind(("127.0.0.1", 0))
        udp.settimeout(PATIENCE)
        yield udp


def bind(board, server, *options):
    """A bound client whose first keep-alive has been answered, its session and its public address."""
    probe = NetProbe(board, "--relay-server", server.address, *server.credentials(), *options)
    public = probe.ask("bind")
    assert probe.ask("recv") == ABSORBED
    return probe, server.sessions[-1], public


def bind_and_fall_silent(board, server):
    """The same, with every answer so far consumed and one keep-alive missed."""
    probe, session, _ = bind(board, server)
    probe.ask("await")
    server.silent = True
    assert probe.ask("keepalive") == "ok"
    return probe, session


def keepalives_until_failure(probe):
    return next(count for count in range(20) if probe.ask("keepalive") != "ok")


@pytest.mark.parametrize("behaviour, options", [
    pytest.param({"method": NO_AUTH}, ["--relay-encrypt"], id="method_0"),
    pytest.param({"method": PASSWORD_AUTH}, [], id="method_2"),
    pytest.param({"method": KEYED_AUTH}, ["--relay-encrypt"], id="method_219"),
    pytest.param({}, ["--relay-udp-ext1"], id="channel_id"),
    pytest.param({"host": "127.0.0.2", "wildcard": True}, ["--relay-bind-ext1"], id="public_port"),
    pytest.param({"method": KEYED_AUTH}, ["--relay-encrypt", "--relay-udp-ext1", "--relay-bind-ext1"], id="all"),
])
def test_datagrams_pass_both_ways(board, make_server, peer, behaviour, options):
    server = make_server(**behaviour)
    probe, session, public = bind(board, server, *options)

    assert session.offered == ([KEYED_AUTH, PASSWORD_AUTH] if "--relay-encrypt" in options else [PASSWORD_AUTH])
    assert (session.key != 0) == (server.method == KEYED_AUTH)
    assert session.command == (UDP_CHANNEL if "--relay-udp-ext1" in options else UDP_ASSOCIATE)
    port = session.public_address[1] if "--relay-bind-ext1" in options else session.target[1]
    assert public == f"{server.host}:{port}"

    peer_address = "%s:%d" % peer.getsockname()
    assert probe.ask(f"send {peer_address} ping") == "ok"
    assert peer.recvfrom(100) == (b"ping", session.public_address)
    peer.sendto(b"pong", session.public_address)
    assert probe.ask("recv") == f"{peer_address} pong"
    assert server.password not in probe.program.log()


def test_only_a_well_formed_datagram_of_the_server_counts(board, make_server, peer):
    probe, session, _ = bind(board, make_server())
    peer.sendto(RELAYED + b"forged", session.client)
    assert probe.ask("recv") == ABSORBED

    for datagram, result in [
        (RELAYED[:9], f"error {errno.EDOM}"),
        (b"\0\0\0\3" + RELAYED[4:], f"error {errno.EDOM}"),
        (b"\0\x6f" + RELAYED[2:], "error 111"),
        (RELAYED + b"x " * 32748 + b"x", "192.0.2.1:5060 " + "x " * 32748 + "x"),
    ]:
        session.send_datagram(datagram)
        assert probe.ask("recv") == result


def test_the_servers_keepalives_are_answered(board, make_server):
    probe, session = bind_and_fall_silent(board, make_server())
    session.send_datagram(KEEPALIVE_REQUEST)
    assert probe.ask("recv") == ABSORBED
    wait_for(lambda: KEEPALIVE_ANSWER in session.keepalive_datagrams, "the answer as a datagram")

    for piece in (KEEPALIVE_REQUEST[:3], KEEPALIVE_REQUEST[3:]):
        session.send_control(piece)
        probe.ask("await")
        probe.ask("keepalive")
    wait_for(lambda: KEEPALIVE_ANSWER in session.control_frames, "the answer on the connection")


def test_any_answer_allows_six_more_keepalives(board, make_server):
    probe, session = bind_and_fall_silent(board, make_server())
    assert keepalives_until_failure(probe) == 5

    session.send_datagram(KEEPALIVE_ANSWER)
    probe.ask("recv")
    assert keepalives_until_failure(probe) == 6

    session.send_control(KEEPALIVE_ANSWER)
    probe.ask("await")
    assert keepalives_until_failure(probe) == 6


def test_a_closed_connection_counts_as_unanswered_keepalives(board, make_server):
    probe, session = bind_and_fall_silent(board, make_server())
    session.close()
    assert keepalives_until_failure(probe) == 5


def test_a_server_that_refuses_gets_five_attempts_and_a_silent_one_gets_one(board, make_server):
    """This takes the client's 20 seconds of patience."""
    failing = [make_server(reply_code=2), make_server(password="another"), make_server(method=0xFF),
               make_server(silent=True)]
    good = make_server(host="127.0.0.2")
    entries = ["", *(server.address for server in failing), good.host]
    probe = NetProbe(board, "--relay-server", ",".join(entries), "--relay-port", good.port, *good.credentials())

    probe.program.type("bind")
    wait_for(lambda: good.sessions, "the last server's turn", PATIENCE + 20)
    assert probe.result().startswith("127.0.0.2:")
    assert [len(server.sessions) for server in failing] == [5, 5, 5, 1]


@pytest.mark.parametrize("user, password", [
    pytest.param("gateway", [], id="no_password"),
    pytest.param("u" * 256, ["--relay-passwd", "relay secret"], id="user_too_long"),
])
def test_the_process_ends_when_no_server_binds(board, make_server, user, password):
    gone, server = make_server(), make_server(user=user)
    gone.close()
    probe = NetProbe(board, "--relay-server", f"{gone.address},{server.address}", "--relay-user", user, *password)
    probe.program.type("bind")
    assert probe.program.wait() == 255
    assert [session.command for session in server.sessions] == [None] * 5


def test_a_relayed_connection_carries_more_than_one_piece(board, make_server):
    server = make_server(method=KEYED_AUTH)
    probe = NetProbe(board, "--relay-server", server.address, *server.credentials())
    assert probe.ask("converse 192.0.2.1:80 " + "abc" * 1000) == "ABC" * 1000
    assert (server.sessions[0].command, server.sessions[0].target) == (CONNECT, ("192.0.2.1", 80))
