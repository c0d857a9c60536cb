"""What ./run does after the build. The arguments are the folder of the programs and, perhaps, a settings file."""

import contextlib
import shlex
import shutil
import signal
import sys
import time
from pathlib import Path

from driver.board import Board
from driver.gateway import Gateway

from . import demo, settings
from .service import serve

STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# What a shell expects after Ctrl-C. The other signals are a supervisor's way to stop the gateway, an ordinary end.
INTERRUPTED = 128 + signal.SIGINT


class Stopped(KeyboardInterrupt):
    def __init__(self, number):
        super().__init__()
        self.number = number


def main(programs_folder, settings_file=None):
    for each in STOP_SIGNALS:
        signal.signal(each, interrupt)
    board = Board(Path(programs_folder).resolve())
    try:
        run(board, settings_file)
        return 0
    except Stopped as stop:
        return INTERRUPTED if stop.number == signal.SIGINT else 0
    except (AssertionError, OSError) as failure:
        print(f"run: {str(failure).splitlines()[0].rstrip(':')}", file=sys.stderr)
        return 1
    finally:
        ignore_interruptions()
        board.stop_programs()
        keep_only_logs(board)


def run(board, settings_file):
    on_terminal = sys.stdin.isatty() and sys.stdout.isatty()
    load_settings(board, settings_file or demo.SETTINGS)
    if not settings_file:
        demo.check_port()

    print(f"Starting vboard, mg, ata and zep. Their logs are in {board.path('/log')}")
    gateway = Gateway(board)
    print("The modules need about 45 s to work off their settings.\n")
    gateway.wait_until_ready(ProgressTable(gateway.channels).show)
    gateway.gsm.command("trace", "off")
    print()

    if not settings_file:
        demo.show(gateway)
        if not on_terminal:
            return
        print(demo.INVITATION)
    serve(gateway, on_terminal)


def load_settings(board, file):
    loaded = board.run("syscfg", "load", Path(file).resolve(), check=False)
    if loaded.returncode != 0:
        raise AssertionError(loaded.stderr.removeprefix("syscfg: "))
    settings.check(file)
    try:
        shlex.split(board.setting("ZEP_OPTIONS") or "")
    except ValueError as reason:
        raise AssertionError(f"{file}: ZEP_OPTIONS: {reason}") from None
    # The board finds names as this machine does.
    for name in ("/etc/resolv.conf", "/etc/hosts"):
        with contextlib.suppress(FileNotFoundError):
            shutil.copyfile(name, board.path(name))


class ProgressTable:
    """A column for each channel, and a row whenever one of them has moved on."""

    def __init__(self, channels):
        self._start = time.monotonic()
        self._stages = None
        self._print_row("", (f"channel {channel}" for channel in channels))

    def show(self, stages):
        if stages != self._stages:
            self._stages = stages
            self._print_row(f"{time.monotonic() - self._start:.0f} s", stages)

    @staticmethod
    def _print_row(label, cells):
        print(f"{label:>6}  " + "".join(f"{cell:11}" for cell in cells).rstrip())


def interrupt(number, _frame):
    ignore_interruptions()
    raise Stopped(number)


def ignore_interruptions():
    """Nothing may cut the tidying up short."""
    for each in STOP_SIGNALS:
        signal.signal(each, signal.SIG_IGN)


def keep_only_logs(board):
    """The store holds passwords."""
    for entry in board.root.iterdir():
        if entry.name != "log":
            shutil.rmtree(entry) if entry.is_dir() else entry.unlink()
    with contextlib.suppress(OSError):  # unless nothing was logged
        board.path("/log").rmdir()
        board.root.rmdir()


sys.exit(main(*sys.argv[1:]))
