#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small and checked in; run this again only after changing an input layout.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    path = os.path.join(HERE, "corpus", target, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def y4m(header, picture_bytes, frames, frame_line="FRAME"):
    out = bytearray((header + "\n").encode())
    for f in range(frames):
        out += (frame_line + "\n").encode()
        out += bytes((i * 7 + f * 13) & 0xFF for i in range(picture_bytes))
    return bytes(out)


def y4m_seeds():
    t = "y4m_reader_fuzzer"
    write(t, "420_4x2_two_frames", y4m("YUV4MPEG2 W4 H2 F25:1 Ip A1:1 C420jpeg", 12, 2))
    write(t, "420_no_c_tag", y4m("YUV4MPEG2 W2 H2", 6, 1))
    write(t, "422_4x3", y4m("YUV4MPEG2 W4 H3 F30000:1001 C422", 24, 2))
    write(t, "422_xyscss", y4m("YUV4MPEG2 W2 H1 XYSCSS=422 XCOLORRANGE=LIMITED", 4, 1))
    write(t, "frame_parameters", y4m("YUV4MPEG2 W2 H2 C420mpeg2 It", 6, 2, "FRAME Ixyz XFOO=1"))
    write(t, "truncated_picture", y4m("YUV4MPEG2 W4 H2 C420paldv", 12, 1)[:-3])
    write(t, "bad_frame_line", y4m("YUV4MPEG2 W2 H2", 6, 1) + b"FRAMX\n")
    write(t, "header_only", b"YUV4MPEG2 W16384 H16384 F1:1\n")
    # The formats beyond 8-bit 4:2:0 and 4:2:2, as ffmpeg writes them.
    write(t, "444_3x3", y4m("YUV4MPEG2 W3 H3 F25:1 C444 XYSCSS=444", 27, 2))
    write(t, "411_4x2", y4m("YUV4MPEG2 W4 H2 C411 XYSCSS=411", 12, 1))
    write(t, "mono_3x1", y4m("YUV4MPEG2 W3 H1 Cmono XCOLORRANGE=FULL", 3, 2))
    write(t, "420p10_2x2", y4m("YUV4MPEG2 W2 H2 C420p10 XYSCSS=420P10", 12, 2))
    write(t, "422p12_xyscss_only", y4m("YUV4MPEG2 W2 H1 XYSCSS=422P12", 8, 1))
    write(t, "444p16_truncated_odd", y4m("YUV4MPEG2 W2 H1 C444p16 XYSCSS=444P16", 12, 2)[:-1])
    write(t, "mono16_1x1", y4m("YUV4MPEG2 W1 H1 Cmono16", 2, 3))
    write(t, "depth_disagrees", y4m("YUV4MPEG2 W2 H2 C420p10 XYSCSS=420P12", 12, 1))


def binder_seeds():
    t = "argument_binder_fuzzer"
    write(t, "zelkor_typical", "z\nfx=12\nFY=-8\nsharp=30\nshow=1\ninfo=true\nmeasure=false\n")
    write(t, "zelkor_all_peaks", "z\nfx2=5\nfy2=5.5\ndx2=1\ndy2=2\nsharp2=40\nfx4=99\nSHARP4=-1\n"
                                 "cutx=300\ncuty=0.5\nplane=2\n")
    write(t, "zelkor_unknown", "z\nbogus=1\n")
    write(t, "zelkor_twice", "z\nfx=1\nFX=2\n")
    write(t, "zelkor_mistyped", "z\nshow=1.5\ninfo=yes\nfx=1e39\nplane=99999999999\n")
    write(t, "zelkor_nonfinite", "z\nfx=nan\nfy=-inf\ndx=Infinity\n")
    write(t, "zelkor_typed", "Z\nfx=f12.5\nshow=i2\ninfo=b1\nplane=f1\n")
    write(t, "zelkor_positional", "z\n@c\n@i3\n")
    write(t, "own_signature", "sc[N]i[X]f[Name]s[ok]b\nn=3\nx=2.5\nname=abc\nOK=0\n")
    write(t, "own_signature_typed", "Scif[A]c\n@c\n@i1\n@f2\na=c\n")
    write(t, "bad_signature", "sc[N\n")


