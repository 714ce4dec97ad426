// Where the wave search looks for the waves of frame n: frames are grouped in blocks of
// kWaveBlock on absolute frame numbers; the waves of a block are searched on the spectra
// of every kWaveStride-th frame of a span of kWaveSpan frames that starts kWaveLead frames
// before the block. Every frame of a block therefore depends on the same frames, at most
// kWaveReachBefore before it and kWaveReachAfter after it, whatever else the stream holds:
// a file, a pipe and a chunk with that much context on each side give the same answer.
#pragma once

#include <cstdint>

namespace zelkor {

constexpr int kWaveBlock = 8;
constexpr int kWaveSpan = 16;
constexpr int kWaveStride = 2;
// The span leans on the frames already seen: a pipe waits only for the few after, and the
// engine holds those raw. It ends a frame after its block so that the stream's first block,
// whose frames before do not exist, keeps 5 spectra for the motion test.
constexpr int kWaveLead = 7;
// Frames before and after frame n that its waves may depend on.
constexpr int kWaveReachBefore = kWaveLead + kWaveBlock - 1;
constexpr int kWaveReachAfter = kWaveSpan - kWaveLead - 1;

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

inline int64_t BlockOfFrame(int64_t n) { return FloorDiv(n, kWaveBlock); }
// The span of block b: frames [SpanStart, SpanEnd).
inline int64_t SpanStart(int64_t block) { return block * kWaveBlock - kWaveLead; }
inline int64_t SpanEnd(int64_t block) { return SpanStart(block) + kWaveSpan; }
// Whether the search takes the power spectrum of frame t.
inline bool IsSpectrumFrame(int64_t t) { return FloorDiv(t, kWaveStride) * kWaveStride == t; }

static_assert(kWaveLead >= 0 && kWaveSpan >= kWaveLead + kWaveBlock, "a span that holds its block");

}  // namespace zelkor
