#!/usr/bin/env python3
"""Draws the program's SVG icon into PNG files and one ICO for Windows.

svg-to-icon.py SVG OUT_DIR: OUT_DIR gets <size>.png for each size and
talvenor.ico holding them all (PNG-compressed entries, which Windows
Vista and later read). rsvg-convert draws; the Windows Qt has no QtSvg.
"""
import struct
import subprocess
import sys
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 128, 256]


def main(svg, out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    images = []
    for size in SIZES:
        png = out / f"{size}.png"
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", str(png), svg], check=True)
        images.append((size, png.read_bytes()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    (out / "talvenor.ico").write_bytes(header + entries + data)


if __name__ == "__main__":
    main(*sys.argv[1:3])
