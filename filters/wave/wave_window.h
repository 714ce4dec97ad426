// Where the wave search looks for the waves of frame n: frames are grouped in blocks of
// kWaveBlock on absolute frame numbers; the waves of a block are searched on the power
// spectra of every kWaveStride-th frame of a span of kWaveSpan frames centred on the
// block. Every frame of a block therefore depends on the same frames, all within
// kWaveReach of it, whatever else the stream holds: a file, a pipe and a chunk with that
// much context on each side give the same answer.
#pragma once

#include <cstdint>

namespace zelkor {

constexpr int kWaveBlock = 8;
constexpr int kWaveSpan = 16;
constexpr int kWaveStride = 2;
// Frames before and after frame n that its waves may depend on.
constexpr int kWaveReach = (kWaveSpan + kWaveBlock) / 2 - 1;

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

inline int64_t BlockOfFrame(int64_t n) { return FloorDiv(n, kWaveBlock); }
// The span of block b: frames [SpanStart, SpanEnd).
inline int64_t SpanStart(int64_t block) { return block * kWaveBlock - (kWaveSpan - kWaveBlock) / 2; }
inline int64_t SpanEnd(int64_t block) { return SpanStart(block) + kWaveSpan; }
// Whether the search takes the power spectrum of frame t.
inline bool IsSpectrumFrame(int64_t t) { return FloorDiv(t, kWaveStride) * kWaveStride == t; }

static_assert(kWaveSpan >= kWaveBlock && (kWaveSpan - kWaveBlock) % 2 == 0, "a span centred on its block");

}  // namespace zelkor
