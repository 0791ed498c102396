#!/usr/bin/env python3
"""Writes SIZE random bytes that hold no known section tag: a map file that the
program passes over byte by byte from start to end."""
import os
import sys

TAGS = [b"TYPE", b"VER ", b"DIM ", b"ERA ", b"SIDE", b"OWNR", b"AIPL", b"SGLD",
        b"SLBR", b"SOIL", b"MTXM", b"DESC", b"UNIT"]


def main() -> None:
    path, size = sys.argv[1], int(sys.argv[2])
    chunk = 1 << 24
    with open(path, "wb") as out:
        written = 0
        tail = b""
        while written < size:
            block = bytearray(os.urandom(min(chunk, size - written)))
            # A lower-case "x" is in no tag, so putting one in place of a tag's
            # last byte cannot make a new tag anywhere.
            joined = bytearray(tail + block)
            for tag in TAGS:
                at = joined.find(tag)
                while at != -1:
                    joined[at + 3] = ord("x")
                    at = joined.find(tag, at + 1)
            block = joined[len(tail):]
            tail = bytes(joined[-3:])
            out.write(block)
            written += len(block)


if __name__ == "__main__":
    main()
