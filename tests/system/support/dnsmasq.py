"""A real name server on 127.0.0.1. Its port is 53, so a test that starts it needs `private_network`."""

from driver.network import is_bound


def start_dnsmasq(board, *records):
    """Serves the domain "test" and makes itself the board's name server. `records` are its own options."""
    board.write("/etc/resolv.conf", "nameserver 127.0.0.1\n")
    server = board.start("dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                         "--listen-address=127.0.0.1", "--bind-interfaces", "--local=/test/", *records)
    server.wait_until(lambda: is_bound(53), "its port")
    return server
