"""The fixtures that every system test stands on."""

import contextlib
import warnings
from pathlib import Path

import pytest

from driver import network
from support.board import Board


def pytest_addoption(parser):
    default = Path(__file__).resolve().parents[2] / "build/dev/bin"
    parser.addoption("--programs", type=Path, default=default, help="the folder of the programs under test")


@pytest.fixture(autouse=True)
def isolated():
    """Moves the test into a network namespace of its own, and tells whether that was possible."""
    if network.isolate():
        return True
    warnings.warn("no network namespaces here: this test uses the machine's loopback")
    return False


@pytest.fixture
def private_network(isolated):
    """For a test that changes addresses, routes or packet filters, which must never be the machine's."""
    if not isolated:
        pytest.skip("needs a network namespace")


@pytest.fixture
def make_board(request, isolated):
    """Gives a new, empty board at each call."""
    with contextlib.ExitStack() as boards:
        programs = request.config.getoption("--programs").resolve()
        yield lambda: boards.enter_context(contextlib.closing(Board(programs)))


@pytest.fixture
def board(make_board):
    return make_board()
