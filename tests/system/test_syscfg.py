"""The syscfg program."""


def test_stores_prints_and_removes_a_value(board):
    board.path("/etc").rmdir()
    board.run("syscfg", "set", "L1_GSM_MODULE", " GTM900\r")
    assert board.run("syscfg", "get", "L1_GSM_MODULE").stdout == " GTM900\r\n"

    board.run("syscfg", "unset", "L1_GSM_MODULE")
    missing = board.run("syscfg", "get", "L1_GSM_MODULE", check=False)
    assert (missing.returncode, missing.stdout) == (1, "")
    assert board.run("syscfg", "set", "KEY", check=False).returncode == 2


def test_lists_without_secrets(board):
    board.configure(SIP_CONTACT0_PASSWD="one", ADMIN_PASSWORD="two", ECM_CRYPT_KEY="three", GSM1_PW=5, NOTE="a\nb")
    assert board.run("syscfg", "list").stdout.splitlines() == [
        "ADMIN_PASSWORD=********",
        "ECM_CRYPT_KEY=********",
        "GSM1_PW=5",
        r"NOTE=a\x0ab",
        "SIP_CONTACT0_PASSWD=********",
    ]


def test_loads_a_file_whole_or_not_at_all(board):
    good = "# a comment\n\nTELPORT = 2\r\nRULE=#1=2#\n"
    refused = board.run("syscfg", "load", board.write("/tmp/bad", good + "oops\n"), check=False)
    assert refused.returncode != 0 and "line 5" in refused.stderr
    assert board.run("syscfg", "list").stdout == ""

    board.run("syscfg", "load", board.write("/tmp/good", good))
    assert board.run("syscfg", "list").stdout == "RULE=#1=2#\nTELPORT=2\n"

    board.run("syscfg", "reset")
    assert board.setting("TELPORT") is None
