"""What a settings file must say before the gateway starts on it. The programs themselves take any text: a number
that is none reads as 0, and a misspelt word as no word at all, which can quietly change what the gateway does."""

import re
from dataclasses import dataclass


@dataclass(frozen=True)
class Words:
    """One of these, or with `several` a list of them; an empty value is as good as none."""
    words: tuple
    several: bool = False


NUMBER = "number"
SWITCH = Words(("0", "1"))
ADMISSION = Words(("PASSWD", "TRUSTLIST", "PASSWD_TRUSTLIST"))

# The keys for which docs/configuration.md gives a number or a list of words, written as it writes them: <n>, <i>
# and <a> stand for the numbers of a channel, a line and an account.
KEYS = {
    "TELPORT": range(1, 9),
    # zep
    "SIP_GROUP_NUM": NUMBER,
    "SIP_LINE<i>_GROUP": NUMBER,
    "SIP_LOCAL_PORT": NUMBER,
    "SIP_CONTACT<a>_GROUP": NUMBER,
    "SIP_CONTACT<a>_DISABLE": SWITCH,
    "SIP_CONTACT<a>_EXPIRED": NUMBER,
    "SIP_MWI": NUMBER,
    "SIP_CONTACT<a>_SUBSCRIBE_EXPIRED": NUMBER,
    "SIP_MSG_POUND_AS_POUND": SWITCH,
    "SIP_KEEPALIVE_INTERVAL": NUMBER,
    "RETRANSMIT_T1": NUMBER,
    "RETRANSMIT_T2": NUMBER,
    "INVITE_TS_EXP": NUMBER,
    "NON_INVITE_TS_EXP": NUMBER,
    "UNANSWER_EXP": NUMBER,
    "UNANSWER_FW_EXP": NUMBER,
    "CALLEE_UNANSWER_EXP": NUMBER,
    "SIP_OUTBAND_DTMF_TYPE": NUMBER,
    "DTMF_PAYLOAD_TYPE": NUMBER,
    "P<a>_AUDIO_CODEC_PREFERENCE": Words(("ulaw", "alaw", "g7231", "g729", "g729a", "g729ab", "gsm"), several=True),
    "SIP_CONTACT<a>_CALL_WAIT": NUMBER,
    "SIP_CONTACT<a>_FORWARD_TYPE": NUMBER,
    # ata
    "L<n>_DISABLE_OUT": NUMBER,
    "ENDPOINT_TYPE": Words(("SIP", "H323")),
    "SIP_183": SWITCH,
    "CALLER_ANONYMOUS": SWITCH,
    "PSTN_FW_FAIL": NUMBER,
    "L<n>_DISABLE_IN": NUMBER,
    "POUND_KEY_AS_DIGIT": NUMBER,
    "L<n>_FW2VOIP_AUTH_MODE": ADMISSION,
    "L<n>_FW2PSTN_AUTH_MODE": ADMISSION,
    "USE_LOADED_DIGIT_MAP": SWITCH,
    "INBAND_DTMF": SWITCH,
    "H323_INBAND_DTMF": SWITCH,
    "DTMF_MIN_T_GAP": NUMBER,
    "SMS_MODE": Words(("RELAY", "DIAL")),
    "SMS_DIAL_ENABLE": NUMBER,
    "SMS_SENDER": SWITCH,
    "SMS_PORT": NUMBER,
    "L<n>_GROUP_MODE": Words(("SVR", "CLI")),
    "GSM<n>_PW": NUMBER,
    "NO_CARRIER_REBOOT": SWITCH,
    "LED_BLINKING": NUMBER,
    "O_L<n>_LED": NUMBER,
}

# As the programs read them: decimal, or hexadecimal behind 0x.
A_NUMBER = re.compile(r"-?[0-9]+|0[xX][0-9a-fA-F]+")
# zep also parts codecs by blanks and colons.
WORD_SEPARATORS = re.compile(r"[\s,:]+")
DEFAULT_EXPIRY = 300


def check(file):
    """Raises AssertionError with a line that names the file, the line and the key of the first fault."""
    settings = read(file)
    for key, (line, value) in settings.items():
        if complaint := complaint_about(key, value):
            raise AssertionError(f"{file}: line {line}: {complaint}")
    if fault := account_without_server(settings):
        line, complaint = fault
        raise AssertionError(f"{file}: line {line}: {complaint}")


def read(file):
    """Key: (line number, value), of lines that `syscfg load` has taken; the last line of a key counts."""
    settings = {}
    with open(file, encoding="utf-8", errors="replace") as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            if line and not line.startswith("#"):
                key, _, value = line.partition("=")
                settings[key.strip()] = (number, value.strip())
    return settings


def rule_of(key):
    return next((rule for pattern, rule in _PATTERNS if pattern.fullmatch(key)), None)


def complaint_about(key, value):
    rule = rule_of(key)
    if isinstance(rule, range):
        return None if value in map(str, rule) else f"{key} must be {rule.start} to {rule.stop - 1}"
    if rule == NUMBER:
        return None if A_NUMBER.fullmatch(value) else f"{key} must be a number, not '{value}'{_comment_hint(value)}"
    if isinstance(rule, Words):
        given = [word for word in WORD_SEPARATORS.split(value) if word] if rule.several else [value] * bool(value)
        if wrong := next((word for word in given if word not in rule.words), None):
            kind = "name only" if rule.several else "be one of"
            return f"{key} must {kind} {', '.join(rule.words)}, not '{wrong}'{_comment_hint(value)}"
    return None


def account_without_server(settings):
    """(line, complaint) for the first account that registers with no server to register at; None when none does.
    zep would take its own address for the server when it may also work without one."""
    def value(key):
        return settings.get(key, (None, ""))[1]

    if any(value(key) for key in ("SIP_REGISTRAR", "SIP_PROXY")):
        return None
    groups = _number(value("SIP_GROUP_NUM") or "0")
    for key, (line, group) in sorted(settings.items(), key=lambda setting: setting[1][0]):
        if not (found := re.fullmatch(r"SIP_CONTACT(\d+)_GROUP", key)) or not 0 <= _number(group) < groups:
            continue
        prefix = f"SIP_CONTACT{found[1]}_"
        if value(prefix + "DISABLE") == "1" or value(prefix + "SERVER") or value(prefix + "PROXY"):
            continue
        expired = settings.get(prefix + "EXPIRED")
        if expired and _number(expired[1]) == 0:
            continue
        if expired:
            return expired[0], (f"{prefix}EXPIRED: the account registers, but has no SIP server: set SIP_REGISTRAR, "
                                "or 0 here for a trunk")
        return line, (f"{key}: the account registers ({prefix}EXPIRED is {DEFAULT_EXPIRY} when unset), but has no "
                      f"SIP server: set SIP_REGISTRAR, or {prefix}EXPIRED=0 for a trunk")
    return None


def _number(text):
    """Of a text that A_NUMBER matches."""
    return int(text, 16) if text[:2] in ("0x", "0X") else int(text)


def _comment_hint(value):
    return " (a comment is a line of its own)" if "#" in value else ""


_PATTERNS = [(re.compile(re.sub(r"<[nia]>", r"[0-9]+", key)), rule) for key, rule in KEYS.items()]
