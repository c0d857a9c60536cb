"""A relay server, in threads of the test: SOCKS 5 with method 219, the two extensions and the keep-alive."""

import contextlib
import hashlib
import select
import socket
import struct
import threading

from driver.waiting import PATIENCE

NO_AUTH, PASSWORD_AUTH, KEYED_AUTH = 0, 2, 219
CONNECT, UDP_ASSOCIATE, UDP_CHANNEL = 1, 3, 4
DATAGRAM_START = b"\0\0\0\1"
CHANNEL_ID = b"\xc1\xc2\xc3\xc4"
KEEPALIVE_REQUEST = b"\xdb\0\0\1" + bytes(6)
KEEPALIVE_ANSWER = b"\xdb\1\0\1" + bytes(6)


def pack_address(address):
    return socket.inet_aton(address[0]) + struct.pack(">H", address[1])


def unpack_address(data):
    return socket.inet_ntoa(data[:4]), struct.unpack(">H", data[4:6])[0]


class RelayServer:
    """Use it in a `with`. Its attributes may be changed while it runs.

    method      the authentication that it chooses, offered or not
    reply_code  what it answers to a request; anything but 0 refuses
    silent      it accepts connections and forwards datagrams, but answers no greeting and no keep-alive
    wildcard    its reply names 0.0.0.0 as the relay address

    A client takes the server's address for its public one, and without the bind extension its own port too.
    One in the server's own network has that port on every address and gets another, so a peer then reaches
    it only by answering to the source of its datagrams.
    """

    def __init__(self, host="127.0.0.1", *, method=PASSWORD_AUTH, user="gateway", password="relay secret",
                 reply_code=0, silent=False, wildcard=False):
        self.host, self.method, self.user, self.password = host, method, user, password
        self.reply_code, self.silent, self.wildcard = reply_code, silent, wildcard
        self.sessions = []
        self._listener = socket.create_server((host, 0))
        self.port = self._listener.getsockname()[1]
        self.address = f"{host}:{self.port}"
        self._acceptor = threading.Thread(target=self._accept, daemon=True)
        self._acceptor.start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def credentials(self):
        """The agent's options for logging in."""
        return ["--relay-user", self.user, "--relay-passwd", self.password]

    def close(self):
        """Takes no more connections and ends every session."""
        with contextlib.suppress(OSError):
            self._listener.shutdown(socket.SHUT_RDWR)
        self._acceptor.join()
        self._listener.close()
        for session in self.sessions:
            session.close()

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                session = Session(self, self._listener.accept()[0])
                self.sessions.append(session)
                session.start()


class Session(threading.Thread):
    """One control connection and its association. The attributes tell what the client has sent."""

    def __init__(self, server, control):
        super().__init__(daemon=True)
        self.offered = self.command = self.target = self.client = None
        self.key = 0
        self.forwarded = []  # (destination, plain payload)
        self.control_frames = []
        self.keepalive_datagrams = []
        self.public_address = None
        self._server, self._control = server, control
        self._relay, self._public = (socket.socket(type=socket.SOCK_DGRAM) for _ in range(2))

    def send_control(self, data):
        self._control.sendall(data)

    def send_datagram(self, data):
        """Sends the client any bytes from the relay port, once it has sent something there."""
        self._relay.sendto(data, self.client)

    def close(self):
        """Closes the control connection, and the association with it."""
        with contextlib.suppress(OSError):
            self._control.shutdown(socket.SHUT_RDWR)
        self.join(PATIENCE)

    def run(self):
        with self._control, self._relay, self._public, contextlib.suppress(EOFError, ConnectionError):
            self.offered = list(self._read(self._read(2)[1]))
            while self._server.silent:
                self._read(1)
            if self._authenticate() and self._grant():
                serve = self._echo if self.command == CONNECT else self._forward
                serve()

    def _read(self, size):
        data = self._control.recv(size, socket.MSG_WAITALL) if size else b""
        if len(data) < size:
            raise EOFError
        return data

    def _xor(self, payload):
        return bytes(byte ^ self.key for byte in payload)

    def _authenticate(self):
        method, password = self._server.method, self._server.password.encode()
        self.send_control(bytes([5, method]))
        if method == NO_AUTH:
            return True
        version, user_size = self._read(2)
        user = self._read(user_size)
        if method == KEYED_AUTH:
            key = self._read(4)
            self.key = key[3]
            proven = self._read(16) == hashlib.md5(user + key + password).digest()
        else:
            proven = self._read(self._read(1)[0]) == password
        accepted = version == 1 and user == self._server.user.encode() and proven
        self.send_control(bytes([1, 0 if accepted else 1]))
        return accepted

    def _grant(self):
        request, server = self._read(10), self._server
        self.command, self.target = request[1], unpack_address(request[4:])
        code = server.reply_code if (request[0], *request[2:4]) == (5, 0, 1) else 1
        try:
            self._public.bind((server.host, self.target[1]))
        except OSError:
            self._public.bind((server.host, 0))
        self._relay.bind((server.host, 0))
        self.public_address = self._public.getsockname()

        relay_address = ("0.0.0.0" if server.wildcard else server.host, self._relay.getsockname()[1])
        reply = bytes([5, code, 0, 1]) + pack_address(relay_address)
        if code == 0 and self.target[1] == 0:
            reply += struct.pack(">H", self.public_address[1])
        if code == 0 and self.command == UDP_CHANNEL:
            reply += CHANNEL_ID
        self.send_control(reply)
        return code == 0

    def _echo(self):
        """Stands in for the target of a CONNECT, which answers in capitals."""
        while data := self._control.recv(4096):
            self.send_control(self._xor(self._xor(data).upper()))

    def _forward(self):
        handlers = {self._control: self._on_control, self._relay: self._on_client, self._public: self._on_peer}
        while True:
            for ready in select.select(handlers, [], [])[0]:
                handlers[ready]()

    def _on_control(self):
        frame = self._read(10)
        if frame == KEEPALIVE_REQUEST and not self._server.silent:
            self.send_control(KEEPALIVE_ANSWER)
        self.control_frames.append(frame)

    def _on_client(self):
        data, self.client = self._relay.recvfrom(65535)
        if data == KEEPALIVE_REQUEST and not self._server.silent:
            self.send_datagram(KEEPALIVE_ANSWER)
        if data in (KEEPALIVE_REQUEST, KEEPALIVE_ANSWER):
            self.keepalive_datagrams.append(data)
        elif data.startswith(CHANNEL_ID if self.command == UDP_CHANNEL else DATAGRAM_START):
            destination, payload = unpack_address(data[4:]), self._xor(data[10:])
            self.forwarded.append((destination, payload))
            self._public.sendto(payload, destination)

    def _on_peer(self):
        payload, source = self._public.recvfrom(65535)
        if self.client:
            self.send_datagram(DATAGRAM_START + pack_address(source) + self._xor(payload))
