"""zep behind a real NAT: with STUN, and through a relay server."""

import contextlib
import re

import pytest

from support.agent import Agent, ReadyAgent, account
from support.baresip import Baresip
from support.coturn import STUN_PORT, start_coturn
from support.kamailio import Kamailio
from support.relay_server import KEYED_AUTH, NO_AUTH, PASSWORD_AUTH, RelayServer
from support.router import PUBLIC_HOST, ROUTER_HOST, TRANSLATED_SIP_PORT, Router
from driver.waiting import wait_for

SIP_PORT = 5070


class Internet:
    """Kamailio, with the phone 200. It knows nothing of NAT: a call goes to the very Contact that was registered."""

    def __init__(self, board, servers):
        self.router = Router(board)
        self._servers = servers
        with self.router.outside():
            start_coturn(board, PUBLIC_HOST)
            self.kamailio = Kamailio(board, PUBLIC_HOST, SIP_PORT, challenge=("REGISTER", "INVITE"))
            self.phone = Baresip(board, "200", 5080, host=PUBLIC_HOST, server=self.kamailio.address,
                                 password="secret")

    def start_relay(self, **behaviour):
        with self.router.outside():
            return self._servers.enter_context(RelayServer(PUBLIC_HOST, **behaviour))

    def call_both_ways(self, gateway):
        """The called side hangs up, so that a BYE too must find its way in each direction."""
        self.phone.dial("100")
        gateway.play("rg1 >hd CONNECTED")
        self.phone.expect("CALL_ESTABLISHED")
        gateway.hang_up(self.phone)

        gateway.connect(self.phone)
        self.phone.hang_up()
        gateway.play("bz >hu idle")
        gateway.expect_idle()


@pytest.fixture
def internet(board, private_network):
    with contextlib.ExitStack() as servers:
        yield Internet(board, servers)


def contacts_seen_by(phone):
    return set(re.findall(r"^Contact: .*<sip:100@([^;>]+)", phone.program.log(), re.MULTILINE))


def test_registration_waits_for_the_stun_answer(board, internet):
    internet.router.block(STUN_PORT)
    agent = Agent(board, *account(internet.kamailio.address), "-x", PUBLIC_HOST)
    wait_for(lambda: internet.router.blocked_count() >= 2, "the second STUN request")
    assert "challenged REGISTER 100" not in internet.kamailio.events()

    internet.router.unblock()
    agent.channel.expect("SVRD")
    assert f"Contact: <sip:100@{ROUTER_HOST}:{TRANSLATED_SIP_PORT}>" in agent.program.log()  # in the registrar's 200


def test_calls_find_the_address_that_stun_gave(board, internet):
    gateway = ReadyAgent(board, internet.kamailio.address, "-x", PUBLIC_HOST)
    internet.call_both_ways(gateway)
    assert contacts_seen_by(internet.phone) == {f"{ROUTER_HOST}:{TRANSLATED_SIP_PORT}"}


@pytest.mark.parametrize("method, options", [
    pytest.param(NO_AUTH, [], id="method_0"),
    pytest.param(PASSWORD_AUTH, [], id="method_2"),
    pytest.param(KEYED_AUTH, ["--relay-encrypt"], id="method_219"),
    pytest.param(PASSWORD_AUTH, ["--relay-udp-ext1"], id="channel_id"),
    pytest.param(PASSWORD_AUTH, ["--relay-bind-ext1"], id="public_port"),
    pytest.param(KEYED_AUTH, ["--relay-encrypt", "--relay-udp-ext1", "--relay-bind-ext1"], id="all"),
])
def test_registers_and_calls_through_the_relay(board, internet, method, options):
    internet.router.block(SIP_PORT)
    relay = internet.start_relay(method=method)
    gateway = ReadyAgent(board, internet.kamailio.address, "--relay-server", relay.address, *relay.credentials(),
                         *options)
    internet.call_both_ways(gateway)
    assert contacts_seen_by(internet.phone) == {"%s:%d" % relay.sessions[-1].public_address}
    assert internet.router.blocked_count() == 0
    assert relay.password not in gateway.program.log()


def test_moves_on_to_the_next_relay_server(board, internet):
    gone, refusing, good = (internet.start_relay(reply_code=code) for code in (0, 2, 0))
    gone.close()
    agent = Agent(board, *account(internet.kamailio.address), *good.credentials(),
                  "--relay-server", f"{gone.address},{refusing.address},{good.address}")
    agent.channel.expect("SVRD")
    assert len(refusing.sessions) == 5
    assert any(payload.startswith(b"REGISTER ") for _, payload in good.sessions[0].forwarded)
