#!/usr/bin/env python3
"""Prints the reference table of Ease_test.cpp: every curve at a few progress values, worked out
from the curve formulas with explicit float32 rounding after every single-precision operation.

Run once and paste the output into Ease_test.cpp; it is kept here so the values can be checked.
"""
import math
import struct

NAMES = [
    "Liner", "QuadIn", "QuadOut", "QuadBoth", "CubicIn", "CubicOut", "CubicBoth", "QuartIn",
    "QuartOut", "QuartBoth", "QuintIn", "QuintOut", "QuintBoth", "SineIn", "SineOut", "SineBoth",
    "ExpoIn", "ExpoOut", "ExpoBoth", "CircIn", "CircOut", "CircBoth", "ElasticIn", "ElasticOut",
    "ElasticBoth", "BackIn", "BackOut", "BackBoth", "BounceOut", "BounceIn", "BounceBoth",
]
PROGRESS = [0.0, 0.25, 0.5, 0.75, 1.0, 1.02]
ENDS = [(0.0, 1.0), (3.0, -5.0)]


def f32(x):
    """Rounds a Python float to the nearest float32."""
    if math.isnan(x):
        return x
    return struct.unpack("<f", struct.pack("<f", x))[0]


# Single-precision arithmetic: every operation rounds to float32.
def add(a, b): return f32(a + b)
def sub(a, b): return f32(a - b)
def mul(*xs):
    r = xs[0]
    for x in xs[1:]:
        r = f32(r * x)
    return r


def single(a, b, f):
    return add(a, mul(sub(b, a), f))


def wide(a, b, f):
    """from + delta * f in double, delta itself a float32 difference, rounded once."""
    return f32(a + sub(b, a) * f)


def sqrt(x):
    return math.sqrt(x) if x >= 0 else float("nan")


PI = math.pi


