#!/usr/bin/env python3
"""Stand-in statistics endpoint for KPGDataReport.dll.

A real HTTP server on 127.0.0.1 (Wine's WinINet reaches the host's loopback)
that records the request line of every request and answers with a body, or
is down, drops the connection, answers late or never answers, as it is told.

Two ways to use it:

  stats_endpoint.py run [--port N] [--status 404] [--cookie a=1] ...
      One endpoint in the foreground for trying the library by hand; prints
      each request line. Point the host program at it with the environment
      variable KPG_DATAREPORT_HOST=127.0.0.1:<port>.

  stats_endpoint.py start --port-file F    (and: stop --port-file F)
      A control server in the background (the tests' ctest fixture). It
      listens on 127.0.0.1, on a port of the system's choice written to F,
      and creates endpoints on request, each on its own new port, so every
      test has endpoints of its own. It exits on SHUTDOWN, or by itself
      after --idle-exit seconds without a control command.

Control protocol: one command per line, one reply line per command ("OK ..."
or "ERR reason"); LOG adds the entries after its reply line. Bytes are
passed through as ISO-8859-1.

  PING                         OK
  NEW                          OK <id> <port>      a new endpoint, mode up
  MODE <id> <mode>             OK                  up | down | drop | silent
  DELAY <id> <ms>              OK                  answer that much later
  STATUS <id> <code>           OK                  status of answers (200)
  BODY <id> <text>             OK                  body of answers ("ok")
  COOKIE <id> <value>          OK                  adds a Set-Cookie header
  WAIT <id> <count> <ms>       OK <n> | TIMEOUT <n>  until n >= count
  WAITFOR <id> <ms> <text>     OK <n> | TIMEOUT <n>  until a request line
                                                      holds <text>
  LOG <id>                     OK <n>, then n lines: mode TAB request-line
                               TAB body as hex TAB arrival (ms since NEW)
  CLOSE <id>                   OK
  SHUTDOWN                     OK, then the server exits

Modes: "up" answers; "down" closes the listening socket (connections are
refused; any other mode listens again on the same port); "drop" reads and
records the request, then closes the connection without an answer; "silent"
records the request and keeps the connection open without answering until
the client gives up or the endpoint is closed. Every request is recorded
when it arrives, with the mode it met.
"""

import argparse
import http.server
import os
import select
import socket
import socketserver
import subprocess
import sys
import threading
import time

MODES = ("up", "down", "drop", "silent")
SILENT_HOLD_LIMIT_S = 120


class _EndpointServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def _handle(self):
        endpoint = self.server.endpoint
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        settings = endpoint.record(self.requestline, body)
        if settings["mode"] == "drop":
            self.close_connection = True
            return
        if settings["mode"] == "silent":
            endpoint.hold(self.connection)
            self.close_connection = True
            return
        if settings["delay_ms"] and endpoint.closed.wait(settings["delay_ms"] / 1000.0):
            return
        page = settings["body"]
        self.send_response(settings["status"])
        for cookie in settings["cookies"]:
            self.send_header("Set-Cookie", cookie)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(page)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(page)

    do_GET = do_POST = do_HEAD = do_PUT = _handle


class Endpoint:
    """One stand-in endpoint: its listening socket, settings and log."""

    def __init__(self, ident, port=0, echo=False):
        self.ident = ident
        self.echo = echo
        self.closed = threading.Event()
        self._changed = threading.Condition()
        self._log = []  # (mode, request line, body bytes, arrival ms)
        self._created = time.monotonic()
        self._settings = {"mode": "up", "delay_ms": 0, "status": 200, "body": b"ok", "cookies": []}
        self._server = None
        self.port = port
        self._listen()

    def _listen(self):
        server = _EndpointServer(("127.0.0.1", self.port), _Handler)
        server.endpoint = self
        self.port = server.server_address[1]
        self._server = server
        threading.Thread(target=server.serve_forever, daemon=True).start()

    def _stop_listening(self):
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    def set(self, name, value):
        with self._changed:
            if name == "mode":
                if value == "down":
                    self._stop_listening()
                elif self._server is None:
                    self._listen()
            if name == "cookies":
                self._settings["cookies"].append(value)
            else:
                self._settings[name] = value

    def record(self, request_line, body):
        with self._changed:
            settings = dict(self._settings, cookies=list(self._settings["cookies"]))
            arrival_ms = int((time.monotonic() - self._created) * 1000)
            self._log.append((settings["mode"], request_line, body, arrival_ms))
            self._changed.notify_all()
        if self.echo:
            print(settings["mode"], request_line, flush=True)
        return settings

    def hold(self, connection):
        """Keeps a connection open without answering until the peer closes it."""
        deadline = time.monotonic() + SILENT_HOLD_LIMIT_S
        while not self.closed.is_set() and time.monotonic() < deadline:
            readable, _, _ = select.select([connection], [], [], 0.2)
            if readable:
                try:
                    if not connection.recv(4096):
                        return
                except OSError:
                    return

    def wait(self, predicate, timeout_ms):
        with self._changed:
            ok = self._changed.wait_for(lambda: predicate(self._log), timeout_ms / 1000.0)
            return ok, len(self._log)

    def log(self):
        with self._changed:
            return list(self._log)

    def close(self):
        self.closed.set()
        with self._changed:
            self._stop_listening()


class ControlServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, idle_exit_s):
        super().__init__(("127.0.0.1", 0), _ControlHandler)
        self.endpoints = {}
        self.next_id = 1
        self.lock = threading.Lock()
        self.idle_exit_s = idle_exit_s
        self.last_command = time.monotonic()

    def endpoint(self, ident):
        with self.lock:
            return self.endpoints.get(ident)

    def watch_idle(self):
        while True:
            time.sleep(5)
            if time.monotonic() - self.last_command > self.idle_exit_s:
                self.finish()
                return

    def finish(self):
        with self.lock:
            for endpoint in self.endpoints.values():
                endpoint.close()
        threading.Thread(target=self.shutdown, daemon=True).start()


