"""The real ata's short messages, with gammu as the codec at the other end of the serial line."""

import contextlib
import os
import pty
import re
import socket

import gammu
import pytest

from support.link import Link
from driver.vboard import VirtualBoard
from driver.waiting import PATIENCE, wait_for

SERVICE_PORT = 9991
SEVEN_BIT = "Default_No_Compression"
UCS2 = "Unicode_No_Compression"

DEFAULT_ALPHABET = ("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?¡"
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà")
SCRIPTS = ["Grüße @ 5 € [ok]", "Привет, мир", "مرحبا بالعالم", "你好,世界", "สวัสดี नमस्ते", "😀 and 𝄞"]


class PduModule:
    """Takes the place of channel 1's module and deals in bare PDUs. It says "OK" to every other command."""

    def __init__(self, board):
        self._line, self._terminal = pty.openpty()
        os.set_blocking(self._line, False)
        board.path("/dev/ttyS1").unlink()
        board.path("/dev/ttyS1").symlink_to(os.ttyname(self._terminal))
        self._input = ""
        self._announced = None

    def close(self):
        os.close(self._line)
        os.close(self._terminal)

    def deliver(self, pdu):
        self._say(f"\r\n+CMT: ,{len(pdu) - 1 - pdu[0]}\r\n{pdu.hex().upper()}\r\n")

    def submitted(self):
        """The next message that ata sends, as gammu reads it."""
        pdu = wait_for(self._serve, "an SMS-SUBMIT")
        assert self._announced == len(pdu) - 1 - pdu[0]
        return gammu.DecodePDU(pdu)

    def _serve(self):
        with contextlib.suppress(BlockingIOError):
            self._input += os.read(self._line, 4096).decode()
        *lines, self._input = self._input.split("\r\n")
        pdu = None
        for line in lines:
            if announcement := re.fullmatch(r"AT\+CMGS=(\d+)", line):
                self._announced = int(announcement[1])
                self._say(f"{line}\r\r\n> ")
                continue
            if line.endswith("\x1a"):
                pdu = bytes.fromhex(line[:-1])
            self._say(f"{line}\r\r\nOK\r\n")
        return pdu

    def _say(self, text):
        os.write(self._line, text.encode())


@pytest.fixture
def platform():
    """The socket of an SMS platform."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.bind(("127.0.0.1", 0))
        udp.settimeout(PATIENCE)
        yield udp


@pytest.fixture
def gateway(board, platform):
    """Runs ata with the relay and the service, and gives its module and its link."""
    board.configure(TELPORT=1, SMS_MODE="RELAY", SMS_FW_NUM="900", L1_GSM_MODULE="GTM900", SMS_SENDER=1,
                    SMS_SERVER="127.0.0.1", SMS_PORT=platform.getsockname()[1], SMS_CLI_ID="gw",
                    SMS_CLI_PASSWD="secret")
    VirtualBoard(board)
    link = Link(board, 1)
    with contextlib.closing(PduModule(board)) as module:
        board.start("ata")
        link.expect("hu")
        assert platform.recvfrom(1500) == (b"req:1;id:gw;pass:secret;", ("127.0.0.1", SERVICE_PORT))
        yield module, link


def deliver_pdu(message, sender="+15550100"):
    return gammu.EncodePDU({**message, "Number": sender, "Folder": 1, "Type": "Deliver",
                            "SMSC": {"Location": 0, "Number": "+15550000"}}, "Deliver")


def test_we_decode_what_gammu_encodes(gateway):
    module, link = gateway

    def check(message, sender="+15550100"):
        module.deliver(deliver_pdu(message, sender))
        link.expect(f"MSG 900\n{sender}\n{message['Text']}")

    for length in [*range(1, 18), 127, 152, 153, 159, 160]:
        check({"Text": (2 * DEFAULT_ALPHABET)[:length], "Coding": SEVEN_BIT})
    check({"Text": "^{}\\[~]|€" * 8, "Coding": SEVEN_BIT})
    for text in [*SCRIPTS, "語" * 70]:
        check({"Text": text, "Coding": UCS2})
    for message_class in range(4):
        check({"Text": "a_b@c", "Coding": SEVEN_BIT, "Class": message_class})
        check({"Text": "класс", "Coding": UCS2, "Class": message_class})
    for sender in ["1", "0123", "+12345678901234567890", "Bank", "SevenCh", "EightChr", "Eleven Char"]:
        check({"Text": "hello", "Coding": SEVEN_BIT}, sender)

    for unicode, text in [(False, "0123456789_" * 30), (True, "Привет " * 20)]:
        segments = gammu.EncodeSMS({"Class": -1, "Unicode": unicode,
                                    "Entries": [{"ID": "ConcatenatedTextLong", "Buffer": text}]})
        assert len(segments) == 3
        for segment in segments:
            check(segment)


def test_gammu_decodes_what_we_submit(gateway):
    module, link = gateway
    numbers = ["1", "0123", "+15550100", "+123456789", "12345678901234567890", "+49"]
    cases = [(number, text, text) for number, text in zip(numbers, SCRIPTS)]
    cases += [("1", "a" * 160, "a" * 70), ("1", "a" * 69 + "😀", "a" * 69), ("1", "two\nlines", "two\nlines")]
    for number, text, expected in cases:
        link.tell(f"MSG 900 0 {number}\n{text}")
        message = module.submitted()
        assert (message["Type"], message["Number"], message["Text"]) == ("Submit", number, expected)


def test_the_service_sends_for_a_platform(gateway, platform):
    module, _ = gateway

    def answer():
        while (text := platform.recv(1500).decode()).startswith("req:"):
            pass
        return text

    def ask(request):
        platform.sendto(request.encode(), ("127.0.0.1", SERVICE_PORT))
        return answer()

    assert ask("MSG 5 12 Привет\n") == "PASSWORD 5\n"
    assert ask("PASSWORD 5 secret\n") == "SEND 5\n"
    for telid, number in [(7, "+15550100"), (8, "5550101")]:
        assert ask(f"SEND 5 {telid} {number}\n") == f"WAIT 5 {telid} \n"
        message = module.submitted()
        assert (message["Number"], message["Text"]) == (number, "Привет")
        assert answer() == f"OK 5 {telid} \n"
    assert ask("SEND 5 7 +15550100\n") == "OK 5 7\n"
    assert ask("DONE 5\n") == "DONE 5\n"
