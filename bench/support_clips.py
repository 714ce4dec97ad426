#!/usr/bin/python3
"""Clips made the way real footage is made, for measuring where subtract may change a picture.

A photograph (the two Debian's scipy carries) filmed by a virtual camera: resampled at
sub-sample offsets every frame (a slow pan, handheld shake, a little zoom), grain, a light
blur, BT.601 limited-range 4:2:0 with chroma from the same picture. Interference is added to
the active picture off the cycle grid with its phase rolling, then the picture may be
clipped (gain raised so that a share of it sits at the limits), framed by capture borders
that jitter with head-switching rows at the bottom, or padded into pillarbox or letterbox
bars after the damage.

  support_clips.py make  KIND W H FRAMES BITS PHOTO OUTDIR
  support_clips.py score OUTDIR OUTPUT.y4m [CODEC_DIR]
  support_clips.py limit OUTDIR CODEC_DIR

`make` writes dirty.y4m, clean.y4m (the same picture without the interference, clipped
alike), limit.y4m (the dirty clip with the exact interference, as it sits in it, subtracted
and rounded) and carry.npy (per frame, the samples that carry the interference). `score`
prints luma PSNR against the clean clip in the carrying part for the output and the limit,
and against the input outside it. After a codec, CODEC_DIR holds the decoded dirty.y4m and
clean.y4m, and `limit` makes its limit.y4m: the decoded dirty clip less the interference as
it sat before the codec.
"""
import sys
import zlib

import numpy as np
from scipy import misc, ndimage

KINDS = ("clean", "global", "clipped", "borders", "pillarbox", "letterbox", "clean-clipped",
         "clean-borders", "clean-pillarbox")


def photo(name):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        if name == "face":
            return misc.face().astype(np.float64)
        grey = misc.ascent().astype(np.float64)
        # A grey photograph, tinted a little so that chroma moves with it.
        return np.stack([grey * 1.05, grey, grey * 0.9], axis=-1)


def camera(rgb, w, h, n, rng):
    """Frame n: a pan with shake and a slow zoom, resampled at sub-sample offsets."""
    ph, pw = rgb.shape[:2]
    zoom = 1.0 + 0.002 * n
    scale = min((pw - 40) / w, (ph - 40) / h) / zoom
    cx = pw / 2 + 0.37 * n + rng.normal(0, 0.6) - 0.15 * n
    cy = ph / 2 + 0.21 * n + rng.normal(0, 0.6)
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    # Rolling shutter: the rows shift a little more as the frame is read out.
    xs = cx + (xs - w / 2) * scale + 0.3 * np.sin(n * 0.7) * ys / h
    ys = cy + (ys - h / 2) * scale
    out = np.empty((h, w, 3))
    for c in range(3):
        out[..., c] = ndimage.map_coordinates(rgb[..., c], [ys, xs], order=3, mode="reflect")
    return ndimage.gaussian_filter(out, sigma=(0.7, 0.7, 0))


def to_ycbcr(rgb):
    r, g, b = rgb[..., 0] / 255, rgb[..., 1] / 255, rgb[..., 2] / 255
    y = 16 + 65.481 * r + 128.553 * g + 24.966 * b
    cb = 128 - 37.797 * r - 74.203 * g + 112.0 * b
    cr = 128 + 112.0 * r - 93.786 * g - 18.214 * b
    return y, cb, cr


def wave(w, h, n, u, v, amplitude):
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    return amplitude * np.cos(2 * np.pi * (u * xs / w + v * ys / h + 0.023 * n) + 0.7)


class Y4m:
    def __init__(self, path, w, h, bits):
        self.f = open(path, "wb")
        self.bits = bits
        c = "C420jpeg XYSCSS=420JPEG" if bits == 8 else "C420p10 XYSCSS=420P10"
        self.f.write(f"YUV4MPEG2 W{w} H{h} F25:1 Ip A1:1 {c} XCOLORRANGE=LIMITED\n".encode())

    def frame(self, planes):
        self.f.write(b"FRAME\n")
        top = (1 << self.bits) - 1
        for p in planes:
            q = np.clip(np.floor(p + 0.5), 0, top)
            self.f.write(q.astype(np.uint8 if self.bits == 8 else "<u2").tobytes())

    def close(self):
        self.f.close()


