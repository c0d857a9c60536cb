"""The channel controller on the virtual board, with the test in the place of the SIP agent."""

import signal
import time

from support.link import Link
from driver.vboard import VirtualBoard

POLLS = ("command AT+CREG?", "command AT+CSQ")
# Seconds between two polls of a module's status.
POLL_PERIOD = 5


def test_eight_channels_register_and_carry_a_call_each_way(board):
    board.configure(TELPORT=8, L8_FW2VOIP_AUTH_MODE="PASSWD", L8_FW_TO_VOIP_PASSWD="47")
    vboard = VirtualBoard(board)
    links = {channel: Link(board, channel) for channel in range(1, 9)}
    board.start("ata")
    for channel, link in links.items():
        link.expect("hu", "HWS")
        link.tell("SVRD")
        board.wait_for_setting(f"L{channel}_GSM_STATUS", "LOGIN")
        board.wait_for_setting(f"STATUS_LINE{channel - 1}", "LOGIN")
    vboard.wait_until_set_up()

    vboard.ring(8, "+15550100")
    links[8].expect("hd")
    vboard.expect(8, "answered")
    links[8].tell("dl")
    vboard.expect(8, "prompt passwd")
    vboard.press(8, "47#200#")
    links[8].expect("RPID +15550100", "200#")
    links[8].tell("wt")
    vboard.expect(8, "tone ringback")
    links[8].tell("ss", "CONNECTED")
    links[8].expect("hd")

    links[1].tell("ci(100,Some One)", "fw5550101")
    vboard.expect(1, "dialled 5550101")
    vboard.answer(1)
    links[1].expect("hd")
    links[1].tell("DTMF 5")
    vboard.expect(1, "key 5")

    links[1].tell("idle")
    vboard.expect(1, "hung up")
    vboard.hang_up(8)
    for channel in (1, 8):
        links[channel].expect("hu")


def test_a_lost_agent_stops_the_media_daemon_of_this_board_only(board, make_board):
    other_board = make_board()
    own_mg, other_mg = (each.start("mg") for each in (board, other_board))
    for each in (board, other_board):
        each.wait_for_file("/tmp/mg0")
    VirtualBoard(board).command("network", 1, "off")
    link = Link(board, 1)
    board.start("ata")
    link.expect("hu")
    link.tell("SVRD")
    board.wait_for_setting("STATUS_LINE0", "LOGIN")

    board.path("/tmp/.zepui_cli0").unlink()
    link.tell("rg0")  # refused, because the module is not registered
    board.wait_for_setting("STATUS_LINE0", "LOGOUT")
    assert own_mg.wait() in (0, -signal.SIGTERM)
    assert other_mg.stop(signal.SIGKILL) == -signal.SIGKILL


def test_takes_commands_through_the_control_fifo_of_the_board(board):
    vboard = VirtualBoard(board)
    vboard.command("trace", "on")
    links = [Link(board, channel) for channel in range(1, 5)]
    ata = board.start("ata")
    links[1].expect("hu")
    with open(board.path("/etc/ipin"), "w") as fifo:
        fifo.write("AT2I\n")
    vboard.expect(2, "command ATI")
    assert "SYS ERROR" not in ata.log() and "create ipin callback fail!" not in ata.log()


def test_explains_itself_and_otherwise_takes_no_options(board):
    explained = board.run("ata", "--help")
    assert explained.stdout.startswith("Usage: ata\n") and "docs/configuration.md" in explained.stdout
    assert "gpio" not in explained.stdout + explained.stderr
    assert board.run("ata", "--hel", check=False).returncode == 255


def test_a_busy_agent_gets_every_key_of_a_call_in_order_and_keeps_its_line(board):
    board.configure(TELPORT=1, L1_FW_NUM_TO_VOIP="200")
    mg = board.start("mg")
    board.wait_for_file("/tmp/mg0")
    vboard = VirtualBoard(board)
    link = Link(board, 1)
    ata = board.start("ata")
    link.expect("hu", "HWS")
    link.tell("SVRD")
    board.wait_for_setting("STATUS_LINE0", "LOGIN")
    vboard.wait_until_set_up()
    vboard.ring(1, "+15550100")
    link.expect("hd", "RPID +15550100", "200")
    link.tell("CONNECTED")
    vboard.expect(1, "answered")
    link.expect("hd", "hd")  # answered, and then active

    # The agent reads nothing for 3 s, while the caller keys more than its socket holds.
    keys = "0123456789*#9876"
    stalled = time.monotonic()
    vboard.press(1, keys)
    ata.wait_until(lambda: ata.log().count("dtmf_key_press_in_calling(): Key=") == len(keys), "every key")
    time.sleep(max(0.0, stalled + 3 - time.monotonic()))
    assert board.setting("STATUS_LINE0") == "LOGIN"
    link.expect(*keys)
    assert mg.running
    link.tell("idle")
    vboard.expect(1, "hung up")
    link.expect("hu")


def test_an_empty_band_is_set_once(board):
    board.configure(TELPORT=1, GSM_BAND="")
    vboard = VirtualBoard(board)
    board.start("ata")
    vboard.command("trace", "on")
    vboard.wait_until_set_up()
    set_up = len(vboard.events(1))

    def news():
        return vboard.events(1)[set_up:]

    vboard.program.wait_until(lambda: sum(event in POLLS for event in news()) >= 60 // POLL_PERIOD,
                              "a minute of polls", 90)
    assert sum(event.startswith("command AT+CBAND") for event in news()) <= 1
    assert 'command AT+CBAND=""' in vboard.events(1)


def test_ends_without_its_hardware(board):
    assert board.start("ata").wait() == 255

    vboard = VirtualBoard(board)
    ata = board.start("ata")
    board.wait_for_setting("STATUS_LINE3", "LOGOUT")
    vboard.program.stop()
    assert ata.wait() == 255
