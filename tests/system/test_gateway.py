"""All four programs with the settings of examples/, between real SIP programs and the virtual GSM network."""

import os
import re
import signal
import time

from driver import sipp
from support.baresip import Baresip
from support.sip_socket import SipSocket
from driver.network import is_bound
from support.site import (PHONE_PORT, SERVER, Site, caller_of, hang_up_mobile, install_example, number_for,
                          start_gateway)
from driver.waiting import wait_for


def test_calls_pass_both_ways_and_end_from_either_side(board):
    site = Site(board)
    gsm = site.gsm

    callee = sipp.Sipp(board, PHONE_PORT, [*sipp.take_call(), sipp.expect("BYE"), sipp.confirm()])
    gsm.ring(1, "+15550199")
    gsm.expect(1, "answered")
    hang_up_mobile(gsm, 1)
    callee.finish()
    assert 'Remote-Party-ID: "+15550199" <sip:+15550199@' in callee.messages()
    assert "authenticated INVITE 100" in site.kamailio.events()

    phone = site.start_phone()
    for place in (site.call_gsm, site.call_sip):
        for channel, end in ((2, site.end_from_sip), (3, site.end_from_gsm)):
            call = place(channel)
            phone.wait_to_hear(phone.tone)
            end(channel, call)

    # A mobile that is busy, and a GSM caller who gives up.
    phone.dial(number_for(1))
    gsm.expect(1, f"dialled {number_for(1)}")
    gsm.hang_up(1, "busy")
    phone.expect("CALL_CLOSED", param="486 Busy Here")
    gsm.ring(2)
    call = phone.expect("CALL_INCOMING")["id"]
    gsm.hang_up(2)
    phone.expect("CALL_CLOSED", id=call)
    site.expect_no_call()


def test_keys_open_the_way_and_then_reach_the_other_party_only(board):
    site = Site(board)
    gsm, phone = site.gsm, site.start_phone()

    gsm.ring(4, caller_of(4))
    gsm.expect(4, "prompt passwd")
    gsm.press(4, "4712#")
    gsm.expect(4, "prompt wrong_pw")
    site.wait_until_on_hook(4)

    gsm.ring(4, caller_of(4))
    gsm.expect(4, "prompt passwd")
    gsm.press(4, "4711#")
    gsm.expect(4, "prompt enter")
    gsm.press(4, "200")
    gsm.expect(4, "tone ringback")
    phone.answer()
    call = phone.expect("CALL_ESTABLISHED")["id"]
    phone.wait_to_hear(phone.tone)

    phone.command("sndcode", "7")
    gsm.expect(4, "key 7")
    gsm.press(4, "3")
    assert phone.expect("CALL_DTMF_START")["param"] == "3"
    site.end_from_sip(4, call)

    # A SIP caller of the gateway's own number keys the GSM number, once the call has been answered for that.
    board.configure(ENDPOINT_TYPE="SIP")
    phone.dial("100")
    phone.expect("CALL_ESTABLISHED")
    gsm.expect(1, "tone number")
    for key in "5123#":
        phone.command("sndcode", key)
        site.gateway.programs["mg"].wait_for_log(f"key {key}")
    gsm.expect(1, "dialled 5123")


def test_keys_keyed_while_zep_stands_still_reach_the_other_party_in_order(board):
    site = Site(board)
    phone = site.start_phone()
    call = site.call_sip(1)
    ata, mg, zep = (site.gateway.programs[name] for name in ("ata", "mg", "zep"))

    # zep reads nothing for 3 s, while the caller keys more than its socket holds.
    keys = "0123456789*#9876"
    os.kill(zep.pid, signal.SIGSTOP)
    try:
        stalled = time.monotonic()
        site.gsm.press(1, keys)
        ata.wait_until(lambda: ata.log().count("dtmf_key_press_in_calling(): Key=") == len(keys), "every key")
        time.sleep(max(0.0, stalled + 3 - time.monotonic()))
        assert board.setting("STATUS_LINE0") == "LOGIN"
    finally:
        os.kill(zep.pid, signal.SIGCONT)
    assert [phone.expect("CALL_DTMF_START")["param"] for _ in keys] == list(keys)
    assert mg.running
    site.end_from_sip(1, call)


def test_a_message_becomes_an_sms_and_an_sms_a_message(board):
    site = Site(board)
    text = "Grüße, สวัสดี 🙂"

    sender = sipp.Sipp(board, PHONE_PORT, [sipp.message(f"+15550100\n{text}"), sipp.expect(200)], remote=SERVER)
    sender.finish()
    site.gsm.expect(1, f"sms to +15550100: {text}")

    for channel, body in ((2, text), (3, "user@host: 5$_€\n" + "x" * 140)):
        receiver = sipp.Sipp(board, PHONE_PORT, [sipp.expect("MESSAGE"), sipp.confirm()])
        site.gsm.deliver_sms(channel, caller_of(channel), body)
        receiver.finish()
        assert f"\n\n{caller_of(channel)}\n{body}\n" in receiver.messages()


