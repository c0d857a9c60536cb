"""SIPp as one end of one call. A scenario is a list of the steps below; anything unforeseen fails it."""

from .network import is_bound

USER = "200"


class Sipp:
    """Calls the user `service` at `remote` ("host:port") when that is given, and otherwise waits for a call.
    With several `calls` it keeps no messages; `options` go to its command line."""

    def __init__(self, board, port, steps, *, remote=None, service="100", calls=1, options=()):
        self.address = f"127.0.0.1:{port}"
        scenario = board.write(f"/sipp-{port}.xml", "\n".join(
            ['<?xml version="1.0"?>', '<scenario name="call">', *steps, "</scenario>", ""]))
        self._trace = board.path(f"/log/sipp-{port}.messages")
        self.program = board.start(
            "sipp", *([remote] if remote else []), "-sf", scenario, "-m", calls, "-s", service,
            "-i", "127.0.0.1", "-p", port, "-mi", "127.0.0.1", "-ci", "127.0.0.1", "-nostdin",
            *(["-trace_msg", "-message_file", self._trace] if calls == 1 else []), *options)
        if not remote:
            self.program.wait_until(lambda: is_bound(port), "its port")

    def messages(self):
        """All that it has sent and received, as text."""
        return self._trace.read_text(errors="replace") if self._trace.exists() else ""

    def finish(self):
        """Waits for the end of the scenario, which must have gone as written."""
        status = self.program.wait()
        assert status == 0, f"SIPp ended with status {status}:\n{self.messages()}"


def sdp(address="[media_ip]", version=1):
    """PCMU and telephone events. The address "0.0.0.0" holds the call."""
    return (f"v=0\no=sipp 1 {version} IN IP4 [local_ip]\ns=-\nc=IN IP4 {address}\nt=0 0\n"
            "m=audio [media_port] RTP/AVP 0 101\na=rtpmap:0 PCMU/8000\na=rtpmap:101 telephone-event/8000\n")


def expect(what, optional=False):
    """A response by its status, or a request by its method."""
    if isinstance(what, int):
        return f'<recv response="{what}" optional="{str(optional).lower()}" rrs="{str(what == 200).lower()}"/>'
    return f'<recv request="{what}"/>'


def pause(milliseconds):
    return f'<pause milliseconds="{milliseconds}"/>'


# As caller

def place_call():
    """The steps up to an answered call."""
    return [invite(), expect(100, optional=True), expect(180, optional=True), expect(200), request("ACK", 1)]


def message(text):
    headers = _caller_headers("MESSAGE", 1, "[branch]", to_tag=False)
    return _send(f"MESSAGE {_SERVICE} SIP/2.0", headers, text, repeated=True, content_type="text/plain")


def invite(body=sdp()):
    return _invite_transaction("INVITE", body, repeated=True)


def cancel():
    return _invite_transaction("CANCEL")


def ack_failure():
    return _invite_transaction("ACK")


def request(method, cseq, body=""):
    """Within the dialog: the ACK of a 200, a re-INVITE, a BYE."""
    return _send(f"{method} [next_url] SIP/2.0", [*_caller_headers(method, cseq, "[branch]"), "[routes]"], body,
                 repeated=method != "ACK")


# As callee

def take_call():
    """The steps up to an answered call."""
    return [expect_invite(), answer(180), answer(200, sdp()), expect("ACK")]


def expect_invite():
    """Keeps what `answer` needs once a CANCEL has come between; the Via of the two is the same."""
    actions = "".join(f'<ereg regexp=".*" search_in="hdr" header="{header}:" assign_to="{header.lower()}"/>'
                      for header in ("From", "To", "CSeq"))
    return f'<recv request="INVITE" rrs="true"><action>{actions}</action></recv>'


def answer(status, body=""):
    """To the INVITE."""
    headers = ["[last_Via:]", "[last_Record-Route:]", "From:[$from]", "To:[$to];tag=callee",
               "Call-ID: [call_id]", "CSeq:[$cseq]", _CONTACT]
    return _send(f"SIP/2.0 {status} Reason", headers, body)


def confirm():
    """A 200 to the request that came last."""
    return _send("SIP/2.0 200 OK", [f"[last_{header}:]" for header in ("Via", "From", "To", "Call-ID", "CSeq")])


_SERVICE = "sip:[service]@[remote_ip]:[remote_port]"
_CONTACT = f"Contact: <sip:{USER}@[local_ip]:[local_port]>"


def _invite_transaction(method, body="", repeated=False):
    headers = _caller_headers(method, 1, "z9hG4bK-[pid]-[call_number]", to_tag=method == "ACK")
    return _send(f"{method} {_SERVICE} SIP/2.0", headers, body, repeated)


def _caller_headers(method, cseq, branch, to_tag=True):
    return [f"Via: SIP/2.0/UDP [local_ip]:[local_port];branch={branch}",
            f'From: "Bob" <sip:{USER}@[remote_ip]>;tag=caller-[call_number]',
            "To: <sip:[service]@[remote_ip]>" + ("[peer_tag_param]" if to_tag else ""),
            "Call-ID: [call_id]", f"CSeq: {cseq} {method}", _CONTACT, "Max-Forwards: 70"]


def _send(first_line, headers, body="", repeated=False, content_type="application/sdp"):
    lines = [first_line, *headers, *([f"Content-Type: {content_type}"] if body else []), "Content-Length: [len]"]
    text = "\n".join([*lines, "", body])
    attribute = ' retrans="500"' if repeated else ""
    return f"<send{attribute}><![CDATA[\n{text}\n]]></send>"
