#!/usr/bin/env python3
"""Writes KISS files of random content for comparing two builds of
orvek-decode (tools/compare-outputs.sh): frames with and without escapes,
bad escapes, a FESC just before a FEND, binary receive times (some past the
year 9999) and text ones, pieces around the 513-byte frame buffer, junk
between frames, runs of FENDs and unfinished last frames; 20 KB to 1.5 MB,
so that frames cross the readers' 64 KiB pieces and histories fill past
1000 records. The same seed always gives the same files.
usage: tools/random-kiss-files.py OUTDIR [COUNT]"""
import os
import random
import struct
import sys

FEND, FESC = b"\xc0", b"\xdb"
# A frame the readers recognise as telemetry first, so that a file found by
# content is read as KISS whatever follows.
FIRST = bytes.fromhex("c0 00 82 a0 a4 a6 40 40 60 86 a2 40 40 40 40 61 03 f0 01 00 00 c0")


def escaped(data: bytes) -> bytes:
    return data.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")


def random_file(r: random.Random) -> bytes:
    out = bytearray(FIRST)
    target = r.choice([20000, 200000, 1500000])
    while len(out) < target:
        k = r.random()
        if k < 0.3:  # binary receive time
            ms = r.choice([r.randrange(0, 2**43), r.randrange(2**53, 2**60), 1700000000000 + r.randrange(10**9)])
            out += FEND + b"\x09" + escaped(struct.pack(">Q", ms)) + FEND
        elif k < 0.35:  # text receive time, sometimes longer than 19 characters
            text = b"2024-03-01 10:00:0" + bytes([48 + r.randrange(10)]) + b"xyz"[: r.randrange(4)]
            out += FEND + b"\x09" + escaped(text) + FEND
        elif k < 0.8:  # a frame, often of a telemetry type
            n = r.choice([r.randrange(1, 160), 141, 150, r.randrange(505, 520)])
            body = bytearray(r.randrange(256) for _ in range(n))
            body[0] = r.choice([0, 0, 0, 9, 0x10, r.randrange(256)])
            if n > 18 and r.random() < 0.8:
                body[18] = r.choice([0x01, 0x02, 0x03, 0x04, 0x05, 0x11, 0x22, r.randrange(256)])
            e = escaped(bytes(body))
            if r.random() < 0.05:  # a bad escape
                i = r.randrange(len(e) + 1)
                e = e[:i] + FESC + bytes([r.randrange(256)]) + e[i:]
            if r.random() < 0.03:
                e += FESC  # just before the FEND
            out += FEND + e + FEND
        elif k < 0.9:
            out += FEND * r.randrange(1, 4)
        else:  # junk, rich in the KISS special bytes
            out += bytes(r.choice([0xC0, 0xDB, 0xDC, 0xDD, 0, 9, r.randrange(256)]) for _ in range(r.randrange(1, 1200)))
    if r.random() < 0.25:
        out += b"\xc0\x00\x01\x02"  # an unfinished last frame
    return bytes(out)


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    outdir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 16
    os.makedirs(outdir, exist_ok=True)
    for seed in range(count):
        path = os.path.join(outdir, "random%02d.kss" % seed)
        with open(path, "wb") as f:
            f.write(random_file(random.Random(seed)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