def filter_seed(fmt, w_code, h_code, frames, calls, requests, floats, plane, show, info, pixels=b""):
    """Floats and ints are (kind, value): kind 0 stores raw bits, kind 1 a fraction of the range."""
    out = bytearray([fmt, w_code, h_code, frames, calls] + requests)
    for kind, value in floats:
        out.append(kind)
        out += struct.pack("<f", value) if kind == 0 else struct.pack("<I", int(value * 4294967295))
    for kind, value in (plane, show):
        out.append(kind)
        out += struct.pack("<I", value & 0xFFFFFFFF)
    out.append(info)
    return bytes(out) + pixels


def raw_peak(fx, fy, dx, dy, sharp):
    return [(0, fx), (0, fy), (0, dx), (0, dy), (0, sharp)]


def filter_seeds():
    t = "filter_fuzzer"
    off = raw_peak(0, 0, 1.5, 2, 50)
    default = raw_peak(10, -10, 1.5, 2, 50) + off * 3 + [(0, 0), (0, 0)]
    write(t, "yv12_defaults", filter_seed(0, 15, 11, 1, 1, [1, 1, 1, 1, 1], default, (1, 0), (1, 0), 0))
    write(t, "i420_cut_plane1", filter_seed(1, 7, 5, 2, 2, [1, 2, 1, 1, 1],
                                            raw_peak(20, 30, 5, 5, 1) + off * 3 + [(0, 40), (0, 60)],
                                            (1, 1), (1, 0), 0))
    write(t, "yuy2_odd_height_show1_info", filter_seed(2, 9, 6, 1, 1, [1, 1, 1, 1, 1], default,
                                                       (1, 0), (1, 1), 1))
    write(t, "yuy2_chroma_show2", filter_seed(2, 11, 12, 3, 5, [1, 2, 3, 4, 0], default,
                                              (1, 2), (1, 2), 1))
    write(t, "four_peaks_negative_sharp", filter_seed(0, 23, 23, 1, 2, [1, 1, 1, 1, 1],
                                                      raw_peak(5, -50, 50, 50, -5) + raw_peak(100, 100, 0, 0, 0) +
                                                      raw_peak(0, 1, 3, 3, 0) + raw_peak(50, -100, 1, 1, 1) +
                                                      [(0, 300), (0, 300)], (1, 0), (1, 0), 1))
    write(t, "nan_setting", filter_seed(0, 3, 3, 1, 1, [1, 1, 1, 1, 1],
                                        [(0, float("nan"))] + default[1:], (1, 0), (1, 0), 0))
    write(t, "plane_out_of_range", filter_seed(2, 3, 3, 1, 1, [1, 1, 1, 1, 1], default, (0, 7), (0, -1), 0))


def wave_seed(width, height, bits, fields, envelope, steps, tiles, waves, samples):
    """waves: (cell x, cell y, kind, double); samples: a function of (x, y)."""
    out = bytearray([width - 1, height - 1, bits - 8, len(waves) - 1, fields, envelope, steps,
                     tiles[0] - 1, tiles[1] - 1])
    for cx, cy, kind, d in waves:
        out += struct.pack("<bbB", cx, cy, kind) + struct.pack("<d", d)
    for y in range(height):
        for x in range(width):
            out += struct.pack("<H", samples(x, y) & 0xFFFF)
    return bytes(out)


def wave_seeds():
    t = "wave_fit_fuzzer"
    import math

    def wave(cx, cy, amplitude, base):
        return lambda x, y: int(round(base + amplitude * math.cos(2 * math.pi * (cx * x / 48 + cy * y / 40))))

    write(t, "wave_8bit_off_grid", wave_seed(48, 40, 8, 0, 1, 2, (4, 4), [(10, -7, 1, 0.5)],
                                             wave(10.5, -7.25, 12, 120)))
    write(t, "wave_10bit_fields_two", wave_seed(48, 40, 10, 1, 1, 2, (3, 3), [(10, -7, 1, 0.5), (5, 9, 2, 0.0)],
                                                wave(10.5, -7.25, 48, 500)))
    close = lambda x, y: wave(10.5, -7.25, 12, 120)(x, y) + wave(11.7, -6.4, 8, 0)(x, y)
    write(t, "close_waves", wave_seed(48, 40, 8, 0, 1, 2, (4, 4), [(10, -7, 2, 0.0), (12, -6, 2, 0.0)], close))
    write(t, "flat_16bit_nan", wave_seed(20, 20, 16, 0, 0, 3, (2, 2), [(0, 0, 0, float("nan"))],
                                         lambda x, y: 65535))


if __name__ == "__main__":
    y4m_seeds()
    binder_seeds()
    filter_seeds()
    wave_seeds()
