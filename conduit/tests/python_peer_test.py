#!/usr/bin/env python3
"""A peer that nobody on the Windows side wrote: speaks conduit's frame
format from Linux over 127.0.0.1 to conduit_echo_server.exe running under
Wine (whose sockets are the host's).

Frame: <u32 length = payload + 8> <u32 flags> <payload> <u32 check>, all
little-endian; check = CRC-16/CCITT-FALSE of the payload when flags bit 0 is
set, else 0.

usage: python_peer_test.py <wine-run> <conduit_echo_server.exe>
"""
import queue
import random
import socket
import struct
import subprocess
import sys
import threading
import time

TIMEOUT = 30.0


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def frame(payload, flags=0, corrupt=False):
    check = crc16(payload) if flags & 1 else 0
    if corrupt:
        check ^= 0x0101
    return struct.pack('<II', len(payload) + 8, flags) + payload + struct.pack('<I', check)


def read_exactly(sock, n):
    data = b''
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError('closed after %d of %d bytes' % (len(data), n))
        data += chunk
    return data


def read_frame(sock):
    length, flags = struct.unpack('<II', read_exactly(sock, 8))
    payload = read_exactly(sock, length - 8)
    (check,) = struct.unpack('<I', read_exactly(sock, 4))
    return flags, payload, check


class Server:
    """conduit_echo_server.exe under Wine, its report lines in a queue."""

    def __init__(self, wine_run, exe, *args):
        self.proc = subprocess.Popen([wine_run, exe] + list(args), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        threading.Thread(target=self._pump, daemon=True).start()
        first = self.expect('PORT')
        self.port = int(first.split()[1])

    def _pump(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode().strip())

    def expect(self, prefix):
        deadline = time.monotonic() + 60
        while True:
            line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            if line.startswith(prefix):
                return line

    def connect(self):
        sock = socket.create_connection(('127.0.0.1', self.port), timeout=TIMEOUT)
        self.expect('ACCEPT')
        return sock

    def stop(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print('ok   ' + what)


def test_plain_server(server):
    with server.connect() as s:
        s.sendall(frame(b'hello'))
        check(read_frame(s) == (0, b'hello', 0), 'echo without CRC')

        payload = bytes(random.getrandbits(8) for _ in range(3000))
        s.sendall(frame(payload, flags=1))
        check(read_frame(s) == (0, payload, 0), 'echo of a frame with the CRC flag')

        s.sendall(frame(b'abc', flags=1, corrupt=True))
        check(read_frame(s)[1] == b'INVALID:abc', 'corrupt CRC delivered as invalid')

        s.sendall(struct.pack('<II', 4, 2) + frame(b'after control'))
        check(read_frame(s)[1] == b'after control', 'control frame ignored')

        s.sendall(frame(b''))
        check(read_frame(s) == (0, b'', 0), 'empty message echoed at once')

        whole = frame(b'split' * 40)
        s.sendall(whole[:7])
        time.sleep(0.3)
        s.sendall(whole[7:150])
        time.sleep(0.3)
        s.sendall(whole[150:])
        check(read_frame(s)[1] == b'split' * 40, 'half frames joined')

        big = bytes(random.getrandbits(8) for _ in range(200000))
        stream = frame(big, flags=1) + frame(b'tail')
        pos = 0
        while pos < len(stream):
            n = random.randint(1, 20000)
            s.sendall(stream[pos:pos + n])
            pos += n
        check(read_frame(s)[1] == big and read_frame(s)[1] == b'tail', '200 kB frame cut at random places')
    check(server.expect('CLOSED') == 'CLOSED 0', 'orderly close gives event 4 with 0')

    s = server.connect()
    s.sendall(frame(b'half of this frame')[:10])
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
    s.close()
    # A reset is an error on Windows (10054 / 64); Wine's sockets report
    # the reset as an end of stream (0). Either way the server notices.
    line = server.expect('CLOSED')
    check(line in ('CLOSED 0', 'CLOSED 64', 'CLOSED 10054'), 'vanished peer gives event 4 (%s)' % line)

    with server.connect() as s:
        s.sendall(struct.pack('<II', 4, 0) + b'1234')
        check(server.expect('CLOSED') == 'CLOSED 13', 'length field below 8 breaks the connection (13)')
        s.settimeout(TIMEOUT)
        check(s.recv(100) == b'', 'and the server closes it')

    with server.connect() as s:
        s.sendall(frame(b'still serving'))
        check(read_frame(s)[1] == b'still serving', 'listener serves on after the bad peers')


def test_crc_server(server):
    with server.connect() as s:
        s.sendall(frame(b'123456789'))
        flags, payload, crc = read_frame(s)
        check(flags == 1 and payload == b'123456789' and crc == 0x29B1, 'server frames carry the CRC')
        s.sendall(struct.pack('<II', 2048 + 8, 0))
        check(server.expect('CLOSED') == 'CLOSED 10040', 'frame above the limit breaks the connection (10040)')


def main():
    wine_run, exe = sys.argv[1], sys.argv[2]
    random.seed(5)
    for args, test in (((), test_plain_server), (('--crc', '--limit', '1024'), test_crc_server)):
        server = Server(wine_run, exe, *args)
        try:
            test(server)
        finally:
            server.stop()
    print('all passed')


if __name__ == '__main__':
    main()
