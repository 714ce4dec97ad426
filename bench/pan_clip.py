#!/usr/bin/python3
"""Writes a Y4M clip like a real capture for timing the whole command: a slow pan over a
picture with the spectrum of a photograph (1/f noise, edges and a few bright shapes), film
grain on every frame, a wave off the frequency grid that drifts a little, and a hum bar
that rolls down the picture.

usage: pan_clip.py WIDTH HEIGHT FRAMES BITS OUT.y4m [420|422]
"""
import sys

import numpy as np


def photograph(width, height, rng):
    # 1/f amplitude spectrum: what natural pictures have, so the search meets real clutter.
    fy = np.fft.fftfreq(height)[:, None]
    fx = np.fft.rfftfreq(width)[None, :]
    radius = np.sqrt(fx * fx + fy * fy)
    radius[0, 0] = 1.0
    spectrum = (rng.standard_normal(radius.shape) + 1j * rng.standard_normal(radius.shape)) / radius
    picture = np.fft.irfft2(spectrum, s=(height, width))
    picture = (picture - picture.mean()) / picture.std()
    # A few hard-edged shapes, as buildings and windows give.
    yy, xx = np.mgrid[0:height, 0:width]
    for _ in range(40):
        x0, y0 = rng.integers(0, width), rng.integers(0, height)
        w, h = rng.integers(20, width // 8), rng.integers(20, height // 8)
        picture[(xx >= x0) & (xx < x0 + w) & (yy >= y0) & (yy < y0 + h)] += rng.uniform(-1.5, 1.5)
    return np.clip(0.5 + 0.16 * picture, 0.03, 0.97)


def main():
    width, height, frames, bits = (int(a) for a in sys.argv[1:5])
    out = sys.argv[5]
    chroma = sys.argv[6] if len(sys.argv) > 6 else "420"
    rng = np.random.default_rng(7)
    margin = 4 * frames + 16
    scene = photograph(width + margin, height + margin // 2, rng)
    top = (1 << bits) - 1
    cw = width // 2
    ch = height // 2 if chroma == "420" else height
    colour = 0.5 + 0.05 * photograph(cw + margin // 2, ch + margin // 2, rng) - 0.025
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float32)
    header = f"YUV4MPEG2 W{width} H{height} F25:1 Ip A1:1 C{chroma}{'' if bits == 8 else 'p' + str(bits)}\n"
    dtype = np.uint8 if bits == 8 else "<u2"
    with open(out, "wb") as f:
        f.write(header.encode())
        for n in range(frames):
            x, y = 3 * n, n  # the pan, in whole samples
            luma = scene[y:y + height, x:x + width].astype(np.float32)
            # The wave: off the grid, drifting a tenth of a cycle a frame.
            cx, cy = width / 21.3 + 0.1 * n, -height / 17.7
            luma = luma + 0.035 * np.cos(2 * np.pi * (cx * xx / width + cy * yy / height))
            # The hum: 1.3 bars down the picture, rolling.
            luma = luma + 0.03 * np.cos(2 * np.pi * (1.3 * yy / height - 0.013 * n))
            luma = luma + rng.normal(0.0, 0.012, luma.shape).astype(np.float32)  # grain
            planes = [luma]
            for s in (0, 1):
                c = colour[(y + s * 7) // 2:(y + s * 7) // 2 + ch, x // 2:x // 2 + cw].astype(np.float32)
                planes.append(c + rng.normal(0.0, 0.006, c.shape).astype(np.float32))
            f.write(b"FRAME\n")
            for p in planes:
                f.write(np.clip(np.rint(p * top), 0, top).astype(dtype).tobytes())


if __name__ == "__main__":
    main()