def test_an_sms_reaches_a_registered_user_through_the_challenge(board):
    site = Site(board)
    user = SipSocket("200")
    user.register(SERVER, "change-me")
    text = "Challenged, and sent again"

    site.gsm.deliver_sms(2, caller_of(2), text)
    message = user.receive("MESSAGE")
    user.respond(message, 200)
    user.close()
    assert message.body == f"{caller_of(2)}\n{text}\n"
    site.kamailio.expect("challenged MESSAGE 100")
    site.kamailio.expect("authenticated MESSAGE 100")


def test_a_trunk_carries_eight_calls_at_once(board):
    switch = Baresip(board, "200", int(SERVER.partition(":")[2]), auto_answer=True)
    gateway = start_gateway(board, "trunk.conf")
    gateway.wait_until_ready()
    gsm = gateway.gsm

    for channel in range(1, 5):
        switch.dial(f"{number_for(channel)}@127.0.0.1:5060")
    for channel in range(5, 9):
        gsm.ring(channel, caller_of(channel))
    for channel in range(1, 5):
        gsm.expect(channel, f"dialled {number_for(channel)}")
        gsm.answer(channel)
    calls = [switch.expect("CALL_ESTABLISHED") for _ in gateway.channels]
    parties = [*map(number_for, range(1, 5)), *map(caller_of, range(5, 9))]
    assert {re.match("sip:(.*)@", call["peeruri"])[1] for call in calls} == set(parties)
    wait_for(lambda: [gsm.status(channel)[3] for channel in gateway.channels]
             == [f"talking {party}" for party in parties], "eight calls")

    switch.dial("5550199@127.0.0.1:5060")
    switch.expect("CALL_CLOSED", param="486 Busy Here")
    for channel in gateway.channels:
        gsm.hang_up(channel)
    for call in calls:
        switch.expect("CALL_CLOSED", id=call["id"])

    stranger = sipp.Sipp(board, PHONE_PORT, [sipp.invite(), sipp.expect(403), sipp.ack_failure()],
                         remote="127.0.0.1:5060", service="5550199")
    stranger.finish()


def test_the_dispatcher_spreads_calls_and_passes_over_a_full_or_dead_gateway(make_board):
    board = make_board()
    first, second = gateways = [start_gateway(make_board(), "trunk.conf", TELPORT=2, SIP_LINE2_GROUP="",
                                              SIP_LOCAL_PORT=port) for port in (5061, 5062)]
    addresses = install_example(board, "dispatcher/dispatcher.list", {
        "192.0.2.21:5060": "127.0.0.1:5061", "192.0.2.22:5060": "127.0.0.1:5062",
        "192.0.2.30:5060": f"127.0.0.1:{PHONE_PORT}"})
    config = install_example(board, "dispatcher/kamailio.cfg", {
        "192.0.2.10:5060": SERVER, "/etc/kamailio/dispatcher.list": addresses})
    kamailio = board.start("kamailio", "-DD", "-E", "-m", 16, "-f", config, "-Y", board.path("/tmp"))
    kamailio.wait_until(lambda: is_bound(5070), "its socket")
    pbx = Baresip(board, "200", PHONE_PORT, server=SERVER, auto_answer=True)
    for gateway in gateways:
        gateway.wait_until_ready()

    def dialling(number):
        return [(gateway, channel) for gateway in gateways for channel in gateway.channels
                if f"dialled {number}" in gateway.gsm.events(channel)]

    def carrier_of_call_to(number):
        """The mobile is busy, which must not make another gateway try."""
        pbx.dial(number)
        [(gateway, channel)] = wait_for(lambda: dialling(number), f"the call to {number}")
        hang_up_mobile(gateway.gsm, channel, "busy")
        pbx.expect("CALL_CLOSED", param="486 Busy Here")
        assert len(dialling(number)) == 1
        return gateway

    assert {carrier_of_call_to(number) for number in ("5550101", "5550102")} == {first, second}

    for channel in first.channels:
        first.gsm.ring(channel, caller_of(channel))
        first.gsm.expect(channel, "answered")
    assert {carrier_of_call_to(number) for number in ("5550103", "5550104")} == {second}
    for channel in first.channels:
        hang_up_mobile(first.gsm, channel)

    for program in reversed(second.programs.values()):
        program.stop(signal.SIGKILL)
    assert {carrier_of_call_to(number) for number in ("5550105", "5550106", "5550107")} == {first}

    stranger = sipp.Sipp(board, 5090, [sipp.invite(), sipp.expect(403), sipp.ack_failure()], remote=SERVER,
                         service="5550199")
    stranger.finish()
