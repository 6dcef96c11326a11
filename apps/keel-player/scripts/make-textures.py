#!/usr/bin/env python3
"""Writes the showcase's textures into demo-content/ui_p: small white shapes with soft edges that
the templates tint with their colours (rounded panels are sliced, so one 48-pixel image covers any
size). Run it again after changing a shape; the PNGs it writes are committed."""
import json
import math
import struct
import sys
import zlib
from pathlib import Path


def png(width, height, pixel):
    """RGBA PNG bytes; pixel(x, y) gives (r, g, b, a) floats in [0, 1], y from the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(max(0, min(255, round(c * 255))) for c in pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def coverage(distance):
    """Anti-aliased coverage of a shape edge at a signed distance (negative inside)."""
    return max(0.0, min(1.0, 0.5 - distance))


def rounded_box(size, radius):
    def distance(x, y):
        qx = abs(x - size / 2) - (size / 2 - radius)
        qy = abs(y - size / 2) - (size / 2 - radius)
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius

    return distance


def panel(size=48, radius=14):
    box = rounded_box(size, radius)
    return lambda x, y: (1, 1, 1, coverage(box(x, y)))


def disc(size, shade):
    """A disc; with shade, lit from the upper left (a ball)."""
    r = size / 2 - 1

    def pixel(x, y):
        dx, dy = x - size / 2, y - size / 2
        a = coverage(math.hypot(dx, dy) - r)
        if not shade:
            return (1, 1, 1, a)
        light = 1 - 0.45 * min(1, math.hypot(dx + r * 0.35, dy + r * 0.35) / (1.6 * r))
        return (light, light, light, a)

    return pixel


def ring(size, width):
    r = size / 2 - 1

    def pixel(x, y):
        d = math.hypot(x - size / 2, y - size / 2)
        edge = coverage(abs(d - (r - width / 2)) - width / 2)
        fill = 0.25 * coverage(d - r)
        return (1, 1, 1, max(edge, fill))

    return pixel


def star(size, points=5):
    outer, inner = size / 2 - 2, size / 5

    def pixel(x, y):
        dx, dy = x - size / 2, size / 2 - y
        angle = math.atan2(dy, dx) - math.pi / 2
        sector = 2 * math.pi / points
        t = abs((angle % sector) / sector * 2 - 1)  # 1 at a tip, 0 between two
        limit = inner + (outer - inner) * t ** 2.2
        return (1, 1, 1, coverage(math.hypot(dx, dy) - limit))

    return pixel


def coin(size, phase):
    """One frame of a spinning coin: a disc narrowed by the turn, a rim and a lit face."""
    r = size / 2 - 2
    squeeze = max(0.12, abs(math.cos(phase)))

    def pixel(x, y):
        dx, dy = (x - size / 2) / squeeze, y - size / 2
        d = math.hypot(dx, dy)
        a = coverage((d - r) * squeeze)
        rim = coverage(abs(d - (r - 3)) - 2)
        light = 0.78 + 0.22 * (1 - min(1, math.hypot(dx + r * 0.4, dy + r * 0.4) / (1.8 * r)))
        face = light * (1 - 0.25 * rim)
        return (face, face, face, a)

    return pixel


def glow(size):
    """A soft round glow fading out from the middle."""
    def pixel(x, y):
        t = min(1, math.hypot(x - size / 2, y - size / 2) / (size / 2))
        return (1, 1, 1, (1 - t) ** 2)

    return pixel


TILE = 32
FLOOR_TILES = ["stone", "stone2", "cracked", "moss"]


def floor(tile=TILE):
    """The arena floor's atlas: four coloured stone tiles side by side (the tile map does not tint
    them one by one), each with a bevelled edge so that the grid shows."""
    def shade(x, y, kind):
        edge = min(x, y, tile - x, tile - y)
        base = {"stone": (0.16, 0.19, 0.27), "stone2": (0.14, 0.17, 0.25), "cracked": (0.16, 0.19, 0.27),
                "moss": (0.13, 0.2, 0.22)}[kind]
        light = 1.0
        if edge < 2:
            light = 1.35 if (x < 2 or y < 2) and x < tile - 2 and y < tile - 2 else 0.62
        grain = 0.04 * math.sin(x * 1.7 + y * 0.9) * math.cos(y * 1.3 - x * 0.4)
        if kind == "cracked" and abs((x - 6) * 0.8 - (y - 8)) < 0.8 and 6 < x < 24:
            light *= 0.6
        if kind == "moss" and math.hypot(x - 20, y - 12) < 6:
            base = (0.18, 0.3, 0.24)
        return tuple(min(1, c * light + grain) for c in base) + (1,)

    return lambda x, y: shade(x % tile, y, FLOOR_TILES[min(len(FLOOR_TILES) - 1, int(x // tile))])


TEXTURES = {
    "panel": (48, 48, panel(), {"border": [16, 16, 16, 16]}),
    "row": (32, 32, panel(32, 8), {"border": [10, 10, 10, 10]}),
    "ball": (64, 64, disc(64, True), None),
    "knob": (64, 64, disc(64, False), None),
    "stick": (160, 160, ring(160, 6), None),
    "star": (96, 96, star(96), None),
    "glow": (96, 96, glow(96), None),
    "floor": (TILE * len(FLOOR_TILES), TILE, floor(),
              {"sprites": [{"name": n, "rect": [i * TILE, 0, TILE, TILE]} for i, n in enumerate(FLOOR_TILES)]}),
    **{f"coin{i}": (48, 48, coin(48, i * math.pi / 6), None) for i in range(6)},
}


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "demo-content/ui_p"
    out.mkdir(parents=True, exist_ok=True)
    for name, (w, h, pixel, sprite) in TEXTURES.items():
        (out / f"{name}.png").write_bytes(png(w, h, pixel))
        if sprite:
            (out / f"{name}.sprite.json").write_text(json.dumps(sprite) + "\n")
        print(out / f"{name}.png")


main()
