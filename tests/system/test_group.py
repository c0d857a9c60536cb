"""Group mode between three gateways, each in a network namespace of its own on one bridge."""

from support.link import Link
from driver.vboard import VirtualBoard

# The server drops a client 65 s after its last message.
EXPIRY_TIME = 100


class Gateway:
    def __init__(self, board, host, **settings):
        board.configure(TELPORT=1, **settings)
        self.board = board
        self.host = host
        self.gsm = VirtualBoard(board)
        self.link = Link(board, 1)
        self.ata = board.start("unshare", "--net", "ata", name="ata")
        self.link.expect("hu")

    def plug_in(self):
        port = f"port{self.host}"
        self.board.run("ip", "link", "add", port, "up", "master", "lan", "type", "veth", "peer", "eth0", "netns",
                       self.ata.pid)
        for command in (f"address add 192.0.2.{self.host}/24 dev eth0", "link set eth0 up"):
            self.board.run("nsenter", "--target", self.ata.pid, "--net", "ip", *command.split())


def test_forwarding_follows_the_idle_client(make_board, private_network):
    server = Gateway(make_board(), 1, L1_GROUP_MODE="SVR")
    first = Gateway(make_board(), 2, L1_GROUP_MODE="CLI", L1_GSM_NUMBER="5550102")
    second = Gateway(make_board(), 3, L1_GROUP_MODE="CLI", L1_GSM_NUMBER="5550103")
    server.board.run("ip", "link", "add", "lan", "up", "type", "bridge")
    server.plug_in()
    server.gsm.wait_until_set_up()

    # Neither client knows the server's address.
    first.plug_in()
    server.gsm.expect(1, "forwarding to 5550102")
    second.plug_in()
    server.ata.wait_for_log("num=5550103")

    first.link.tell("SVRD")
    first.gsm.ring(1, "5550199")
    server.gsm.expect(1, "forwarding to 5550103")

    second.ata.stop()
    first.gsm.hang_up(1)
    server.gsm.expect(1, "forwarding to 5550102", EXPIRY_TIME)
    assert server.gsm.events(1) == ["forwarding to 5550102", "forwarding off", "forwarding to 5550103",
                                    "forwarding off", "forwarding to 5550102"]
