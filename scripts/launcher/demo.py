"""The gateway at work, with SIPp as the SIP phone. A step reports only what both ends have really seen."""

import re
import socket
from pathlib import Path

from driver import sipp

SETTINGS = Path(__file__).resolve().parents[2] / "examples/demo.conf"

# As in the settings
GATEWAY = "127.0.0.1:5060"
GATEWAY_USER = "gateway"
PHONE_PORT = 5062

MOBILE = "+15550100"
TALK_MS = 1000

INVITATION = f"""
Now try it with a softphone on this machine, as sip:200@127.0.0.1:{PHONE_PORT} and without registering.
  Dial sip:5550123@{GATEWAY}, and type "answer 1" here. You will hear your echo.
  Type "ring 2 5550199" to be called, and "hangup 2" to end the call.
"""


def check_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("127.0.0.1", PHONE_PORT))
        except OSError as failure:
            raise AssertionError(f"the SIP phone cannot have UDP port {PHONE_PORT}: {failure.strerror}") from None


def show(gateway):
    steps = [("Call, SIP to GSM", call_to_gsm), ("Call, GSM to SIP", call_to_sip),
             ("SMS, SIP to GSM", message_to_gsm), ("SMS, GSM to SIP", message_to_sip)]
    for title, step in steps:
        try:
            print(f"{title + ':':18}{step(gateway.board, gateway.gsm)}")
        except AssertionError as failure:
            gateway.check()
            raise AssertionError(f"{title} failed: {failure}") from None


def call_to_gsm(board, gsm):
    steps = [*sipp.place_call(), sipp.pause(TALK_MS), sipp.request("BYE", 2), sipp.expect(200)]
    phone = sipp.Sipp(board, PHONE_PORT, steps, remote=GATEWAY, service=MOBILE)
    gsm.expect(1, f"dialled {MOBILE}")
    gsm.answer(1)
    phone.finish()
    gsm.expect(1, "hung up")
    return f"SIPp called, channel 1 dialled {MOBILE}, the mobile answered, SIPp hung up."


def call_to_sip(board, gsm):
    phone = sipp.Sipp(board, PHONE_PORT, [*sipp.take_call(), sipp.expect("BYE"), sipp.confirm()])
    gsm.ring(2, MOBILE)
    gsm.expect(2, "answered")
    gsm.hang_up(2)
    phone.finish()
    require(re.search(rf"^From:.*<sip:{re.escape(MOBILE)}@", phone.messages(), re.MULTILINE), "the caller's number")
    return f"the mobile rang channel 2, SIPp saw {MOBILE} and answered, the mobile hung up."


def message_to_gsm(board, gsm):
    text = "Hello from SIP"
    phone = sipp.Sipp(board, PHONE_PORT, [sipp.message(f"{MOBILE}\n{text}"), sipp.expect(200)], remote=GATEWAY,
                      service=GATEWAY_USER)
    phone.finish()
    gsm.expect(1, f"sms to {MOBILE}: {text}")
    return f'SIPp sent a MESSAGE, channel 1 sent "{text}" to {MOBILE}.'


def message_to_sip(board, gsm):
    text = "Grüße from GSM"
    phone = sipp.Sipp(board, PHONE_PORT, [sipp.expect("MESSAGE"), sipp.confirm()])
    gsm.deliver_sms(3, MOBILE, text)
    phone.finish()
    require(f"\n{MOBILE}\n{text}\n" in phone.messages(), "the sender and the text")
    return f'{MOBILE} sent "{text}" to channel 3, SIPp got it as a MESSAGE.'


def require(seen, what):
    if not seen:
        raise AssertionError(f"SIPp did not get {what}")
