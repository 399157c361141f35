#!/usr/bin/env python3
"""A throw-away FTP server for the tests: one user, one root folder, on 127.0.0.1 (or --host).

Prints the port it listens on, then serves until killed.
  pyftpd_server.py --root DIR --user U --password P [--host ADDRESS] [--refuse-active]
                   [--store-delay MILLISECONDS] [--local-times] [--syst TEXT] [--max-per-user N]
                   [--tls offered|required|implicit --certfile PEM --keyfile PEM] [--refuse-rename-over]
                   [--max-rate BYTES_PER_SECOND] [--stale-active-connector]
"""
import argparse
import logging
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
import pyftpdlib.handlers
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (::1 for IPv6)")
    parser.add_argument("--refuse-active", action="store_true",
                        help="answer PORT and EPRT with 500, as a server behind a firewall would")
    parser.add_argument("--store-delay", type=int, default=0,
                        help="wait this long before each upload, so that a test can stop a run half-way")
    parser.add_argument("--local-times", action="store_true",
                        help="list, MDTM and MLSD in the local time of the process (its TZ), not UTC")
    parser.add_argument("--syst", default="", help="the whole answer to SYST, code included")
    parser.add_argument("--tls", choices=["offered", "required", "implicit"],
                        help="serve TLS: AUTH TLS offered, required before login and for data, "
                             "or from the first byte")
    parser.add_argument("--certfile")
    parser.add_argument("--keyfile")
    parser.add_argument("--max-per-user", type=int, default=0,
                        help="logins of one user at once; one more is answered 421 and closed")
    parser.add_argument("--max-rate", type=int, default=0,
                        help="bytes per second of each transfer, so that a test can act during one")
    parser.add_argument("--refuse-rename-over", action="store_true",
                        help="answer RNTO onto an existing file with 553, as some servers do")
    parser.add_argument("--stale-active-connector", action="store_true",
                        help="keep the library's active-mode connector, which can leave other "
                             "sessions unanswered when several are open")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        def push(self, s):
            # A reply that quotes a name gives it back as the bytes it came in (see unicode_errors).
            pyftpdlib.handlers.asynchat.async_chat.push(self, s.encode("utf8", "surrogateescape"))

        if args.tls == "implicit":
            def handle(self):
                # The handshake comes first; the greeting then goes out over TLS.
                self.secure_connection(self.ssl_context)
                base.handle(self)

    if args.tls:
        Handler.certfile = args.certfile
        Handler.keyfile = args.keyfile
        Handler.tls_control_required = args.tls != "offered"
        Handler.tls_data_required = args.tls != "offered"

    class ActiveDTP(pyftpdlib.handlers.ActiveDTP):
        # Once connected, the socket is the data handler's. The library keeps the connector
        # with the socket's number and closes it at the session's next PORT, PASV or QUIT,
        # which takes that number out of the one event loop of all sessions: by then it may
        # be another session's data or control connection, which is never answered again.
        def handle_connect(self):
            pyftpdlib.handlers.ActiveDTP.handle_connect(self)
            self._fileno = None

    if not args.stale_active_connector:
        Handler.active_dtp = ActiveDTP
    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.1
    Handler.banner = "pyftpdlib test server ready."
    # Names are bytes on the disk: one that is not UTF-8 is stored and listed as it came.
    Handler.unicode_errors = "surrogateescape"
    if args.store_delay > 0:
        def slow_store(self, file, mode="w"):
            time.sleep(args.store_delay / 1000.0)
            return base.ftp_STOR(self, file, mode)
        Handler.ftp_STOR = slow_store
    if args.local_times:
        Handler.use_gmt_times = False
    if args.syst:
        def syst(self, line):
            self.respond(args.syst)
        Handler.ftp_SYST = syst
    if args.max_per_user > 0:
        logged_in = {}

        def limited_success(self, home, password, msg_login):
            user = self.username
            if logged_in.get(user, 0) >= args.max_per_user:
                self.respond("421 Too many connections for this user.")
                self.close_when_done()
                return
            logged_in[user] = logged_in.get(user, 0) + 1
            self.counted_user = user
            base.handle_auth_success(self, home, password, msg_login)

        def counted_close(self):
            user = getattr(self, "counted_user", None)
            if user is not None:
                logged_in[user] -= 1
                self.counted_user = None
            base.close(self)
        Handler.handle_auth_success = limited_success
        Handler.close = counted_close
    if args.max_rate > 0:  # plain data connections only
        class Throttled(ThrottledDTPHandler):
            read_limit = args.max_rate
            write_limit = args.max_rate
        Handler.dtp_handler = Throttled
    if args.refuse_rename_over:
        def rename_to(self, path):
            if self.fs.lexists(path):  # already the file system path
                self.respond("553 Rename refused: the target exists.")
                self._rnfr = None
                return
            return base.ftp_RNTO(self, path)
        Handler.ftp_RNTO = rename_to
    if args.refuse_active:
        def refuse(self, line):
            self.respond("500 Active mode is not allowed here.")
        Handler.ftp_PORT = refuse
        Handler.ftp_EPRT = refuse

    server = FTPServer((args.host, 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