class _ControlHandler(socketserver.StreamRequestHandler):
    def handle(self):
        for raw in self.rfile:
            self.server.last_command = time.monotonic()
            line = raw.decode("latin-1").rstrip("\r\n")
            try:
                reply = self.command(line)
            except (ValueError, IndexError, KeyError) as error:
                reply = "ERR %s" % (error or "bad command")
            self.wfile.write((reply + "\n").encode("latin-1"))
            self.wfile.flush()
            if line == "SHUTDOWN":
                self.server.finish()
                return

    def command(self, line):
        verb, _, rest = line.partition(" ")
        if verb in ("PING", "SHUTDOWN"):
            return "OK"
        if verb == "NEW":
            server = self.server
            with server.lock:
                ident = server.next_id
                server.next_id += 1
                endpoint = Endpoint(ident)
                server.endpoints[ident] = endpoint
            return "OK %d %d" % (ident, endpoint.port)
        ident, _, args = rest.partition(" ")
        endpoint = self.server.endpoint(int(ident))
        if endpoint is None:
            raise KeyError("no endpoint " + ident)
        if verb == "MODE":
            if args not in MODES:
                raise ValueError("unknown mode " + args)
            endpoint.set("mode", args)
        elif verb == "DELAY":
            endpoint.set("delay_ms", int(args))
        elif verb == "STATUS":
            endpoint.set("status", int(args))
        elif verb == "BODY":
            endpoint.set("body", args.encode("latin-1"))
        elif verb == "COOKIE":
            endpoint.set("cookies", args)
        elif verb == "WAIT":
            count, timeout_ms = (int(x) for x in args.split(" "))
            ok, n = endpoint.wait(lambda log: len(log) >= count, timeout_ms)
            return "%s %d" % ("OK" if ok else "TIMEOUT", n)
        elif verb == "WAITFOR":
            timeout_ms, _, text = args.partition(" ")
            ok, n = endpoint.wait(lambda log: any(text in entry[1] for entry in log), int(timeout_ms))
            return "%s %d" % ("OK" if ok else "TIMEOUT", n)
        elif verb == "LOG":
            entries = endpoint.log()
            lines = ["OK %d" % len(entries)]
            lines += ["%s\t%s\t%s\t%d" % (mode, request, body.hex(), arrival)
                      for mode, request, body, arrival in entries]
            return "\n".join(lines)
        elif verb == "CLOSE":
            with self.server.lock:
                self.server.endpoints.pop(endpoint.ident, None)
            endpoint.close()
        else:
            raise ValueError("unknown command " + verb)
        return "OK"


def _control(port, line, timeout_s=5.0):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout_s) as sock:
        sock.sendall((line + "\n").encode("latin-1"))
        return sock.makefile("rb").readline().decode("latin-1").strip()


def _read_port(port_file):
    try:
        with open(port_file) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def _stop(port_file):
    port = _read_port(port_file)
    if port is not None:
        try:
            _control(port, "SHUTDOWN")
        except OSError:
            pass
    try:
        os.remove(port_file)
    except OSError:
        pass


def cmd_serve(args):
    server = ControlServer(args.idle_exit)
    threading.Thread(target=server.watch_idle, daemon=True).start()
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(temporary, args.port_file)
    server.serve_forever()
    server.server_close()
    if _read_port(args.port_file) == server.server_address[1]:
        try:
            os.remove(args.port_file)
        except OSError:
            pass
    return 0


def cmd_start(args):
    _stop(args.port_file)
    os.makedirs(os.path.dirname(os.path.abspath(args.port_file)), exist_ok=True)
    subprocess.Popen(
        [sys.executable, os.path.abspath(__file__), "serve", "--port-file", args.port_file,
         "--idle-exit", str(args.idle_exit)],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True, close_fds=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        port = _read_port(args.port_file)
        if port is not None:
            try:
                if _control(port, "PING") == "OK":
                    print("stats endpoint control port %d" % port)
                    return 0
            except OSError:
                pass
        time.sleep(0.05)
    print("stats endpoint did not start", file=sys.stderr)
    return 1


def cmd_stop(args):
    _stop(args.port_file)
    return 0


def cmd_run(args):
    endpoint = Endpoint(1, port=args.port, echo=True)
    endpoint.set("status", args.status)
    endpoint.set("delay_ms", args.delay)
    for cookie in args.cookie:
        endpoint.set("cookies", cookie)
    endpoint.set("mode", args.mode)
    print("stats endpoint on 127.0.0.1:%d (mode %s); Ctrl-C ends it" % (endpoint.port, args.mode), flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        endpoint.close()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for name, helptext in (("serve", "run the control server in the foreground"),
                           ("start", "start the control server in the background"),
                           ("stop", "stop the background control server")):
        command = commands.add_parser(name, help=helptext)
        command.add_argument("--port-file", required=True)
        command.add_argument("--idle-exit", type=float, default=900)
    run = commands.add_parser("run", help="one endpoint in the foreground, for trying by hand")
    run.add_argument("--port", type=int, default=0)
    run.add_argument("--status", type=int, default=200)
    run.add_argument("--delay", type=int, default=0, help="answer after this many ms")
    run.add_argument("--cookie", action="append", default=[])
    run.add_argument("--mode", choices=[m for m in MODES if m != "down"], default="up")
    args = parser.parse_args()
    return {"serve": cmd_serve, "start": cmd_start, "stop": cmd_stop, "run": cmd_run}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
