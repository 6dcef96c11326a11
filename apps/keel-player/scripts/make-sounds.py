#!/usr/bin/env python3
"""Writes the sample game's sounds into demo-content/sfx_p: short synthesised tones, the click
and the coin pickup as 16-bit mono WAV (python3's wave module) and the ad reward's chime as Ogg
Vorbis (the same samples encoded by oggenc from vorbis-tools, with a fixed stream serial so that
a second run writes the same file). Run it again after changing a sound; the files it writes are
committed."""
import math
import struct
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

RATE = 22050


def tone(notes, decay, level=0.5):
    """Samples of notes played one after another: (frequency Hz, seconds) each, every note a sine
    with a few-millisecond attack and an exponential decay of `decay` per second."""
    samples = []
    for freq, seconds in notes:
        n = int(RATE * seconds)
        for i in range(n):
            t = i / RATE
            envelope = min(1.0, t / 0.004) * math.exp(-decay * t) * min(1.0, (n - i) / (RATE * 0.004))
            wave_ = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
            samples.append(level * envelope * wave_ / 1.25)
    return samples


def write_wav(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", round(max(-1, min(1, s)) * 32767)) for s in samples))


SOUNDS = {
    # A dry tick for every button.
    "click.wav": tone([(1200, 0.05)], 60),
    # The coin pickup: two quick rising notes.
    "coin.wav": tone([(988, 0.07), (1319, 0.16)], 18),
    # The ad reward: a rising arpeggio that rings out.
    "reward.ogg": tone([(784, 0.09), (988, 0.09), (1175, 0.09), (1568, 0.45)], 5),
}


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "demo-content/sfx_p"
    out.mkdir(parents=True, exist_ok=True)
    for name, samples in SOUNDS.items():
        target = out / name
        if name.endswith(".wav"):
            write_wav(target, samples)
        else:
            with tempfile.TemporaryDirectory() as scratch:
                source = Path(scratch) / "sound.wav"
                write_wav(source, samples)
                subprocess.run(["oggenc", "--quiet", "--serial", "1", "-q", "3", "-o", str(target), str(source)],
                               check=True)
        print(target)


main()
