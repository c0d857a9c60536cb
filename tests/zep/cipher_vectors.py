"""Writes the known answers of cipher_test.cpp to the file named on the command line.

These are the seven datagram ciphers once more, in another language and sharing nothing with the agent's.
"""

import hashlib
import itertools
import struct
import sys

MASK = 0xFFFFFFFF
NOW = 1_704_110_400  # where the tests' clock starts

HEADERS = (
    b"Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1\r\nFrom: <sip:100@example.org>;tag=1\r\n"
    b"To: <sip:2000@example.org>\r\nCall-ID: c\r\nCSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\n"
    b"Content-Length: 5\r\n\r\ncaf\xc3\xa9"
)
REQUEST = b"MESSAGE sip:2000@example.org SIP/2.0\r\n" + HEADERS
RESPONSE = b"SIP/2.0 200 OK\r\n" + HEADERS
EVERY_BYTE = bytes(range(256))


def xor(data, stream):
    return bytes(a ^ b for a, b in zip(data, stream))


def fast(text, key=(27352, 24683, 26947, 71529)):
    padded = b" " * (8 - (len(text) + 1) % 8) + text + b"\0"
    out = b""
    for v0, v1 in struct.iter_unpack(">II", padded):
        for cycle in range(8):
            before, after = cycle * 0x9E3779B9 & MASK, (cycle + 1) * 0x9E3779B9 & MASK
            v0 = v0 + ((v1 * 16 ^ v1 // 32) + v1 ^ before + key[before % 4]) & MASK
            v1 = v1 + ((v0 * 16 ^ v0 // 32) + v0 ^ after + key[after // 2048 % 4]) & MASK
        out += struct.pack(">II", v0, v1)
    return out


def rc4(text, key):
    def stream():
        box, j = list(range(256)), 0
        for i, byte in zip(range(256), itertools.cycle(key or b"\0")):
            j = (j + box[i] + byte) % 256
            box[i], box[j] = box[j], box[i]
        j = 0
        for i in (n % 256 for n in itertools.count(1)):
            j = (j + box[i]) % 256
            box[i], box[j] = box[j], box[i]
            yield box[(box[i] + box[j]) % 256]

    return xor(text, stream())


def et263(text):
    return b"".join(text[at : at + 2] for at in range(38, -1, -2)) + text[40:]


def ecm(text, key=b"lumbertofkix"):
    return xor([byte % 16 * 16 + byte // 16 for byte in text], itertools.cycle(hashlib.md5(key).hexdigest().encode()))


def vos(text, user, password):
    return b"KS" + struct.pack(">HHHBB", 0, 1, 2 + len(user) + len(text), 0, len(user)) + user + rc4(text, password)


def avs(text):
    table, state = [], 0x61767331
    for _ in range(256 * 16):
        state ^= state << 13 & MASK
        state ^= state >> 17
        state ^= state << 5 & MASK
        table.append(state >> 24)
    draw = NOW * 48271 % 0x7FFFFFFF
    row, factor = draw % 256, (NOW | draw) * 48271 % 0x7FFFFFFF % 256
    stream = itertools.cycle(entry ^ factor for entry in table[row * 16 : row * 16 + 16])
    return bytes([row, factor]) + xor(struct.pack(">H", len(text) + 4) + text, stream)


def n2c(text):
    pool = list(range(256))
    table = bytes(pool.pop(j * 7919 % (256 - j)) for j in range(256))
    return struct.pack(">HH", 1, len(text)) + text.translate(table)


# The cipher, its key (empty for the default), the plain text and what goes on the wire.
ANSWERS = [
    ("fast", b"", REQUEST, fast(REQUEST)),
    ("fast", b"", b"7 bytes", fast(b"7 bytes")),
    ("fast", b"", b"8 bytes.", fast(b"8 bytes.")),
    ("fast", b"", b"\r\n\0", fast(b"\r\n\0")),
    ("fast", b"1,2,3,4294967295", EVERY_BYTE, fast(EVERY_BYTE, (1, 2, 3, MASK))),
    ("fast", b"1,2,3", b"a bad key", fast(b"a bad key")),
    ("rc4", b"", REQUEST, rc4(REQUEST, b"")),
    ("rc4", b"s\xc3\xa9cret", EVERY_BYTE * 2, rc4(EVERY_BYTE * 2, b"s\xc3\xa9cret")),
    ("et263", b"", REQUEST, et263(REQUEST)),
    ("ecm", b"", EVERY_BYTE, ecm(EVERY_BYTE)),
    ("ecm", b"another", REQUEST, ecm(REQUEST, b"another")),
    ("vos", b"", REQUEST, vos(REQUEST, b"100", b"password of 100")),
    ("vos", b"", RESPONSE, vos(RESPONSE, b"2000", b"password of 2000")),
    ("avs", b"", EVERY_BYTE, avs(EVERY_BYTE)),
    ("avs", b"", b"1", avs(b"1")),
    ("n2c", b"", EVERY_BYTE, n2c(EVERY_BYTE)),
    ("n2c", b"", b"12345", n2c(b"12345")),
]


def literal(data):
    return '"' + "".join(f"\\{byte:03o}" for byte in data) + '"sv'


with open(sys.argv[1], "w", encoding="ascii") as rows:
    for cipher, *texts in ANSWERS:
        print(f"{{&option_values::gi_{cipher}_crypt, {', '.join(map(literal, texts))}}},", file=rows)
