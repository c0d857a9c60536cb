"""Keeps a gateway running, as the board would, and shows what its GSM side notices."""

import os
import select
import sys
import time

# Seconds
TICK = 0.1
RESTART_PAUSE = 1
LOGIN_POLL = 2


def serve(gateway, on_terminal):
    """Until it is interrupted. What is typed on a terminal goes to vboard's console, and its end ends this too."""
    news = News(gateway)
    news.show_logins()
    print("This is the board's console: type help. Ctrl-C stops the gateway." if on_terminal else
          "The gateway runs until it is interrupted.")
    keyboard = [sys.stdin] if on_terminal else []
    while True:
        typing = select.select(keyboard, [], [], TICK)[0]
        for name in gateway.ended():
            print(f"{name} ended with status {gateway.programs[name].wait()}; starting it again.")
            time.sleep(RESTART_PAUSE)
            gateway.start(name)
        if typing:
            typed = os.read(sys.stdin.fileno(), 4096)
            if not typed:
                return
            gateway.gsm.program.type(typed.decode(errors="replace").rstrip("\n"))
        news.show_console()
        news.show_logins()


class News:
    def __init__(self, gateway):
        self._gateway = gateway
        self._shown = {gateway.gsm.program.log_path: gateway.gsm.program.log_path.stat().st_size}
        self._logins = None
        self._next_poll = 0

    def show_console(self):
        path = self._gateway.gsm.program.log_path
        with open(path, "rb") as log:
            log.seek(self._shown.get(path, 0))
            print(log.read().decode(errors="replace"), end="")
            self._shown[path] = log.tell()

    def show_logins(self):
        if time.monotonic() < self._next_poll:
            return
        self._next_poll = time.monotonic() + LOGIN_POLL
        logins = self._gateway.logged_in()
        if logins != self._logins:
            self._logins = logins
            print(f"Channels in service for SIP: {' '.join(map(str, logins)) or 'none; zep keeps trying'}")
