"""vboard and its console, with the test in the place of the channel controller."""

import os

import gammu
import pytest

from driver.vboard import VirtualBoard
from driver.waiting import wait_for


class SerialPort:
    def __init__(self, path):
        self._file = open(os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK), "r+b", buffering=0)
        self._received = ""

    def read_through(self, end):
        def arrived():
            self._received += (self._file.read() or b"").decode()
            return end in self._received

        wait_for(arrived, repr(end))
        text, _, self._received = self._received.partition(end)
        return text

    def ask(self, line, end="OK\r\n"):
        self._file.write(line.encode())
        return self.read_through(end)


@pytest.fixture
def vboard(board):
    board.configure(TELPORT=2)
    return VirtualBoard(board)


@pytest.fixture
def port(board, vboard):
    return SerialPort(board.path("/dev/ttyS2"))


def test_rings_dials_and_reboots(board, vboard, port):
    vboard.command("cut", 2, 3)
    port.ask("AT+CLIP=1\r\n")
    vboard.ring(2, "+15550100")
    assert '+CLIP: "+15550100",145' in port.read_through(",0\r\n")
    port.ask("ATA\r\n")
    vboard.expect(2, "answered")
    vboard.hang_up(2)
    port.read_through("NO CARRIER")

    port.ask("ATD5550101;\r\n")
    vboard.expect(2, "dialled 5550101")
    vboard.answer(2)
    assert vboard.status(2) == ["SIMCOM", "registered", "not set up", "talking 5550101"]
    with pytest.raises(AssertionError, match="no such channel"):
        vboard.ring(3)

    board.run(board.path("/sbin/reboot"))
    vboard.expect("board", "reboot")
    assert vboard.program.stop() == 0
    assert not board.path("/dev/ttyS2").is_symlink()


MESSAGES = {
    "default_alphabet": ("+15550100", "@home: 5€ [ok]_é\nbye"),
    "ucs2": ("5550100", "Привет, สวัสดี"),
    "long": ("+15550100", "x" * 152 + "€" + "y" * 20),
    "long_ucs2": ("MyBank", "я" * 100),
}


@pytest.mark.parametrize("sender, text", MESSAGES.values(), ids=MESSAGES)
def test_delivers_messages_that_gammu_reads(vboard, port, sender, text):
    port.ask("AT+CNMI=2,2,,1\r\n")
    vboard.deliver_sms(2, sender, text)
    pdus = [line for line in port.ask("AT\r\n").split() if line.startswith("07")]
    parts = [gammu.DecodePDU(bytes.fromhex(pdu)) for pdu in pdus]
    assert {part["Number"] for part in parts} == {sender}
    # gammu appends a NUL for each character of the extension table.
    assert "".join(part["Text"].rstrip("\0") for part in parts) == text


@pytest.mark.parametrize("coding, text", [("Default_No_Compression", "@ 5€\n_"), ("Unicode_No_Compression", "Да")],
                         ids=["default_alphabet", "ucs2"])
def test_reads_messages_that_gammu_writes(vboard, port, coding, text):
    pdu = gammu.EncodePDU({"Number": "+15550100", "Text": text, "Coding": coding, "Type": "Submit", "Folder": 2,
                           "SMSC": {"Location": 0, "Number": "+15550000"}})
    port.ask(f"AT+CMGS={len(pdu) - 1 - pdu[0]}\r\n", end="> ")
    port.ask(pdu.hex() + "\x1a\r\n")
    vboard.expect(2, f"sms to +15550100: {text}")
