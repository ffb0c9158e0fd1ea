#!/usr/bin/env python3
"""Writes large SatNOGS inputs for memory measurements, from the frames of a
frame log (one hex frame a line, as `orvek-decode --log` ends its lines):

  big-satnogs-inputs.py FRAMES.hex csv    -> big.csv: 10 000 000 export lines
  big-satnogs-inputs.py FRAMES.hex json   -> big.json: an API file of 1 GB
  big-satnogs-inputs.py FRAMES.hex long   -> longkey.json: one record with a
                                             500 MiB text in an ignored key

Times start at 2020-01-01 00:00:00 UTC, one second apart (the export newest
first, as SatNOGS DB writes it); the frames are used in turn."""
import datetime
import sys

frames = [line.strip() for line in open(sys.argv[1]) if line.strip()]
base = datetime.datetime(2020, 1, 1)


def at(i, fmt):
    return (base + datetime.timedelta(seconds=i)).strftime(fmt)


def record(i, frame, decoded=""):
    return ('{"sat_id": "XXXX-0000", "norad_cat_id": 99999, "transmitter": "", "app_source": "network", '
            '"decoded": "%s", "frame": "%s", "observer": "KB9JHU-EM69uf", "timestamp": "%sZ"}'
            % (decoded, frame, at(i, "%Y-%m-%dT%H:%M:%S")))


which = sys.argv[2]
if which == "csv":
    with open("big.csv", "w") as f:
        lines = []
        for i in range(10_000_000 - 1, -1, -1):
            lines.append(at(i, "%Y-%m-%d %H:%M:%S") + "|" + frames[i % len(frames)] + "\n")
            if len(lines) >= 100_000:
                f.write("".join(lines))
                lines = []
        f.write("".join(lines))
elif which == "json":
    with open("big.json", "w") as f:
        f.write("[")
        size, i, parts = 0, 0, []
        while size < 1_000_000_000:
            r = (",\n" if i else "") + record(i, frames[i % len(frames)])
            parts.append(r)
            size += len(r)
            i += 1
            if len(parts) >= 100_000:
                f.write("".join(parts))
                parts = []
        f.write("".join(parts) + "]\n")
elif which == "long":
    with open("longkey.json", "w") as f:
        head, tail = record(0, frames[0], "\0").split("\0")
        f.write("[" + head)
        for _ in range(500):
            f.write("x" * (1 << 20))
        f.write(tail + "]")
else:
    sys.exit("usage: big-satnogs-inputs.py FRAMES.hex csv|json|long")
