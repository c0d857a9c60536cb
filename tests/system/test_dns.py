"""The resolver and the SRV lookup against a real dnsmasq."""

import os
import signal
import socket

import pytest

from support.dnsmasq import start_dnsmasq
from support.net_probe import NetProbe
from driver.waiting import PATIENCE, wait_for

both_forms = pytest.mark.parametrize("form", ["lookup", "instant"])


@pytest.fixture
def dnsmasq(board, private_network):
    return start_dnsmasq(board, "--host-record=pbx.test,192.0.2.1", "--host-record=spare.test,192.0.2.2",
                         "--cname=voice.test,pbx.test", "--cname=sip.test,voice.test",
                         "--srv-host=_sip._udp.voip.test,pbx.test,5070,10",
                         "--srv-host=_sip._udp.voip.test,spare.test,5080,20")


@pytest.fixture
def second_nameserver(private_network):
    """The test plays this one, and so learns the id and the port of each query."""
    with udp_socket("127.0.0.2", 53) as server:
        yield server


@pytest.fixture
def resolver(board, dnsmasq, second_nameserver):
    board.write("/etc/resolv.conf", "nameserver 127.0.0.1\nnameserver 127.0.0.2\n")
    board.write("/etc/hosts", "")
    probe = NetProbe(board)
    assert probe.ask("start") == "0"
    return probe


def udp_socket(host, port):
    udp = socket.socket(type=socket.SOCK_DGRAM)
    udp.bind((host, port))
    udp.settimeout(PATIENCE)
    return udp


def answer_to(query, address):
    header = query[:2] + bytes.fromhex("8180 0001 0001 0000 0000")
    return header + query[12:] + bytes.fromhex("c00c 0001 0001 0000003c 0004") + socket.inet_aton(address)


@both_forms
def test_finds_an_address_and_follows_aliases(resolver, form):
    assert resolver.ask(f"{form} spare.test") == "192.0.2.2"
    assert resolver.ask(f"{form} voice.test") == "192.0.2.1"
    assert resolver.ask(f"{form} sip.test") == "192.0.2.1"


@both_forms
def test_forged_answers_do_not_count_although_they_come_first(resolver, dnsmasq, second_nameserver, form):
    os.kill(dnsmasq.pid, signal.SIGSTOP)
    resolver.program.type(f"{form} pbx.test")
    query, client = second_nameserver.recvfrom(512)
    forged = answer_to(query, "192.0.2.66")
    for stranger in (udp_socket("127.0.0.3", 53), udp_socket("127.0.0.2", 5353)):
        with stranger:
            stranger.sendto(forged, client)
    second_nameserver.sendto(b"\x77\x77" + forged[2:], client)
    os.kill(dnsmasq.pid, signal.SIGCONT)
    assert resolver.result() == "192.0.2.1"

    # Such an answer does count from a nameserver and with the right id.
    resolver.program.type(f"{form} unknown.test")
    query, client = second_nameserver.recvfrom(512)
    second_nameserver.sendto(answer_to(query, "192.0.2.3"), client)
    assert resolver.result() == "192.0.2.3"


def test_a_blocking_lookup_without_answer_ends_in_time_whatever_else_arrives(resolver, second_nameserver):
    resolver.program.type("instant unknown.test 1")
    _, client = second_nameserver.recvfrom(512)

    def ended_despite_more_noise():
        second_nameserver.sendto(b"noise", client)
        return "= none" in resolver.program.log()

    wait_for(ended_despite_more_noise, "the end of the lookup")


def test_service_records_come_in_order_of_priority(board, dnsmasq):
    probe = NetProbe(board)
    for _ in range(2):  # dnsmasq rotates its records
        assert probe.ask("srv voip.test") == "192.0.2.1:5070 192.0.2.2:5080 3"
    assert probe.ask("srv unknown.test") == "none none 0"