def read_y4m(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    header = data[:end].split()
    w = int([t for t in header if t.startswith(b"W")][0][1:])
    h = int([t for t in header if t.startswith(b"H")][0][1:])
    c = [t for t in header if t.startswith(b"C")]
    deep = bool(c) and b"p10" in c[0]
    size = 2 if deep else 1
    frame = w * h * size * 3 // 2
    frames, pos = [], end + 1
    while pos < len(data):
        pos = data.index(b"\n", pos) + 1
        y = np.frombuffer(data[pos:pos + w * h * size], dtype="<u2" if deep else np.uint8).reshape(h, w)
        frames.append((y.astype(np.float64), data[pos:pos + frame]))
        pos += frame
    return frames, (1023 if deep else 255)


def make(kind, w, h, frames, bits, name, out):
    rng = np.random.default_rng(zlib.crc32(f"{kind} {w} {h} {bits} {name}".encode()))
    rgb = photo(name)
    scale8 = 1 << (bits - 8)
    top = (1 << bits) - 1
    dirty_clip = not kind.startswith("clean")
    # The active picture inside the frame: capture borders, or the 4:3 / letterboxed picture
    # inside HD bars (added after the damage).
    aw, ah, ax, ay = w, h, 0, 0
    if kind.endswith("pillarbox"):
        aw = (w * 3 // 4) // 2 * 2
        ax = (w - aw) // 4 * 2
    if kind.endswith("letterbox"):
        ah = (h * 3 // 4) // 2 * 2
        ay = (h - ah) // 4 * 2
    border = kind.endswith("borders")
    amplitude = (8.0 if w < 700 else 10.0) * scale8
    files = {k: Y4m(f"{out}/{k}.y4m", w, h, bits) for k in ("dirty", "clean", "limit")}
    carry = np.zeros((frames, h, w), dtype=np.uint8)
    gain = 1.35 if kind.endswith("clipped") else 1.0
    for n in range(frames):
        pic = camera(rgb, aw, ah, n, rng)
        y, cb, cr = to_ycbcr(pic)
        y = y + rng.normal(0, 2.5, y.shape)
        # Chroma from the same picture, 2x2 averaged.
        cb = cb.reshape(ah // 2, 2, aw // 2, 2).mean(axis=(1, 3))
        cr = cr.reshape(ah // 2, 2, aw // 2, 2).mean(axis=(1, 3))
        y, cb, cr = y * scale8, cb * scale8, cr * scale8
        wv = wave(aw, ah, n, 47.3 * aw / 720, -18.6 * ah / 576, amplitude) if dirty_clip else 0.0
        lo, hi = 16 * scale8, 235 * scale8
        # The camera's gain after the interference, then the clip at the legal range.
        mid = 0.5 * (lo + hi)
        clean_y = np.clip(mid + gain * (y - mid), lo, hi)
        dirty_y = np.clip(mid + gain * (y + wv - mid), lo, hi)
        rounded = np.floor(dirty_y + 0.5)
        limit_y = np.floor(rounded - (dirty_y - clean_y) + 0.5)
        # The interference is absent where the dirty picture clipped.
        carries = (rounded > lo) & (rounded < hi) if dirty_clip else np.zeros(y.shape, bool)
        # Frame it.
        planes = {}
        for key, img in (("dirty", rounded), ("clean", clean_y), ("limit", limit_y)):
            frame_y = np.full((h, w), 16.0 * scale8)
            frame_u = np.full((h // 2, w // 2), 128.0 * scale8)
            frame_v = np.full((h // 2, w // 2), 128.0 * scale8)
            planes[key] = [frame_y, frame_u, frame_v]
        mask = np.zeros((h, w), bool)
        if border:
            # Capture borders of 8 to 24 samples, jittering by a sample or two, and
            # head-switching rows at the bottom of the active picture.
            bx0 = 12 + int(rng.integers(-1, 2))
            by0 = 8 + int(rng.integers(0, 2)) * 2
            bx1, by1 = w - 18 + int(rng.integers(-2, 2)), h - 10
            pic_y = {k: v for k, v in (("dirty", rounded), ("clean", clean_y), ("limit", limit_y))}
            for key in planes:
                planes[key][0][by0:by1, bx0:bx1] = pic_y[key][by0:by1, bx0:bx1]
                planes[key][1][by0 // 2:by1 // 2, bx0 // 2:bx1 // 2] = cb[by0 // 2:by1 // 2, bx0 // 2:bx1 // 2]
                planes[key][2][by0 // 2:by1 // 2, bx0 // 2:bx1 // 2] = cr[by0 // 2:by1 // 2, bx0 // 2:bx1 // 2]
            mask[by0:by1, bx0:bx1] = carries[by0:by1, bx0:bx1]
            rows = 6 if h < 500 else 8
            noise = np.roll(clean_y[by1 - rows:by1, bx0:bx1], 9, axis=1) + rng.normal(0, 12 * scale8,
                                                                                     (rows, bx1 - bx0))
            for key in planes:
                planes[key][0][by1 - rows:by1, bx0:bx1] = np.clip(noise, lo, hi)
            mask[by1 - rows:by1] = False
        else:
            for key, img in (("dirty", rounded), ("clean", clean_y), ("limit", limit_y)):
                planes[key][0][ay:ay + ah, ax:ax + aw] = img
                planes[key][1][ay // 2:(ay + ah) // 2, ax // 2:(ax + aw) // 2] = cb
                planes[key][2][ay // 2:(ay + ah) // 2, ax // 2:(ax + aw) // 2] = cr
            mask[ay:ay + ah, ax:ax + aw] = carries
        for key, f in files.items():
            f.frame(planes[key])
        carry[n] = mask
    for f in files.values():
        f.close()
    np.save(f"{out}/carry.npy", np.packbits(carry, axis=-1))
    np.save(f"{out}/shape.npy", np.array([frames, h, w]))


def psnr(a, b, where, top):
    if not where.any():
        return float("nan")
    mse = np.mean((a[where] - b[where]) ** 2)
    return float("inf") if mse == 0 else 10 * np.log10(top * top / mse)


def score(out, output, reference=None):
    frames, h, w = np.load(f"{out}/shape.npy")
    carry = np.unpackbits(np.load(f"{out}/carry.npy"), axis=-1)[..., :w].astype(bool)
    base = reference or out
    res, top = read_y4m(output)
    dirty, _ = read_y4m(f"{base}/dirty.y4m")
    clean, _ = read_y4m(f"{base}/clean.y4m")
    limit, _ = read_y4m(f"{base}/limit.y4m")
    stack = lambda fs: np.stack([f[0] for f in fs])
    R, D, C, L = stack(res), stack(dirty), stack(clean), stack(limit)
    identical = all(a[1] == b[1] for a, b in zip(res, dirty))
    rest = ~carry
    print(f"input {psnr(D, C, carry, top):6.2f}  output {psnr(R, C, carry, top):6.2f}  "
          f"limit {psnr(L, C, carry, top):6.2f} dB in the carrying part ({carry.mean() * 100:.0f} %);  "
          f"rest {psnr(R, D, rest, top):6.2f} dB against the input;  "
          f"changed samples outside {int(np.count_nonzero((R != D) & rest))};  "
          f"{'byte for byte' if identical else 'changed'}")


def codec_limit(source, decoded):
    """The limit on a codec's round trip: the decoded dirty clip less the interference as it
    sat in the clip before the codec, rounded."""
    dirty, top = read_y4m(f"{source}/dirty.y4m")
    clean, _ = read_y4m(f"{source}/clean.y4m")
    coded, _ = read_y4m(f"{decoded}/dirty.y4m")
    with open(f"{decoded}/dirty.y4m", "rb") as f:
        header = f.readline()
    deep = top > 255
    with open(f"{decoded}/limit.y4m", "wb") as out:
        out.write(header)
        for (d, _), (c, _), (y, raw) in zip(dirty, clean, coded):
            luma = np.clip(np.floor(y - (d - c) + 0.5), 0, top).astype("<u2" if deep else np.uint8)
            out.write(b"FRAME\n" + luma.tobytes() + raw[luma.nbytes:])


if __name__ == "__main__":
    if sys.argv[1] == "limit":
        codec_limit(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "make":
        kind, w, h, frames, bits, name, out = sys.argv[2:9]
        assert kind in KINDS, kind
        make(kind, int(w), int(h), int(frames), int(bits), name, out)
    else:
        score(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
