"""A real soft phone, worked through its control socket. It speaks a steady tone and records what it hears."""

import array
import cmath
import contextlib
import json
import math
import re
import socket
import wave

from driver.network import is_bound
from driver.waiting import PATIENCE

SAMPLE_RATE = 8000
WAVE_HEADER_SIZE = 44
# It hangs up when its sound runs out.
SOUND_SECONDS = 600

CONFIG = """\
sip_listen {host}:{port}
net_interface {host}
call_max_calls 16
audio_source aufile,{folder}/tone.wav
audio_player aubridge,speaker
audio_alert aubridge,ringer
snd_path {folder}
ctrl_tcp_listen 127.0.0.1:{control_port}
module_path /usr/lib/baresip/modules
module g711.so
module aufile.so
module aubridge.so
module_tmp account.so
module_app menu.so
module_app ctrl_tcp.so
"""


class Baresip:
    """The phone `user` on `port`; it takes the TCP ports from there to `port` + 2 as well.

    server       "host:port" of its domain, where it registers when it has a `password`
    codec        "PCMU" or "PCMA"; both when None
    tone         what it speaks, in Hz; give each phone of a test its own
    auto_answer  it answers by itself
    observed     it logs every SIP message and records what it hears, which takes time and memory
    """

    def __init__(self, board, user, port, *, host="127.0.0.1", server=None, password=None, codec=None, tone=1000,
                 auto_answer=False, observed=True):
        self.user = user
        self.address = f"{host}:{port}"
        self.tone = tone
        self._domain = server or self.address
        self._events, self._responses, self._unread = [], [], b""

        home = f"/baresip-{user}"
        self._folder = board.path(home)
        config = CONFIG.format(host=host, port=port, control_port=port + 2, folder=self._folder)
        board.write(f"{home}/config", config + "module sndfile.so\n" * observed)
        parameters = [f"auth_pass={password};regint=600" if password else "regint=0",
                      f"audio_codecs={codec or 'PCMU,PCMA'}", f"answermode={'auto' if auto_answer else 'manual'}"]
        board.write(f"{home}/accounts", f"<sip:{user}@{self._domain}>;{';'.join(parameters)}\n")
        _write_tone(self._folder / "tone.wav", tone)

        self.program = board.start("baresip", "-4", *["-s"] * observed, "-f", self._folder, name=f"baresip-{user}")
        self.program.wait_until(lambda: is_bound(port + 2, "tcp"), "its control port")
        self._control = socket.create_connection(("127.0.0.1", port + 2), PATIENCE)
        self._control.setblocking(False)
        if password:
            self.program.wait_until(lambda: "OK" in self.command("reginfo"), "its registration")

    def command(self, name, parameters=""):
        """Any command of its menu, such as "hold", "resume", "transfer" or "listcalls". Gives its output."""
        text = json.dumps({"command": name, "params": parameters}).encode()
        self._control.sendall(b"%d:%s," % (len(text), text))
        self.program.wait_until(lambda: self.read_control() or self._responses, f"the answer to '{name}'")
        response = self._responses.pop(0)
        if not response["ok"]:
            raise AssertionError(f"baresip refused '{name} {parameters}': {response['data']}")
        return response["data"]

    def uri(self, target):
        """A user of its own domain, or "user@host:port", as a URI."""
        return f"sip:{target}" if "@" in target else f"sip:{target}@{self._domain}"

    def dial(self, target):
        self.command("dial", self.uri(target))

    def answer(self):
        self.expect("CALL_INCOMING")
        self.command("accept")

    def hang_up(self):
        self.command("hangup")

    def expect(self, kind, timeout=PATIENCE, **members):
        """Takes the oldest event of a kind, such as "CALL_ESTABLISHED" or "CALL_CLOSED", with such members."""
        def found():
            self.read_control()
            wanted = {"type": kind, **members}
            return next((event for event in self._events if wanted.items() <= event.items()), None)

        event = self.program.wait_until(found, f"{kind} {members or ''}", timeout)
        self._events.remove(event)
        return event

    def wait_to_hear(self, tone, timeout=PATIENCE):
        """Until half a second of what it records from now on is mostly that tone."""
        before = {path: path.stat().st_size for path in self._recordings()}

        def heard():
            return any(_is_tone(_last_samples(path, before.get(path, 0), SAMPLE_RATE // 2), tone)
                       for path in self._recordings())

        self.program.wait_until(heard, f"a tone of {tone} Hz", timeout)

    def wait_for_voice_packets(self):
        """For a call that it has held itself, of which it records nothing more."""
        def received():
            return sum(map(int, re.findall(r"rcvd=(\d+)", self.command("audio_debug"))))

        before = received()
        self.program.wait_until(lambda: received() >= before + 25, "half a second of voice")

    def _recordings(self):
        return self._folder.glob("dump-*-dec.wav")

    def read_control(self):
        """Sorts the netstrings that have come into events and responses."""
        with contextlib.suppress(BlockingIOError):
            while data := self._control.recv(65536):
                self._unread += data
        while b":" in self._unread:
            size, rest = self._unread.split(b":", 1)
            if len(rest) <= int(size):
                return
            message, self._unread = json.loads(rest[:int(size)], strict=False), rest[int(size) + 1:]
            (self._responses if message.get("response") else self._events).append(message)


def _write_tone(path, hertz):
    second = array.array("h", (round(8000 * math.sin(math.tau * hertz * at / SAMPLE_RATE))
                               for at in range(SAMPLE_RATE)))
    with wave.open(str(path), "wb") as sound:
        sound.setparams((1, 2, SAMPLE_RATE, 0, "NONE", ""))
        sound.writeframes(second.tobytes() * SOUND_SECONDS)


def _last_samples(path, after, count):
    """Empty while fewer have been written beyond the offset `after`."""
    data = path.read_bytes()[max(after, WAVE_HEADER_SIZE):]
    return array.array("h", data[-2 * count:]) if len(data) >= 2 * count else []


def _is_tone(samples, hertz):
    """Judged in pieces of 20 ms, because a packet that a busy machine loses breaks the phase."""
    def piece_is_tone(piece):
        energy = sum(sample * sample for sample in piece)
        line = sum(sample * cmath.exp(-1j * math.tau * hertz * at / SAMPLE_RATE) for at, sample in enumerate(piece))
        return energy > 1000 ** 2 * len(piece) and 2 * abs(line) ** 2 / len(piece) > 0.8 * energy

    size = SAMPLE_RATE // 50
    pieces = [samples[at:at + size] for at in range(0, len(samples), size)]
    return 2 * sum(map(piece_is_tone, pieces)) > len(pieces)