def curve(name, a, b, p):
    p = f32(p)
    c = f32  # float32 constant
    if name == "Liner":
        return single(a, b, p)
    if name == "QuadIn":
        return single(a, b, mul(p, p))
    if name == "QuadOut":
        return single(a, b, mul(p, sub(2.0, p)))
    if name == "QuadBoth":
        return single(a, b, mul(2.0, p, p) if p < 0.5 else sub(mul(2.0, p, sub(2.0, p)), 1.0))
    t = sub(p, 1.0)
    if name == "CubicIn":
        return single(a, b, mul(p, p, p))
    if name == "CubicOut":
        return single(a, b, add(mul(t, t, t), 1.0))
    if name == "CubicBoth":
        return single(a, b, mul(4.0, p, p, p) if p < 0.5 else add(mul(4.0, t, t, t), 1.0))
    if name == "QuartIn":
        return single(a, b, mul(p, p, p, p))
    if name == "QuartOut":
        return single(a, b, sub(1.0, mul(t, t, t, t)))
    if name == "QuartBoth":
        return single(a, b, mul(8.0, p, p, p, p) if p < 0.5 else sub(1.0, mul(8.0, t, t, t, t)))
    if name == "QuintIn":
        return single(a, b, mul(p, p, p, p, p))
    if name == "QuintOut":
        return single(a, b, add(mul(t, t, t, t, t), 1.0))
    if name == "QuintBoth":
        return single(a, b, mul(16.0, p, p, p, p, p) if p < 0.5 else add(mul(16.0, t, t, t, t, t), 1.0))
    if name == "SineIn":
        return wide(a, b, 1.0 - math.cos(PI * p))
    if name == "SineOut":
        return wide(a, b, math.sin(PI * p))
    if name == "SineBoth":
        return wide(a, b, (1.0 - math.cos(PI * p)) / 2.0)
    if name == "ExpoIn":
        return a if p == 0 else wide(a, b, 2.0 ** (10.0 * (p - 1.0)))
    if name == "ExpoOut":
        return b if p == 1 else wide(a, b, 1.0 - 2.0 ** (-10.0 * p))
    if name == "ExpoBoth":
        if p == 0: return a
        if p == 1: return b
        if p < 0.5: return wide(a, b, 2.0 ** (20.0 * p - 10.0) / 2.0)
        return wide(a, b, (2.0 - 2.0 ** (10.0 - 20.0 * p)) / 2.0)
    if name == "CircIn":
        return wide(a, b, 1.0 - sqrt(1.0 - p * p))
    if name == "CircOut":
        return wide(a, b, sqrt((2.0 - p) * p))
    if name == "CircBoth":
        if p < 0.5: return wide(a, b, (1.0 - sqrt(1.0 - 4.0 * p * p)) / 2.0)
        return wide(a, b, (sqrt(1.0 - (2.0 * p - 2.0) ** 2) + 1.0) / 2.0)
    if name.startswith("Elastic"):
        if p == 0: return a
        if p == 1: return b
        if name == "ElasticIn":
            return wide(a, b, 2.0 ** (10.0 * p - 10.0) * math.sin(-PI * (3.33 * p - 3.58)))
        if name == "ElasticOut":
            return wide(a, b, 2.0 ** (-10.0 * p) * math.sin(PI * (3.33 * p - 0.25)) + 1.0)
        s = math.sin(PI * (4.45 * p - 2.475))
        if p < 0.5: return wide(a, b, -(2.0 ** (20.0 * p - 10.0)) * s / 2.0)
        return wide(a, b, 2.0 ** (10.0 - 20.0 * p) * s / 2.0 + 1.0)
    if name == "BackIn":
        return single(a, b, mul(p, p, sub(mul(c(2.70158), p), c(1.70158))))
    if name == "BackOut":
        return single(a, b, add(mul(t, t, add(mul(c(2.70158), t), c(1.70158))), 1.0))
    if name == "BackBoth":
        if p < 0.5: return single(a, b, mul(p, p, sub(mul(c(14.379636), p), c(5.189818))))
        return single(a, b, add(mul(t, t, add(mul(c(14.379636), t), c(5.189818))), 1.0))
    k = c(7.5625)
    if name == "BounceOut":
        for limit, off, base in ((0.363636, 0.0, 0.0), (0.72727, 0.545454, 0.75),
                                 (0.909091, 0.818182, 0.9375), (math.inf, 0.954545, 0.984375)):
            if p < c(limit):
                u = sub(p, c(off))
                return single(a, b, add(mul(k, u, u), c(base)))
    if name == "BounceIn":
        for limit, cc, bb in ((0.636364, 1.0, 1.0), (0.27273, 0.454546, 0.25),
                              (0.090909, 0.181818, 0.0625), (-math.inf, 0.045455, 0.015625)):
            if p > c(limit):
                u = sub(c(cc), p)
                return single(a, b, sub(c(bb), mul(k, u, u)))
    if name == "BounceBoth":
        k = c(3.78125)
        q = mul(2.0, p)
        if p < 0.5:
            for limit, cc, bb in ((0.318182, 1.0, 0.5), (0.136365, 0.454546, 0.125),
                                  (0.045455, 0.181818, 0.03125), (-math.inf, 0.045455, 0.007813)):
                if p > c(limit):
                    u = sub(c(cc), q)
                    return single(a, b, sub(c(bb), mul(k, u, u)))
        for limit, cc, bb in ((0.681818, 1.0, 0.5), (0.863635, 1.545454, 0.875),
                              (0.954546, 1.818182, 0.96875), (math.inf, 1.954545, 0.992188)):
            if p < c(limit):
                u = sub(q, c(cc))
                return single(a, b, add(c(bb), mul(k, u, u)))
    raise ValueError(name)


def literal(x):
    if math.isnan(x):
        return "kNaN"
    text = "%.9g" % x
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "F"


def main():
    for a, b in ENDS:
        print("// from %g to %g at p = %s" % (a, b, ", ".join("%g" % p for p in PROGRESS)))
        for name in NAMES:
            row = ", ".join(literal(curve(name, a, b, p)) for p in PROGRESS)
            print("{E::%s, %s, %s, {%s}}," % (name, literal(a), literal(b), row))


if __name__ == "__main__":
    main()
