#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on loopback for the e-mail tests.

usage: smtp_server.py PORT OUTDIR [--auth USER:PASSWORD] [--starttls CERT KEY] [--offer-starttls CERT KEY]
                      [--implicit-tls CERT KEY] [--refuse ADDRESS]...
Every message received is written to OUTDIR/<n>.eml with its envelope in OUTDIR/<n>.json; the addresses
refused in that transaction are listed there too, and whether the session was encrypted ("tls").
Every AUTH exchange that reaches the authenticator adds a line to OUTDIR/auth.log: the login and "tls" or
"plain".
--starttls refuses mail before STARTTLS; --offer-starttls offers it and leaves it to the client.
--refuse answers RCPT TO for that address with a two-line 550 reply, like a server without such a
mailbox.
Prints READY once it listens.
"""
import argparse
import asyncio
import json
import logging
import os
import ssl
import sys
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def encrypted(server):
    return server.transport is not None and server.transport.get_extra_info("ssl_object") is not None


class Store:
    def __init__(self, outdir, refused):
        self.outdir = outdir
        self.refused = {a.lower() for a in refused}
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            envelope.tavo_refused = getattr(envelope, "tavo_refused", []) + [address]
            return "550-5.1.1 <%s>: mailbox unavailable\r\n550 5.1.1 try another address" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                       "refused": getattr(envelope, "tavo_refused", []),
                       "auth": getattr(session, "tavo_login", None), "tls": encrypted(server)}, f)
        return "250 OK"


def make_authenticator(user, password, outdir):
    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else ""
        with open(os.path.join(outdir, "auth.log"), "a") as f:
            f.write("%s %s\n" % (login, "tls" if encrypted(server) else "plain"))
        if isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
                and auth_data.password.decode() == password:
            session.tavo_login = user
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)
    return authenticator


def main():
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("outdir")
    p.add_argument("--auth")
    p.add_argument("--starttls", nargs=2)
    p.add_argument("--offer-starttls", nargs=2)
    p.add_argument("--implicit-tls", nargs=2)
    p.add_argument("--refuse", action="append", default=[])
    a = p.parse_args()
    kwargs = {}
    if a.auth:
        user, _, password = a.auth.partition(":")
        kwargs["authenticator"] = make_authenticator(user, password, a.outdir)
        kwargs["auth_required"] = True
        kwargs["auth_require_tls"] = False
    ssl_context = None
    if a.starttls or a.offer_starttls:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(*(a.starttls or a.offer_starttls))
        kwargs["tls_context"] = ctx
        kwargs["require_starttls"] = bool(a.starttls)
    if a.implicit_tls:
        ssl_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ssl_context.load_cert_chain(*a.implicit_tls)
    controller = Controller(Store(a.outdir, a.refuse), hostname="127.0.0.1", port=a.port, ssl_context=ssl_context,
                            server_hostname="localhost", **kwargs)
    controller.start()
    print("READY", flush=True)
    try:
        while True:
            time.sleep(1)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
