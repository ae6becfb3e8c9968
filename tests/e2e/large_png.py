#!/usr/bin/env python3
"""Writes a PNG of WIDTH x HEIGHT RGB pixels to OUT: a gradient with a little noise, so that the
file is several MiB (larger than the 2 MiB the bitmap forms stop at, well below the 32 MiB a
clipboard read takes) and no two rows are alike.

Usage: large_png.py WIDTH HEIGHT OUT
"""

import random
import struct
import sys
import zlib


def chunk(kind: bytes, data: bytes) -> bytes:
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def main() -> None:
    width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    noise = random.Random(0x2545F491)
    base = bytes((x * 255 // width, (x * 7) & 0xFF, 255 - x * 255 // width)[c]
                 for x in range(width) for c in range(3))
    rows = bytearray()
    for y in range(height):
        shift = 3 * (y % width)
        row = bytearray(base[shift:] + base[:shift])
        # One byte in 16 at random keeps rows apart and the file from compressing to nothing.
        row[y % 16::16] = noise.randbytes(len(row[y % 16::16]))
        rows.append(0)  # filter type None
        rows += row
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
           chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
