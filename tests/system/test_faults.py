"""A part of the gateway fails during calls. Every channel must come back by itself, with no call left up.

Channel 1 carries a call from SIP, channel 2 one from GSM, and channel 3 is idle. The times are printed: pytest -s.
"""

import re
import signal
import time

import pytest

from support.site import Site, number_for
from driver.waiting import wait_for

# Seconds. The registration is refreshed after half of its time.
EXPIRY = 20
RECOVERY_TIME = 100


class BusySite(Site):
    def __init__(self, board):
        super().__init__(board, TELPORT=3, SIP_LINE3_GROUP="", SIP_CONTACT0_EXPIRED=EXPIRY)
        self.start_phone()
        self.calls = {1: self.call_gsm(1), 2: self.call_sip(2)}
        self.start_clock()

    def start_clock(self):
        self._start = time.monotonic()

    def note(self, what):
        print(f"after {time.monotonic() - self._start:.1f} s: {what}")

    def kill(self, name):
        self.gateway.programs[name].stop(signal.SIGKILL)

    def forget_logins(self):
        """The store goes on saying LOGIN until ata knows better."""
        for channel in self.gateway.channels:
            self.board.run("syscfg", "unset", f"STATUS_LINE{channel - 1}")

    def restart_what_has_ended(self):
        self.start_clock()
        for name in self.gateway.ended():
            self.gateway.start(name)

    def expect_service(self):
        """The first call that each channel dials again; then a call with sound each way on each."""
        self.wait_until_logged_in(RECOVERY_TIME)
        self.note("every channel is logged in")
        waiting = set(self.gateway.channels)

        def all_have_dialled():
            waiting.difference_update([channel for channel in sorted(waiting) if self._dials(channel)])
            return not waiting

        wait_for(all_have_dialled, "a call on every channel", RECOVERY_TIME, pause=1)
        self.note("every channel has dialled")
        for channel in self.gateway.channels:
            for place, end in ((self.call_gsm, self.end_from_gsm), (self.call_sip, self.end_from_sip)):
                call = place(channel)
                self.phone.wait_to_hear(self.phone.tone)
                end(channel, call)
        self.expect_no_call()
        self.gateway.check()

    def _dials(self, channel):
        def is_dialling():
            return self.gsm.status(channel)[3].startswith("dialling")

        def has_ended():
            return number_for(channel) not in self.phone.command("listcalls")

        self.phone.dial(number_for(channel))
        wait_for(lambda: is_dialling() or has_ended(), "the fate of a call", pause=0.2)
        if not is_dialling():
            return False
        self.gsm.expect(channel, f"dialled {number_for(channel)}")
        self.gsm.hang_up(channel, "busy")
        wait_for(has_ended, "the refusal of a call", pause=0.2)
        return True


@pytest.fixture
def site(board):
    return BusySite(board)


def test_zep_is_killed(site):
    site.kill("zep")
    site.forget_logins()
    # That makes ata miss zep, and stop mg.
    site.gsm.hang_up(1)
    site.gateway.programs["mg"].wait()
    site.restart_what_has_ended()
    site.wait_until_on_hook(2)
    site.note("the other GSM call has ended")
    # Nobody is left who knows the dialogs, so the SIP party hears silence and hangs up.
    for channel, call in site.calls.items():
        site.end_from_sip(channel, call)
    site.expect_service()


def test_ata_is_killed(site):
    site.kill("ata")
    site.forget_logins()
    site.restart_what_has_ended()
    for channel, call in site.calls.items():
        site.phone.expect("CALL_CLOSED", id=call)
        site.wait_until_on_hook(channel)
    site.note("the calls have ended on both sides")
    site.expect_service()


def test_mg_is_killed(site):
    site.kill("mg")
    site.restart_what_has_ended()
    # The calls have lost their sound, but nothing else.
    site.end_from_gsm(1, site.calls[1])
    site.end_from_sip(2, site.calls[2])
    site.expect_service()


def test_the_server_is_killed(site):
    site.kamailio.program.stop(signal.SIGKILL)
    site.gsm.hang_up(1)
    site.board.wait_for_setting("STATUS_LINE2", "LOGOUT", RECOVERY_TIME)
    site.note("the idle channel is logged out")
    site.kamailio.start()
    site.start_clock()
    site.phone.wait_to_hear(site.phone.tone)
    for channel, call in site.calls.items():
        site.end_from_sip(channel, call)
    site.expect_service()


def test_a_module_falls_silent(site):
    for channel in (1, 3):
        site.gsm.command("silence", channel, "on")
    site.phone.expect("CALL_CLOSED", id=site.calls[1])
    site.note("the silent module's call has ended")
    for channel in (1, 3):
        site.gsm.expect(channel, "module restarted")
    site.note("the modules are restarted")
    site.end_from_gsm(2, site.calls[2])
    for channel in (1, 3):
        wait_for(lambda: site.gsm.events(channel).count("command AT+SIDET=0") == 2, "its set-up", RECOVERY_TIME)
    site.note("the modules are set up")
    site.expect_service()


def test_a_fifth_of_the_sip_datagrams_is_lost(private_network, site):
    rules = [f"add rule ip loss in udp {end} 5060 numgen random mod 5 == 0 counter drop"
             for end in ("sport", "dport")]
    site.board.run("nft", "; ".join(["add table ip loss",
                                     "add chain ip loss in { type filter hook input priority 0; }", *rules]))
    site.end_from_gsm(1, site.calls[1])
    site.end_from_sip(2, site.calls[2])
    site.expect_service()
    lost = sum(map(int, re.findall(r"packets (\d+)", site.board.run("nft", "list ruleset").stdout)))
    site.note(f"{lost} datagrams were lost")
    assert lost > 0
