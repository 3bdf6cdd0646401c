#!/usr/bin/python3
"""A real SMTP server for the tests: Debian's aiosmtpd on HOST:PORT (port 0 lets the system pick).

Prints the port it listens on as the first line of its standard output, then serves until killed.
Each accepted message is kept in DIR as N.eml (the bytes as received, dot transparency undone) and
N.env (first line the envelope sender, then one recipient per line, then "auth:" and the login
used, empty when none, then "options:" and the MAIL FROM parameters). With --login USER:PASSWORD,
AUTH LOGIN and PLAIN are offered and only that pair is accepted; each attempt is appended to
DIR/auth.log as "MECHANISM LOGIN ok|refused". --exclude-auth MECHANISM withdraws one mechanism.

--tls starttls|implicit with --certificate and --key: STARTTLS offered and required before
anything else (AUTH only after it), or TLS from the first byte.
"""
import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Capture:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.directory, str(self.count))
        auth = getattr(session, "auth_data", None)
        login = getattr(auth, "login", None) or b""
        if isinstance(login, str):
            login = login.encode()
        with open(base + ".eml.tmp", "wb") as out:
            out.write(envelope.original_content)
        with open(base + ".env.tmp", "wb") as out:
            out.write(envelope.mail_from.encode() + b"\n")
            for rcpt in envelope.rcpt_tos:
                out.write(rcpt.encode() + b"\n")
            out.write(b"auth:" + login + b"\n")
            out.write(b"options:" + " ".join(envelope.mail_options).encode() + b"\n")
        os.rename(base + ".eml.tmp", base + ".eml")
        os.rename(base + ".env.tmp", base + ".env")
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--login")
    parser.add_argument("--exclude-auth", action="append", default=[])
    parser.add_argument("--tls", choices=["starttls", "implicit"])
    parser.add_argument("--certificate")
    parser.add_argument("--key")
    args = parser.parse_args()

    authenticator = None
    if args.login:
        user, password = args.login.encode().split(b":", 1)

        def authenticator(server, session, envelope, mechanism, data):
            ok = data.login == user and data.password == password
            with open(os.path.join(args.dir, "auth.log"), "ab") as log:
                log.write(mechanism.encode() + b" " + (data.login or b"") +
                          (b" ok\n" if ok else b" refused\n"))
            return AuthResult(success=ok, handled=False, auth_data=data if ok else None)

    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.certificate, args.key)

    handler = Capture(args.dir)

    def factory():
        options = dict(hostname="capture.test", authenticator=authenticator, decode_data=False,
                       auth_exclude_mechanism=args.exclude_auth)
        if args.tls == "starttls":
            # AUTH is refused until the connection is encrypted.
            return SMTP(handler, tls_context=context, require_starttls=True, **options)
        # Over implicit TLS aiosmtpd does not know the connection is encrypted.
        return SMTP(handler, auth_require_tls=False, **options)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        factory, args.host, args.port, ssl=context if args.tls == "implicit" else None))
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    loop.run_forever()


if __name__ == "__main__":
    main()
