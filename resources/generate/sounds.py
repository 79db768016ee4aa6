"""The three sounds: short synthesised chimes, 16-bit mono PCM wave files."""

import math
import os
import struct
import wave

RATE = 22050

C5, E5, G5, C6, E6, A6 = 523.25, 659.26, 783.99, 1046.50, 1318.51, 1760.00

# name -> (notes as (frequency, start in seconds, length in seconds), total length)
SOUNDS = {
    "message.wav": ([(E6, 0.00, 0.35), (A6, 0.12, 0.45)], 0.60),
    "online.wav": ([(C5, 0.00, 0.30), (E5, 0.09, 0.30), (G5, 0.18, 0.30), (C6, 0.27, 0.40)], 0.70),
    "offline.wav": ([(G5, 0.00, 0.30), (E5, 0.11, 0.30), (C5, 0.22, 0.45)], 0.70),
}


def note_samples(freq, length):
    """A soft bell: fundamental and two weaker overtones, quick attack, exponential decay."""
    count = int(length * RATE)
    attack = int(0.005 * RATE)
    out = []
    for i in range(count):
        t = i / RATE
        env = (i / attack if i < attack else 1.0) * math.exp(-t / (length / 3.5))
        v = (math.sin(2 * math.pi * freq * t)
             + 0.30 * math.sin(2 * math.pi * 2 * freq * t) * math.exp(-t / (length / 6))
             + 0.10 * math.sin(2 * math.pi * 3 * freq * t) * math.exp(-t / (length / 8)))
        out.append(env * v)
    return out


def render(notes, total):
    mix = [0.0] * int(total * RATE)
    for freq, start, length in notes:
        offset = int(start * RATE)
        for i, v in enumerate(note_samples(freq, length)):
            if offset + i < len(mix):
                mix[offset + i] += v
    peak = max(abs(v) for v in mix) or 1.0
    # Fade the last 10 ms so the file ends on silence.
    fade = int(0.010 * RATE)
    for i in range(fade):
        mix[-1 - i] *= i / fade
    return [int(round(v / peak * 0.6 * 32767)) for v in mix]


def write(folder):
    for name, (notes, total) in SOUNDS.items():
        samples = render(notes, total)
        with wave.open(os.path.join(folder, name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(struct.pack("<%dh" % len(samples), *samples))
