"""The harness must notice what it promises to notice."""

import socket
from pathlib import Path

import pytest

from driver.waiting import wait_for


def test_a_sanitizer_report_fails_the_test(board):
    program = board.start("vboard")
    program.wait_for_log("ready")
    board.run("sh", "-c", f"kill -SEGV {program.pid}")
    program.wait()
    with pytest.raises(AssertionError, match="AddressSanitizer|SIGSEGV"):
        board.close()


def test_nothing_that_a_program_started_is_left(board):
    child = board.start("sh", "-c", "sleep 300 & echo $!; wait").wait_for_log(r"^(\d+)\n")[1]
    board.close()

    def has_ended():
        try:
            return not Path(f"/proc/{child}/cmdline").read_bytes()
        except OSError:
            return True

    wait_for(has_ended, "the end of the child")


def test_has_only_a_loopback_unless_it_was_warned(isolated):
    with socket.create_server(("127.0.0.1", 0)) as server:
        socket.create_connection(server.getsockname()).close()
    assert not isolated or not Path("/proc/self/net/route").read_text().splitlines()[1:]
