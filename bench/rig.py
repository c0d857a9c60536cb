"""What the measures share."""

import contextlib
import shutil
from pathlib import Path
from typing import NamedTuple

from support.agent import Agent, account
from support.baresip import Baresip

from driver.board import Board

BUILD = Path(__file__).resolve().parents[1] / "build/release"

LINES = 8
USER = "100"
ZEP_PORT = 5060
BARESIP_PORT = 5080
CALLER_PORT = 5090


class Row(NamedTuple):
    measure: str
    target: str
    measured: str
    met: bool


@contextlib.contextmanager
def new_board():
    board = Board(BUILD / "bin")
    try:
        yield board
    finally:
        board.stop_programs()
        shutil.rmtree(board.root, ignore_errors=True)


def start_agent(board):
    """zep and mg, with every line ready for calls and no server between them and the caller."""
    agent = Agent(board, *account(f"127.0.0.1:{CALLER_PORT}", USER), "-e", 0, "--noalive", lines=LINES)
    for channel in agent.channels:
        channel.expect("SVRD")
    agent.program.wait_until(lambda: agent.program.log().count("PCMU/8000\tulaw") >= LINES, "its daemon")
    return agent


def start_baresip(board, **options):
    return Baresip(board, USER, BARESIP_PORT, observed=False, **options)
