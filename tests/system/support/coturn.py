"""A real STUN server."""

from driver.network import is_bound

STUN_PORT = 3478


def start_coturn(board, host):
    server = board.start("turnserver", "-n", "--stun-only", "--no-cli", "--no-tcp", "--no-tls", "--no-dtls",
                         "--relay-threads=0", f"--listening-ip={host}", f"--listening-port={STUN_PORT}",
                         "--log-file=stdout", f"--pidfile={board.path('/tmp/turnserver.pid')}",
                         f"--db={board.path('/tmp/turndb')}")
    server.wait_until(lambda: is_bound(STUN_PORT), "its port")
    return server
