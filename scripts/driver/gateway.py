"""The four programs of a gateway, on a board whose store holds the settings. Channels count from 1."""

import re
import shlex

from .vboard import SET_UP_TIME, VirtualBoard
from .waiting import wait_for

# How far a module has come, by the last of these commands that it has been given.
STAGES = [("", "starting"), ("AT+CGMM", "found"), ("AT+CREG?", "network"), ("AT+CNMI", "messages"),
          ("AT+CLIP", "caller id"), ("AT+SIDET", "ready")]

# The programs go on after these failures, zep by idling for ever, so only their logs tell.
FAILURES = [
    ("zep", r"(?:unrecognized|invalid) option.*|option .* (?:requires|is ambiguous).*", "ZEP_OPTIONS: {line}"),
    ("zep", r"socket bind error:.*", "zep cannot have UDP port {port}: {reason}"),
    ("zep", r"group num not set!", "SIP_GROUP_NUM is not set"),
    ("zep", r"no proxy or server set", "no account has a SIP server: set SIP_REGISTRAR"),
    ("zep", r"set addr error!", "zep cannot find a way to the SIP server"),
    ("zep", r"App init error!", "zep cannot start with these settings"),
    ("ata", r"bind:.*", "ata cannot have a port of the SMS service: {reason}"),
    ("ata", r"listen sock failed!:.*", "ata cannot have a port of group mode: {reason}"),
]

# Seconds from the moment when zep knows its address to its first line.
LINK_TIME = 10


class Gateway:
    """Starts the programs. The setting ZEP_OPTIONS, which no program reads, is added to zep's command line."""

    def __init__(self, board):
        self.board = board
        self.programs = {}
        for name in ("/etc/resolv.conf", "/etc/hosts"):  # zep does not start without them
            board.path(name).touch()
        self.start("vboard")
        self.channels = range(1, self.gsm.channels + 1)
        self.gsm.command("trace", "on")
        for name in ("mg", "ata", "zep"):
            self.start(name)

    def start(self, name):
        """Starts a program, also one that has ended, and waits until the next may follow."""
        if name in self.programs:
            self.programs[name].stop()
        {"vboard": self._start_vboard, "mg": self._start_mg, "ata": self._start_ata, "zep": self._start_zep}[name]()

    def ended(self):
        """The names of the programs that no longer run, in the order of their start."""
        return [name for name, program in self.programs.items() if not program.running]

    def check(self):
        """Fails when a program has ended or could not start."""
        for name in self.ended():
            raise AssertionError(f"{name} ended with status {self.programs[name].wait()}")
        for name in self.programs:
            self._check_log(name)

    def stages(self):
        """For each channel, how far its module has come in its first set-up."""
        def stage(channel):
            events = "\n".join(self.gsm.events(channel))
            return next(name for command, name in reversed(STAGES) if command in events)

        return [stage(channel) for channel in self.channels]

    def wait_until_ready(self, show=lambda stages: None):
        """Until every module has worked off its settings. `show` is given the stages again and again."""
        def ready():
            self.check()
            stages = self.stages()
            show(stages)
            return set(stages) == {"ready"}

        wait_for(ready, "the set-up of every module", SET_UP_TIME, pause=0.5)

    def logged_in(self):
        """The channels whose SIP account is in service."""
        return [channel for channel in self.channels if self.board.setting(f"STATUS_LINE{channel - 1}") == "LOGIN"]

    def _start_vboard(self):
        self.gsm = VirtualBoard(self.board)
        self.programs["vboard"] = self.gsm.program

    def _start_mg(self):
        mg = self.programs["mg"] = self.board.start("mg")
        mg.wait_until(lambda: mg.log().count("listening on") == len(self.channels), "its sockets")

    def _start_ata(self):
        ata = self.programs["ata"] = self.board.start("ata")
        ata.wait_until(self.board.path(f"/tmp/.zepui{self.channels[-1] - 1}").exists, "its links")

    def _start_zep(self):
        options = shlex.split(self.board.setting("ZEP_OPTIONS") or "")
        zep = self.programs["zep"] = self.board.start("zep", "--syscfg", *options)

        def has_logged(text):
            self._check_log("zep")
            return text in zep.log()

        zep.wait_until(lambda: has_logged("Client ="), "its address")
        zep.wait_until(lambda: has_logged("create socket"), "a line with an account: see SIP_CONTACT0_GROUP and "
                       "SIP_CONTACT0_DIAL_DIGITS", LINK_TIME)

    def _check_log(self, name):
        log = self.programs[name].log()
        for program, pattern, complaint in FAILURES:
            if program == name and (found := re.search(pattern, log)):
                raise AssertionError(complaint.format(line=found[0], reason=found[0].rpartition(":")[2].strip(),
                                                      port=self.board.setting("SIP_LOCAL_PORT") or 5060))
