"""The examples on loopback, and a whole gateway at a PBX."""

from pathlib import Path

from .baresip import Baresip
from driver.gateway import Gateway
from .kamailio import Kamailio
from driver.waiting import PATIENCE, wait_for

EXAMPLES = Path(__file__).resolve().parents[3] / "examples"

SERVER = "127.0.0.1:5070"
PHONE_PORT = 5080


def install_example(board, name, replacements):
    """Copies an example to the board with some texts replaced, and gives its path."""
    text = (EXAMPLES / name).read_text()
    for old, new in replacements.items():
        assert old in text, f"{name} no longer says {old}"
        text = text.replace(old, str(new))
    return board.write(f"/etc/{name}", text)


def start_gateway(board, example, **settings):
    """With the settings of an example, whose server is at SERVER, and then with these."""
    board.run("syscfg", "load", install_example(board, example, {"192.0.2.10": SERVER}))
    board.configure(settings)
    return Gateway(board)


def number_for(channel):
    return f"555010{channel}"


def caller_of(channel):
    return f"+1555020{channel}"


def hang_up_mobile(gsm, channel, how=""):
    """Ends a dialled or answered call, and waits for the ATH that follows: that would refuse the next caller."""
    before = gsm.events(channel).count("command ATH")
    gsm.hang_up(channel, how)
    wait_for(lambda: gsm.events(channel).count("command ATH") > before, f"the ATH of channel {channel}")


class Site:
    """The gateway of pbx.conf, registered at Kamailio, which sends number_for(N) to its channel N and challenges
    the gateway's INVITEs and MESSAGEs. Extension 200 is whatever listens on PHONE_PORT, or registers. It is ready
    for calls on return."""

    def __init__(self, board, **settings):
        self.board = board
        routes = {number_for(channel): f"127.0.0.1:5060;port={channel}" for channel in range(1, 9)}
        self.kamailio = Kamailio(board, password="change-me", challenge=("REGISTER", "INVITE", "MESSAGE"),
                                 known_users={"200": f"127.0.0.1:{PHONE_PORT}", **routes})
        self.gateway = start_gateway(board, "pbx.conf", **settings)
        self.gsm = self.gateway.gsm
        self.gateway.wait_until_ready()
        self.wait_until_logged_in()

    def start_phone(self):
        """Extension 200."""
        self.phone = Baresip(self.board, "200", PHONE_PORT, server=SERVER)
        return self.phone

    def wait_until_logged_in(self, timeout=PATIENCE):
        wait_for(lambda: self.gateway.logged_in() == list(self.gateway.channels), "the login of every channel",
                 timeout, pause=0.3)

    def call_gsm(self, channel):
        """An answered call from the phone. Gives the phone's id of it."""
        self.phone.dial(number_for(channel))
        self.gsm.expect(channel, f"dialled {number_for(channel)}")
        self.gsm.answer(channel)
        return self.phone.expect("CALL_ESTABLISHED", direction="outgoing")["id"]

    def call_sip(self, channel):
        """An answered call to the phone. Gives the phone's id of it."""
        self.gsm.ring(channel, caller_of(channel))
        self.phone.answer()
        self.gsm.expect(channel, "answered")
        return self.phone.expect("CALL_ESTABLISHED", direction="incoming")["id"]

    def end_from_sip(self, channel, call):
        self.phone.command("callfind", call)
        self.phone.hang_up()
        self.wait_until_on_hook(channel)

    def end_from_gsm(self, channel, call):
        hang_up_mobile(self.gsm, channel)
        self.phone.expect("CALL_CLOSED", id=call)

    def wait_until_on_hook(self, channel, timeout=PATIENCE):
        wait_for(lambda: self.gsm.status(channel)[3] == "idle", f"the end of the GSM call of channel {channel}",
                 timeout, pause=0.3)

    def expect_no_call(self):
        """Neither on a module nor in the media daemon."""
        for channel in self.gateway.channels:
            self.wait_until_on_hook(channel)
        mg = self.gateway.programs["mg"]
        mg.wait_until(lambda: mg.log().count(": opened") == mg.log().count(": closed"), "the end of all media")
