"""A network namespace for each test. Run as a program, its status tells whether the machine allows them."""

import ctypes
import fcntl
import os
import socket
import struct
import sys
from pathlib import Path

CLONE_NEWUSER = 0x10000000
CLONE_NEWNET = 0x40000000
SIOCSIFFLAGS = 0x8914
IFF_UP = 1


def isolate():
    """Moves this process into a new network that has only a loopback. False when that is not allowed."""
    if os.environ.get("GATEWAY_NO_NAMESPACES"):
        return False
    if not _unshare(CLONE_NEWNET) and not (_become_root_of_own_users() and _unshare(CLONE_NEWNET)):
        return False
    with socket.socket() as any_socket:
        fcntl.ioctl(any_socket, SIOCSIFFLAGS, struct.pack("16sH22x", b"lo", IFF_UP))
    return True


def is_bound(port, protocol="udp"):
    """Whether some process receives ("udp") or listens ("tcp") on that IPv4 port."""
    state = {"udp": "07", "tcp": "0A"}[protocol]
    rows = (line.split() for line in Path("/proc/self/net", protocol).read_text().splitlines()[1:])
    return any(row[1].endswith(f":{port:04X}") and row[3] == state for row in rows)


def _unshare(flags):
    return ctypes.CDLL(None).unshare(flags) == 0


def _become_root_of_own_users():
    uid, gid = os.geteuid(), os.getegid()
    if not _unshare(CLONE_NEWUSER | CLONE_NEWNET):
        return False
    Path("/proc/self/setgroups").write_text("deny")
    Path("/proc/self/uid_map").write_text(f"0 {uid} 1")
    Path("/proc/self/gid_map").write_text(f"0 {gid} 1")
    return True


if __name__ == "__main__":
    sys.exit(0 if isolate() else 1)
