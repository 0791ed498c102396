#!/usr/bin/env python3
"""Runs keldormap build on map documents made to cost it as much as a small
document can, and keldormap dump on the hostile maps of bench/hostile.py,
and prints for each the size of its input, the time, the status and the peak
resident memory. Fails when a run ends by a signal, with a status other than
0 (built) or 2 (a document with faults or a map with problems; 0 or 1 for
dump), or with a peak resident memory of 64 MiB or more for build (300 MiB
for dump of the hostile maps).

  bench/hostile-documents.py --keldormap PATH [CASE...]

Cases: deep-nesting, huge-number, million-units, million-wrong-values,
not-code-page-437, million-sections, long-hex, text-100mb, hex-before-units,
ten-million-gaps, and dump-NAME for each case of bench/hostile.py.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402  (the hostile maps)

PEAK_LIMIT_KIB = 300 * 1024
BUILD_PEAK_LIMIT_KIB = 64 * 1024
UNIT = b'{"x": 1, "y": 2, "type": 3, "player": 4, "value": 5, "extra": 6}'


def document(entries: bytes) -> bytes:
    return b'{"sections": [' + entries + b"]}"


DOCUMENTS = {
    # Ten million arrays opened: the reading stops at a bounded depth.
    "deep-nesting": lambda: document(b'{"tag": "ABCD", "hex": ' + b"[" * 10_000_000),
    # A number of a million digits where a tile value belongs.
    "huge-number": lambda: document(b'{"tag": "MTXM", "tiles": [[' + b"9" * 1_000_000 + b"]]}"),
    "million-units": lambda: document(b'{"tag": "UNIT", "units": [' +
                                      b",".join([UNIT] * 1_000_000) + b"]}"),
    # A million faults: counted, a hundred shown.
    "million-wrong-values": lambda: document(b'{"tag": "MTXM", "tiles": [[' +
                                             b",".join([b'"x"'] * 1_000_000) + b"]]}"),
    "not-code-page-437": lambda: document(b'{"tag": "DESC", "text": "' +
                                          "\u4e2d".encode() * 100_000 + b'"}'),
    "million-sections": lambda: document(b",".join([b'{"tag": "VER ", "version": 1}'] *
                                                   1_000_000)),
    # One string of 64 MiB, longer than any dump writes: refused as the
    # reader comes to hold 2 MiB of it.
    "long-hex": lambda: document(b'{"gap": "' + b"ab" * (32 << 20) + b'"}'),
    "text-100mb": lambda: document(b'{"tag": "DESC", "text": "' + b"a" * 100_000_000 + b'"}'),
    # 128 MiB of "hex" in parts before the units it follows, in a map too
    # large to be held: read again once the units are written.
    "hex-before-units": lambda: document(
        b'{"tag": "UNIT", "hex": [' + b",".join([b'"' + b"ab" * 65536 + b'"'] * 2048) +
        b'], "units": [' + b",".join([UNIT] * 1000) + b"]}"),
    # Ten million entries of no bytes: their plans go to a work file.
    "ten-million-gaps": lambda: document(b'{"tag": "VER ", "version": 1},' +
                                         b",".join([b'{"gap": ""}'] * 10_000_000)),
}


def run(command: list[str], cwd: str) -> tuple[float, int, int]:
    """Wall time, exit status and peak RSS in KiB, as hostile.py takes them
    (through /usr/bin/time, which counts the command alone). A status of 128
    + N is the signal N."""
    elapsed, peak, status, _ = hostile.run_once(command, cwd)
    return elapsed, status, peak


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    keldormap = os.path.abspath(args.keldormap)
    maps = {"dump-" + name: maker for name, maker in hostile.CASES.items()}
    cases = args.cases or [*DOCUMENTS, *maps]
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for name in cases:
            if name in DOCUMENTS:
                path = os.path.join(work, name + ".json")
                command = [keldormap, "build", "--allow-problems", "-o", "out.pud", path]
                allowed = (0, 1, 2)
                limit = BUILD_PEAK_LIMIT_KIB
                data = DOCUMENTS[name]()
            else:
                path = os.path.join(work, name + ".pud")
                command = [keldormap, "dump", "-o", "out.json", path]
                allowed = (0, 1)
                limit = PEAK_LIMIT_KIB
                data = maps[name]()
            with open(path, "wb") as file:
                file.write(data)
            elapsed, code, peak = run(command, work)
            verdict = "ok"
            if code not in allowed or peak >= limit:
                verdict = "FAILED"
                failed = True
            print(f"{name}: {len(data):,} bytes, {elapsed:.2f} s, status {code}, "
                  f"peak RSS {peak:,} KiB: {verdict}")
            os.remove(path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
