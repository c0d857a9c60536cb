"""The whole gateway, registered and with every module set up, while nothing happens."""

import time

from support.site import SERVER, Site

from rig import LINES, Row, new_board, start_baresip
from usage import cpu_seconds, megabytes, resident_kb, wake_ups

SECONDS = 60
# The one timer that is due in that time: the keep-alive.
KEEPALIVE_SECONDS = 10
REGISTRATION_SECONDS = 3600


def measure():
    with new_board() as board:
        site = Site(board, TELPORT=LINES, **{f"SIP_LINE{line}_GROUP": 0 for line in range(LINES)},
                    SIP_CONTACT0_EXPIRED=REGISTRATION_SECONDS, SIP_KEEPALIVE_INTERVAL=KEEPALIVE_SECONDS,
                    LED_BLINKING=1)
        phone = start_baresip(board, server=SERVER, password="change-me")
        zep, ata = site.gateway.programs["zep"], site.gateway.programs["ata"]

        woken, zep_cpu, ata_cpu = wake_ups(zep), cpu_seconds(zep), cpu_seconds(ata)
        time.sleep(SECONDS)
        woken = wake_ups(zep) - woken
        zep_percent = 100 * (cpu_seconds(zep) - zep_cpu) / SECONDS
        ata_percent = 100 * (cpu_seconds(ata) - ata_cpu) / SECONDS
        zep_mb, ata_mb, baresip_mb = (megabytes(resident_kb(each)) for each in (zep, ata, phone.program))
        site.gateway.check()

    timers = SECONDS // KEEPALIVE_SECONDS
    return [
        Row(f"resident memory of `zep` at rest, {LINES} lines", "at most 0.6 of baresip",
            f"{zep_mb:.2f} MB; baresip {baresip_mb:.2f} MB; ratio {zep_mb / baresip_mb:.2f}",
            zep_mb <= 0.6 * baresip_mb),
        Row(f"resident memory of `ata`, {LINES} channels", "at most 3.5 MB", f"{ata_mb:.2f} MB", ata_mb <= 3.5),
        # A loop that spins never sleeps, and so is never woken.
        Row("CPU of `zep` at rest", "wakes only for its timers",
            f"{woken} wake-ups for {timers} timers in {SECONDS} s; {zep_percent:.3f} %",
            woken <= timers and zep_percent < 0.1),
        Row("CPU of `ata` at rest", "under 0.5 % of a core", f"{ata_percent:.2f} %", ata_percent < 0.5),
    ]
