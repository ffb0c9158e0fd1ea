#!/usr/bin/env python3
"""A KISS TCP server on 127.0.0.1 that sends a KISS file over and over, as
fast as TCP allows, to measure a live session's memory and stop time under a
flood. Usage: kiss-flood-server.py FILE.kss PORT SECONDS
Each connection gets the file repeated for SECONDS, then is closed; the
server prints the bytes and the repeats sent to standard error."""
import socket
import sys
import time


def main():
    data = open(sys.argv[1], "rb").read()
    port = int(sys.argv[2])
    seconds = float(sys.argv[3])
    block = data * max(1, (1 << 20) // len(data))  # about 1 MiB per send
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    conn, _ = listener.accept()
    end = time.monotonic() + seconds
    sent = 0
    try:
        while time.monotonic() < end:
            conn.sendall(block)
            sent += len(block)
    except OSError as e:
        print(f"flood: {e}", file=sys.stderr)
    conn.close()
    print(f"flood: {sent} bytes, {sent // len(data)} copies of the file in {seconds} s", file=sys.stderr)


if __name__ == "__main__":
    main()
