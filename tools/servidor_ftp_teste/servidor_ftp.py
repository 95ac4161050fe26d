#!/usr/bin/python3
"""FTP server of the update tests, on the loopback address (Debian python3-pyftpdlib).

Serves one folder read-only to one user over plain FTP. Prints "PORTA <n>" once listening; ends when its standard input
closes, so a test that dies takes it along. --lento sends at most that many bytes per second.
"""

import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--raiz", required=True)
    p.add_argument("--usuario", required=True)
    p.add_argument("--senha", required=True)
    p.add_argument("--lento", type=int, default=0)
    a = p.parse_args()

    autorizador = DummyAuthorizer()
    autorizador.add_user(a.usuario, a.senha, a.raiz, perm="elr")
    classe = type("Manipulador", (FTPHandler,), {})
    classe.authorizer = autorizador
    classe.passive_ports = None
    classe.masquerade_address = None
    classe.banner = "servidor de teste"
    if a.lento:
        dtp = type("DtpLento", (ThrottledDTPHandler,), {})
        dtp.read_limit = a.lento
        dtp.write_limit = a.lento
        classe.dtp_handler = dtp
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    servidor = FTPServer(("127.0.0.1", 0), classe)
    porta = servidor.socket.getsockname()[1]
    print("PORTA %d" % porta, flush=True)

    def vigia():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=vigia, daemon=True).start()
    try:
        servidor.serve_forever(timeout=0.5, blocking=True, handle_exit=True)
    except Exception:
        pass


if __name__ == "__main__":
    main()
