"""zep's accounts against a real registrar, and zep as a process."""

import os
from pathlib import Path

import pytest

from support.agent import Agent, account, provide_resolver_files
from support.kamailio import Kamailio

PASSWORD = "sesame-4711"


@pytest.mark.parametrize("qop", [True, False], ids=["qop", "no_qop"])
def test_registers_refreshes_and_logs_out(board, qop):
    kamailio = Kamailio(board, qop=qop)
    agent = Agent(board, *account(kamailio.address), "-e", 4)
    agent.channel.expect("RSIP")
    agent.channel.expect("SVRD0")
    kamailio.expect("challenged REGISTER 100")
    for _ in range(3):
        kamailio.expect("registered 100")
    assert ("qop=auth" in agent.program.log().replace('"', "")) == qop

    agent.channel.send(":logout")
    agent.channel.expect("logout")
    kamailio.expect("unregistered 100")
    agent.channel.send(":login")
    agent.channel.expect("SVRD0")


def test_a_wrong_password_registers_nobody(board):
    kamailio = Kamailio(board)
    agent = Agent(board, *account(kamailio.address, password="wrong"))
    for _ in range(2):
        kamailio.expect("refused REGISTER 100")
    assert "registered 100" not in kamailio.events()
    assert agent.channel.texts() == ["RSIP"]


def test_the_registration_comes_back_after_its_server(board):
    board.configure(NON_INVITE_TS_EXP=2)
    kamailio = Kamailio(board)
    agent = Agent(board, *account(kamailio.address), "-e", 4, "--rereg-inval", 1)
    agent.channel.expect("SVRD")
    kamailio.stop()
    agent.channel.expect("RSIP")
    kamailio.start()
    kamailio.expect("registered 100")
    agent.channel.expect("SVRD")


@pytest.mark.parametrize("source", ["command_line", "envcfg", "syscfg"])
def test_the_password_is_not_logged(board, source):
    kamailio = Kamailio(board, password=PASSWORD)
    keys = {"SIP_GROUP_NUM": "1", "SIP_REGISTRAR": kamailio.address, "SIP_CONTACT0_GROUP": "0",
            "SIP_CONTACT0_DIAL_DIGITS": "100", "SIP_CONTACT0_LOGIN": "100", "SIP_CONTACT0_PASSWD": PASSWORD}
    if source == "syscfg":
        board.configure(keys)
    arguments = account(kamailio.address, password=PASSWORD) if source == "command_line" else [f"--{source}"]
    agent = Agent(board, *arguments, env=keys if source == "envcfg" else None)
    agent.channel.expect("SVRD0")
    assert PASSWORD not in agent.program.log()


def test_explains_itself_and_otherwise_starts_as_before(board):
    explained = board.run("zep", "-s", "127.0.0.1", "--help")
    assert explained.stdout.startswith("Usage: zep [OPTION]...\n") and "docs/configuration.md" in explained.stdout
    provide_resolver_files(board)
    board.start("zep", "--hel").wait_for_log("unrecognized option '--hel'")


def test_stays_idle_when_it_cannot_start_but_ends_without_a_line(board):
    provide_resolver_files(board)
    idle = board.start("zep")
    idle.wait_for_log("App init error!")
    assert board.start("zep", *account("127.0.0.1")).wait() == 255
    assert idle.running


def test_the_console_is_a_link_and_its_end_does_not_spin_the_loop(board):
    kamailio = Kamailio(board)
    provide_resolver_files(board)
    arguments = " ".join(account(kamailio.address))
    script = f"printf 'hd\\nhu' | zep {arguments} -e 2 --no-ui --mg /tmp/mg0 & echo pid=$!; wait"
    zep = board.start("sh", "-c", script)
    zep.wait_for_log("receive ui: hd$")
    zep.wait_for_log("receive ui: hu$")
    zep.wait_for_log("^SVRD0$")

    stat = Path(f"/proc/{zep.wait_for_log('pid=([0-9]+)')[1]}/stat")

    def processor_seconds():
        return sum(map(int, stat.read_text().split()[13:15])) / os.sysconf("SC_CLK_TCK")

    kamailio.expect("registered 100")
    before = processor_seconds()
    for _ in range(3):
        kamailio.expect("registered 100")
    assert processor_seconds() - before < 0.3
