"""What ./run does after its build, with the programs under test."""

import os
import re
import shlex
import shutil
import signal
import socket
import time
from pathlib import Path

import pytest

from launcher import settings
from support.site import EXAMPLES, SERVER, install_example
from driver.vboard import SET_UP_TIME
from driver.waiting import wait_for

# Seconds
SECONDS_TO_REFUSE = 10


@pytest.fixture
def launch(board, request):
    """Starts the launcher, and in the end removes the logs that it leaves."""
    started = []

    def start(*arguments, on_terminal=False):
        command = ["/usr/bin/python3", "-u", "-m", "launcher", request.config.getoption("--programs").resolve(),
                   *arguments]
        if on_terminal:
            command = ["script", "-qec", "exec " + shlex.join(map(str, command)), "/dev/null"]
        started.append(board.start(*command, name="run", env={"PYTHONPATH": str(EXAMPLES.with_name("scripts"))}))
        return started[-1]

    yield start
    for run in started:
        run.stop()
        if root := board_of(run):
            shutil.rmtree(root)


def board_of(run):
    found = re.search(r"Their logs are in (/tmp/board\.\w+)/log", run.log())
    return found and found[1]


def programs_of(run):
    """Their process ids, by name."""
    programs = {}
    for process in Path("/proc").glob("[0-9]*"):
        try:
            if f"BOARD_ROOT={board_of(run)}\0".encode() in (process / "environ").read_bytes():
                programs[(process / "comm").read_text().strip()] = int(process.name)
        except OSError:  # gone, or somebody else's
            pass
    return programs


def test_demonstrates_offers_the_console_restarts_programs_and_leaves_nothing(launch):
    run = launch(on_terminal=True)
    run.wait_for_log("^SMS, GSM to SIP: ", SET_UP_TIME)
    run.wait_for_log("in service for SIP: 1 2 3 4")
    run.type("signal 9 1")
    run.wait_for_log("^error: no such channel")

    before = programs_of(run)
    os.kill(before["ata"], signal.SIGKILL)
    run.wait_for_log("^ata ended with status -9; starting it again")
    wait_for(lambda: programs_of(run).get("ata", before["ata"]) != before["ata"], "a new ata", pause=0.3)
    run.type("trace on")
    run.wait_for_log("^4: command ATH")

    run.type("\x03")
    assert run.wait() == 128 + signal.SIGINT
    assert programs_of(run) == {}
    assert [entry.name for entry in Path(board_of(run)).iterdir()] == ["log"]


def test_a_step_that_fails_is_reported(launch):
    run = launch()
    run.wait_for_log("found")
    board = Path(board_of(run))
    (board / "etc/syscfg/L1_DISABLE_OUT").write_text("1")
    assert run.wait(SET_UP_TIME) == 1
    assert run.log().splitlines()[-1].startswith("run: Call, SIP to GSM failed: ")
    assert programs_of(run) == {}


# Ctrl-C as a shell expects, a supervisor's stop as an ordinary end.
@pytest.mark.parametrize("how, status", [(signal.SIGINT, 130), (signal.SIGTERM, 0)], ids=["ctrl_c", "stop"])
def test_runs_with_a_file_until_it_is_interrupted(launch, board, how, status):
    run = launch(install_example(board, "trunk.conf", {"192.0.2.10": SERVER}))
    run.wait_for_log("in service for SIP: 1 2 3 4 5 6 7 8\n.* until it is interrupted", SET_UP_TIME)
    assert "SIPp" not in run.log()
    os.kill(run.pid, how)
    assert run.wait() == status
    assert programs_of(run) == {}


def test_says_in_one_line_why_it_cannot_start(launch, board):
    def complaint(*arguments, at_once=False):
        started = time.monotonic()
        run = launch(*arguments)
        assert run.wait() == 1
        assert "Traceback" not in run.log() and programs_of(run) == {}
        if at_once:
            assert time.monotonic() - started < SECONDS_TO_REFUSE and "Starting" not in run.log()
        return run.log().splitlines()[-1]

    for replacements, expected in [
        ({"TELPORT=4": "TELPORT 4"}, "line 4 is not KEY=VALUE"),
        ({"TELPORT=4": "TELPORT=9"}, "TELPORT must be 1 to 8"),
        ({"--gateway": "--gatewy"}, "ZEP_OPTIONS: unrecognized option '--gatewy'"),
        ({"SIP_GROUP_NUM=1": ""}, "SIP_GROUP_NUM is not set"),
        # With that option and no account, zep works peer to peer.
        ({"--gateway 1": "", "SIP_PROXY=": "#"}, "set SIP_REGISTRAR"),
        ({"--gateway 1": "", "SIP_CONTACT0_GROUP=0": ""}, "see SIP_CONTACT0_GROUP"),
    ]:
        assert expected in complaint(install_example(board, "demo.conf", replacements))

    # These are found before anything starts.
    for replacements, expected in [
        ({"EXPIRED=120": "EXPIRED=two minutes"}, "line 20: SIP_CONTACT0_EXPIRED must be a number, not 'two minutes'"),
        ({"MODE=PASSWD": "MODE=PASSWD   # ask for a PIN"}, "line 34: L4_FW2VOIP_AUTH_MODE must be one of PASSWD,"),
        ({"SIP_REGISTRAR=": "#"}, "line 20: SIP_CONTACT0_EXPIRED: the account registers, but has no SIP server"),
        ({"--gateway 1": "--p2p", "SIP_REGISTRAR=": "#", "SIP_CONTACT0_EXPIRED=120": ""},
         "line 14: SIP_CONTACT0_GROUP: the account registers (SIP_CONTACT0_EXPIRED is 300 when unset)"),
    ]:
        said = complaint(install_example(board, "pbx.conf", replacements), at_once=True)
        assert said.startswith(f"run: {board.path('/etc/pbx.conf')}: ") and expected in said

    for port in (5060, 5062):
        with socket.socket(type=socket.SOCK_DGRAM) as squatter:
            squatter.bind(("127.0.0.1", port))
            assert f"cannot have UDP port {port}: Address already in use" in complaint()


def test_checks_the_keys_and_words_of_the_configuration_page():
    page = (EXAMPLES.with_name("docs") / "configuration.md").read_text()
    for key, rule in settings.KEYS.items():
        assert f"`{key}`" in page
        for word in getattr(rule, "words", ()):
            assert f"`{word}`" in page, key
