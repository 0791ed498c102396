#!/usr/bin/env python3
"""Runs the program on map files made to cost it as much as a small file can,
alternately with `cat` of the same file as the reference, and prints for each
the file size, the median times, the console output and the peak resident
memory. Fails when a run does not complete with status 0 or its peak
resident memory reaches 300 MiB.

  bench/hostile.py [--runs N] [--binary PATH] [--keldormap PATH] [CASE...]

Cases: unit-claims, tiles-without-data, desc-claims-4gib, million-sections,
dimensions-65535. (1 GiB of unknown bytes is bench/scan.sh.) With
--keldormap, `keldormap info` is run on each case instead, and its status
must be 0 or 1 (a damaged map); the size of its JSON is shown.
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEAK_LIMIT_KIB = 300 * 1024


def section(tag: bytes, payload: bytes, length: int | None = None) -> bytes:
    return tag + struct.pack("<I", len(payload) if length is None else length) + payload


def unit_claims() -> bytes:
    # 536,870,911 records claimed, three present.
    records = b"".join(struct.pack("<HHBBBB", i, i, 92, 0, 9, 0) for i in range(3))
    return section(b"DIM ", struct.pack("<HH", 32, 32)) + section(b"UNIT", records, 0xFFFFFFF8)


def tiles_without_data() -> bytes:
    # A 999 x 999 tile map whose file ends after the section's length field.
    return section(b"DIM ", struct.pack("<HH", 999, 999)) + section(b"MTXM", b"", 999 * 999 * 2)


def desc_claims_4gib() -> bytes:
    return section(b"DESC", b"a description" * 20, 0xFFFFFFFF)


def million_sections() -> bytes:
    # A million sections of every kind but "UNIT", each a few bytes long,
    # then one "UNIT" section.
    kinds = [
        section(b"TYPE", b"KELDOR MAP\0\0"), section(b"VER ", struct.pack("<H", 17)),
        section(b"DESC", b"tiny"), section(b"ERA ", struct.pack("<H", 1)),
        section(b"DIM ", struct.pack("<HH", 1, 2)), section(b"SIDE", bytes(8)),
        section(b"OWNR", bytes(16)), section(b"AIPL", bytes(8)), section(b"SGLD", bytes(16)),
        section(b"SLBR", bytes(16)), section(b"SOIL", bytes(16)),
        section(b"MTXM", struct.pack("<HH", 0x71, 0x10)), section(b"ABCD", b"xyz"),
    ]
    count = 1_000_000
    body = b"".join(kinds) * (count // len(kinds)) + b"".join(kinds[: count % len(kinds)])
    return body + section(b"UNIT", struct.pack("<HHBBBB", 1, 2, 92, 0, 1, 0))


def dimensions_65535() -> bytes:
    # 65535 x 65535 tiles claimed, 4 MiB of them present.
    tiles = struct.pack("<H", 0x71) * (2 * 1024 * 1024)
    return section(b"DIM ", struct.pack("<HH", 65535, 65535)) + section(b"MTXM", tiles)


CASES = {
    "dimensions-65535": dimensions_65535,
    "unit-claims": unit_claims,
    "tiles-without-data": tiles_without_data,
    "desc-claims-4gib": desc_claims_4gib,
    "million-sections": million_sections,
}


def run_once(command: list[str], cwd: str) -> tuple[float, int, int, int]:
    """Wall time, peak RSS in KiB, exit status and bytes of standard output.
    The peak is the one that /usr/bin/time reports for the command itself
    (the kernel's figure for a child forked from this script would count the
    script's own memory, copied at the fork, too)."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                                 cwd=cwd, stdin=subprocess.DEVNULL, stdout=out)
        elapsed = time.perf_counter() - start
        shown = out.seek(0, os.SEEK_END)
        return elapsed, int(peak.read().split()[-1]), status, shown


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "release", "src",
                                                         "keldorscan"))
    parser.add_argument("--keldormap", help="run keldormap info, the binary given, instead")
    parser.add_argument("cases", nargs="*", default=list(CASES))
    args = parser.parse_args()
    keldormap = args.keldormap is not None
    binary = os.path.abspath(args.keldormap if keldormap else args.binary)
    failed = False
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "OUT.TXT")
        for name in args.cases:
            path = os.path.join(work, name + ".pud")
            with open(path, "wb") as out:
                out.write(CASES[name]())
            size = os.path.getsize(path)
            # keldorscan must complete; keldormap info says 1 for a damaged map.
            command = [binary, "info", path] if keldormap else [binary, path, "out.txt"]
            allowed = (0, 1) if keldormap else (0,)
            times = {"cat": [], "program": []}
            peak = 0
            shown = 0
            for _ in range(args.runs):
                times["cat"].append(run_once(["cat", path], work)[0])
                if os.path.exists(report):
                    os.remove(report)
                elapsed, rss, status, shown = run_once(command, work)
                if status not in allowed:
                    print(f"{name}: exit status {status}", file=sys.stderr)
                    failed = True
                times["program"].append(elapsed)
                peak = max(peak, rss)
            reference = statistics.median(times["cat"])
            candidate = statistics.median(times["program"])
            output = (f"JSON {shown} bytes" if keldormap else
                      f"console {shown} bytes, report {os.path.getsize(report)} bytes")
            print(f"{name}: file {size} bytes, {os.path.basename(command[0])} median "
                  f"{candidate * 1000:.1f} ms (cat {reference * 1000:.1f} ms, ratio "
                  f"{candidate / reference:.1f}), peak RSS {peak / 1024:.1f} MiB, {output}, "
                  f"{args.runs} runs")
            if peak >= PEAK_LIMIT_KIB:
                print(f"{name}: peak RSS {peak / 1024:.1f} MiB is over 300 MiB", file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
