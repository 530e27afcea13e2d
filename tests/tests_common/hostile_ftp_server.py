#!/usr/bin/env python3
"""An FTP server on 127.0.0.1 that misbehaves on purpose, one way a run:

  drip          RETR and NLST send 2 bytes a second, for an hour
  short-size    SIZE tells 10 bytes less than RETR then sends
  negative-size SIZE answers -5
  long-list     NLST sends 300000 names
  odd-names     NLST sends names with escape codes, bytes that are no UTF-8,
                a NUL, a backslash and a lone CR

usage: hostile_ftp_server.py MODE [FLAG_DIR]
Prints its port on the first line, then serves one connection after the
other. When a RETR or NLST begins it creates FLAG_DIR/started."""
import os
import socket
import sys
import time

MODE = sys.argv[1]
FLAG_DIR = sys.argv[2] if len(sys.argv) > 2 else None
CONTENT = bytes(range(256)) * 40  # 10240 bytes
ODD_NAMES = (b"plain.QPG\r\n\x1b[31mred\x1b[0m.QPG\r\nbad\xff\xfe.QPG\r\n"
             b"nul\x00cut.QPG\r\nback\\slash.QPG\r\nlone\rcr.QPG\r\n")


def send_data(verb, data):
    if MODE == "drip":
        payload = CONTENT if verb == "RETR" else b"name.QPG\r\n" * 1000
        for i in range(0, 7200, 2):
            data.sendall(payload[i % len(payload):i % len(payload) + 2])
            time.sleep(1)
    elif verb == "NLST" and MODE == "long-list":
        for start in range(0, 300000, 1000):
            data.sendall(b"".join(b"name%07d.QPG\r\n" % i for i in range(start, start + 1000)))
    elif verb == "NLST" and MODE == "odd-names":
        data.sendall(ODD_NAMES)
    elif verb == "RETR":
        data.sendall(CONTENT)


def serve(conn):
    replies = conn.makefile("rb")

    def say(text):
        conn.sendall(text.encode() + b"\r\n")

    say("220 hostile ready")
    passive = None
    for raw in replies:
        verb, _, arg = raw.decode("latin-1").strip().partition(" ")
        verb = verb.upper()
        if verb == "USER":
            say("331 password please")
        elif verb == "PASS":
            say("230 logged in")
        elif verb == "PWD":
            say('257 "/"')
        elif verb in ("EPSV", "PASV"):
            passive = socket.socket()
            passive.bind(("127.0.0.1", 0))
            passive.listen(1)
            port = passive.getsockname()[1]
            if verb == "EPSV":
                say("229 Entering Extended Passive Mode (|||%d|)" % port)
            else:
                say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
        elif verb == "SIZE":
            size = {"short-size": len(CONTENT) - 10, "negative-size": -5}.get(MODE, len(CONTENT))
            say("213 %d" % size)
        elif verb in ("RETR", "NLST", "LIST") and passive is not None:
            data, _ = passive.accept()
            passive.close()
            passive = None
            say("150 here it comes")
            if FLAG_DIR:
                open(os.path.join(FLAG_DIR, "started"), "w").close()
            try:
                send_data(verb, data)
            except OSError:
                pass
            data.close()
            say("226 done")
        elif verb == "QUIT":
            say("221 bye")
            return
        else:
            say("200 ok")


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        try:
            serve(conn)
        except OSError:
            pass
        conn.close()


if __name__ == "__main__":
    main()
