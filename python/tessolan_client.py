"""Client of the tessolan script server (standard library only).

Every message is a 20-byte header holding the payload length as decimal
text followed by NUL bytes, then the payload; command texts travel with a
terminating NUL.  Replies are made of "RETVAL:" parts (a statement's output)
and "ERROR:" parts (a failed statement's message).

    from tessolan_client import Client
    with Client() as c:               # port from TESSOLAN_PORT, else 5101
        print(c.command("app.subnodes[1].name"))
"""

import os
import socket
import sys
import time

HEADER = 20
MAX_MESSAGE = 64 * 1024 * 1024
DEFAULT_PORT = 5101


class TessolanError(Exception):
    """A reply that holds an "ERROR:" part; .reply is the whole reply."""

    def __init__(self, reply):
        super().__init__(reply.strip())
        self.reply = reply


def default_port():
    try:
        return int(os.environ.get("TESSOLAN_PORT", DEFAULT_PORT))
    except ValueError:
        return DEFAULT_PORT


def frame(payload):
    """The bytes of one message carrying payload (bytes)."""
    head = str(len(payload)).encode("ascii")
    return head + b"\0" * (HEADER - len(head)) + payload


def ends_program(command):
    """Whether the last statement of a command text is "app.exit()"."""
    statements = [t.strip() for t in command.split(";") if t.strip()]
    return bool(statements) and statements[-1].replace(" ", "") == "app.exit()"


class Client:
    def __init__(self, host="127.0.0.1", port=None, timeout=15.0, reply_timeout=None):
        """Connects; timeout bounds the connect and each message once begun,
        reply_timeout the wait for an answer (None: as long as it takes)."""
        self.timeout = timeout
        self.reply_timeout = reply_timeout
        self.sock = socket.create_connection(
            (host, default_port() if port is None else port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("connection closed by the server")
            data += chunk
            self.sock.settimeout(self.timeout)
        return bytes(data)

    def receive(self):
        """The next message's payload (bytes)."""
        self.sock.settimeout(self.reply_timeout)
        head = self._read(HEADER)
        text = head.split(b"\0", 1)[0].strip()
        try:
            n = int(text)
        except ValueError:
            raise ConnectionError("bad message header %r" % head)
        if n <= 0 or n > MAX_MESSAGE:
            raise ConnectionError("bad message length %d" % n)
        return self._read(n)

    def send_raw(self, command):
        """Sends a command text and returns the reply text as it is.  A text
        whose last statement ends the program ("app.exit()") may see the
        connection closed instead of a reply: that is its reply, empty."""
        self.sock.settimeout(self.timeout)
        self.sock.sendall(frame(command.encode("utf-8") + b"\0"))
        try:
            reply = self.receive()
        except ConnectionError:
            if not ends_program(command):
                raise
            self.close()
            return ""
        return reply.split(b"\0", 1)[0].decode("utf-8", "replace")

    def command(self, command):
        """Sends a command text; the reply, or TessolanError when it holds
        an "ERROR:" part."""
        reply = self.send_raw(command)
        if reply.startswith("ERROR:") or "\nERROR:" in reply:
            raise TessolanError(reply)
        return reply


def connect_when_up(port=None, attempts=150, delay=0.1, **kwargs):
    """A Client on port, tried up to `attempts` times `delay` seconds apart
    while the program starts its server; None when it never answered.
    Further keyword arguments go to Client."""
    for _ in range(attempts):
        try:
            return Client(port=port, **kwargs)
        except OSError:
            time.sleep(delay)
    return None


def main(argv):
    """tessolan_client.py [-p PORT] [-H HOST] COMMAND...: sends each command
    and prints its reply; exit status 1 after an error reply."""
    host, port, commands = "127.0.0.1", None, []
    i = 0
    while i < len(argv):
        if argv[i] in ("-p", "--port") and i + 1 < len(argv):
            port = int(argv[i + 1])
            i += 2
        elif argv[i] in ("-H", "--host") and i + 1 < len(argv):
            host = argv[i + 1]
            i += 2
        else:
            commands.append(argv[i])
            i += 1
    status = 0
    with Client(host, port) as c:
        for cmd in commands:
            reply = c.send_raw(cmd)
            sys.stdout.write(reply)
            if reply.startswith("ERROR:") or "\nERROR:" in reply:
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
