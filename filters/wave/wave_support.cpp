#include "filters/wave/wave_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zelkor {

namespace {

// A row or column whose samples stay within this many 8-bit levels is flat: blanking,
// a bar, a dead line. Grain and any detail of a picture are far more.
constexpr int kFlatLevels8 = 3;
// A flat run at an edge is a border only when it ends in a step: the next row or column
// is not flat, or lies this many times the flat spread away (a flat picture with a slow
// wave across it drifts level by level and has no step).
constexpr int kBorderStep = 4;
// Past a border's flat run, at most this many rows or columns whose spread is at most
// this many times the flat spread, and whose middle lies within this many times it of
// the border's level, are a codec's ringing at its edge.
constexpr int kRingingLines = 6;
constexpr int kRingingSpread = 8;
constexpr int kRingingLevel = 4;
// A border leaves at least this share of the plane on either axis at each side.
constexpr double kMostBorder = 0.4;
// Flat rows inside the picture, at most this many together, are dead (a dropout).
constexpr int kMostDeadRun = 8;
// Head-switching noise: at most one row in this many at the bottom of the picture, each
// differing from the row above by this many times what the rows above it differ.
constexpr int kHeadRowsShare = 40;
constexpr int kMinHeadRows = 2;
constexpr int kHeadRowsLooked = 8;  // rows looked at, at least
constexpr double kHeadNoise = 2.0;
constexpr int kHeadReference = 16;
// The picture clipped at a level when at least this share of the active samples (and
// this many) sit on it, and this many times as many as on the level just inside; looked
// for this many 8-bit levels inside the picture's extreme (a codec rings past a clip).
constexpr double kPileShare = 0.001;
constexpr int kMinPile = 32;
constexpr int kPileStep = 4;
constexpr int kPileSpan8 = 4;
constexpr int kCountRun = 64;
constexpr int kCountRowStep = 2;

// The ends of the limited range in 8 bits.
constexpr int kLegalLow8 = 16;
constexpr int kLegalLuma8 = 235;
constexpr int kLegalChroma8 = 240;

bool Flat(uint16_t low, uint16_t high, int tolerance) { return high - low <= tolerance; }
int Level(uint16_t low, uint16_t high) { return (low + high) / 2; }

// Unsigned 16-bit order as signed order (flipping the top bit), which the baseline vector
// instructions compare, so that the loops over samples vectorise.
inline int16_t Signed(uint16_t v) { return static_cast<int16_t>(v ^ 0x8000u); }
inline uint16_t Unsigned(int16_t v) { return static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000u); }

void RowRange(const uint16_t* row, int x0, int x1, uint16_t& low, uint16_t& high) {
  int16_t lo = INT16_MAX, hi = INT16_MIN;
  for (int x = x0; x < x1; ++x) {
    const int16_t v = Signed(row[x]);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  low = Unsigned(lo);
  high = Unsigned(hi);
}

}  // namespace

void WaveSupportFinder::Build(int maxWidth, int maxHeight) {
  rowLow_.assign(maxHeight, 0);
  rowHigh_.assign(maxHeight, 0);
  columnLow_.assign(maxWidth, 0);
  columnHigh_.assign(maxWidth, 0);
  histogram_.assign(size_t{1} << 16, 0);
  dead_.assign(maxHeight, 0);
  held_.assign(static_cast<size_t>(maxWidth / kMinBlock + 1) * (maxHeight / kMinBlock + 1), 0);
  rowDifference_.assign(maxHeight, 0.0);
}

void WaveSupportFinder::Borders(const uint16_t* lows, const uint16_t* highs, int n, int tolerance, int* lo,
                                int* hi) const {
  *lo = 0;
  *hi = n;
  const int most = static_cast<int>(kMostBorder * n);
  // From one end towards the other (step +1 or -1); returns the run's length if a border.
  auto run = [&](int start, int step) {
    if (!Flat(lows[start], highs[start], tolerance)) return 0;
    const int level = Level(lows[start], highs[start]);
    int length = 0;
    for (int i = start; i >= 0 && i < n && length <= most; i += step, ++length)
      if (!Flat(lows[i], highs[i], tolerance) || std::abs(Level(lows[i], highs[i]) - level) > tolerance) break;
    if (length > most) return 0;
    const int next = start + step * length;
    const bool step_ = !Flat(lows[next], highs[next], tolerance) ||
                       std::abs(Level(lows[next], highs[next]) - level) > kBorderStep * tolerance;
    if (!step_) return 0;
    // A codec rings past a border's edge: a few rows or columns that are nearly flat and
    // stay near its level belong to it.
    for (int i = 0; i < kRingingLines && length < most; ++i, ++length) {
      const int at = start + step * length;
      if (highs[at] - lows[at] > kRingingSpread * tolerance ||
          std::abs(Level(lows[at], highs[at]) - level) > kRingingLevel * tolerance)
        break;
    }
    return length;
  };
  *lo = run(0, 1);
  *hi = n - run(n - 1, -1);
}

void WaveSupportFinder::FindDeadRows(const WavePlane& plane, WaveSupport& s, int tolerance) {
  std::fill(dead_.begin(), dead_.begin() + plane.height, uint8_t{0});
  for (int y = 0; y < s.y0; ++y) dead_[y] = 1;
  for (int y = s.y1; y < plane.height; ++y) dead_[y] = 1;
  // Short runs of flat rows between rows of picture (or down to the bottom edge).
  for (int y = s.y0; y < s.y1;) {
    if (!Flat(rowLow_[y], rowHigh_[y], tolerance)) {
      ++y;
      continue;
    }
    int end = y;
    while (end < s.y1 && Flat(rowLow_[end], rowHigh_[end], tolerance)) ++end;
    const bool inside = y > s.y0 && end - y <= kMostDeadRun;
    if (inside)
      for (int r = y; r < end; ++r) dead_[r] = 1;
    y = end;
  }
  // Head-switching noise at the bottom: every row of the band unlike the one above it,
  // where the rows above the band are alike.
  const int most = std::max(kHeadRowsLooked, (s.y1 - s.y0) / kHeadRowsShare);
  const int first = s.y1 - most - kHeadReference;
  if (first > s.y0 && s.x1 - s.x0 >= 16) {
    for (int y = first; y < s.y1; ++y) {
      const uint16_t* row = plane.base + static_cast<ptrdiff_t>(y) * plane.pitch;
      const uint16_t* above = row - plane.pitch;
      int64_t sum = 0;
      for (int x = s.x0; x < s.x1; ++x) sum += std::abs(static_cast<int>(row[x]) - static_cast<int>(above[x]));
      rowDifference_[y] = static_cast<double>(sum) / (s.x1 - s.x0);
    }
    double reference[kHeadReference];
    std::copy(rowDifference_.begin() + first, rowDifference_.begin() + first + kHeadReference, reference);
    std::nth_element(reference, reference + kHeadReference / 2, reference + kHeadReference);
    const double limit = kHeadNoise * reference[kHeadReference / 2] + (tolerance >> 1);
    int band = 0;
    while (band < most && rowDifference_[s.y1 - 1 - band] > limit) ++band;
    if (band >= kMinHeadRows)
      for (int y = s.y1 - band; y < s.y1; ++y) dead_[y] = 1;
  }
  s.deadRows = 0;
  for (int y = s.y0; y < s.y1; ++y) s.deadRows += dead_[y];
}

void WaveSupportFinder::FindClipLevels(const WavePlane& plane, WaveSupport& s) {
  const int top = MaxSample(plane.bits);
  s.low = 0;
  s.high = top;
  int lowest = 0xffff, highest = 0;
  int64_t active = 0;
  for (int y = s.y0; y < s.y1; ++y) {
    if (dead_[y]) continue;
    lowest = std::min<int>(lowest, rowLow_[y]);
    highest = std::max<int>(highest, rowHigh_[y]);
    active += s.x1 - s.x0;
  }
  if (active == 0) return;
  // Only the levels near either end are counted, and only in the rows that reach them.
  const int span = kPileSpan8 << (plane.bits - 8);
  const int lowEnd = lowest + span, highStart = highest - span;
  // Every other row tells how the levels pile up; which rows clip at all is known exactly
  // from their ranges.
  uint32_t* h = histogram_.data();
  int64_t counted = 0;
  for (int y = s.y0; y < s.y1; y += kCountRowStep) {
    if (dead_[y]) continue;
    counted += s.x1 - s.x0;
    if (rowLow_[y] > lowEnd && rowHigh_[y] < highStart) continue;
    const uint16_t* row = plane.base + static_cast<ptrdiff_t>(y) * plane.pitch;
    // In runs whose range is told first (a loop that vectorises): most hold no such level.
    for (int x0 = s.x0; x0 < s.x1; x0 += kCountRun) {
      const int x1 = std::min(s.x1, x0 + kCountRun);
      uint16_t low, high;
      RowRange(row, x0, x1, low, high);
      if (low > lowEnd && high < highStart) continue;
      for (int x = x0; x < x1; ++x)
        if (row[x] <= lowEnd || row[x] >= highStart) ++h[row[x]];
    }
  }
  const int64_t pile = std::max<int64_t>(kMinPile, static_cast<int64_t>(kPileShare * counted));
  auto piles = [&](int level, int inside) {
    return h[level] >= pile && h[level] >= kPileStep * static_cast<int64_t>(h[inside]);
  };
  // A picture that reaches the legal range's end (limited range: 16, and 235 for luma or
  // 240 for chroma) and never passes it was clipped there.
  const int shift = plane.bits - 8;
  if (highest == (kLegalLuma8 << shift) || highest == (kLegalChroma8 << shift)) s.high = highest;
  if (lowest == (kLegalLow8 << shift)) s.low = lowest;
  if (highest <= top)
    for (int level = highest; s.high == top && level > std::max(lowest, highStart); --level)
      if (piles(level, level - 1)) {
        s.high = level;
        break;
      }
  for (int level = lowest; s.low == 0 && level < std::min(highest, lowEnd); ++level)
    if (piles(level, level + 1)) {
      s.low = level;
      break;
    }
  int64_t clipped = 0;
  auto count = [&](int from, int to) {
    for (int v = std::max(from, 0); v <= std::min(to, 0xffff); ++v) {
      if (v <= s.low || v >= s.high) clipped += h[v];
      h[v] = 0;
    }
  };
  count(lowest, std::min(lowEnd, highStart - 1));
  count(std::max(highStart, lowest), highest);
  s.clips = lowest <= s.low || highest >= s.high;
  const double carried = active - (counted > 0 ? double(clipped) * active / counted : 0.0);
  s.share = std::max(0.0, carried) / (static_cast<double>(plane.width) * plane.height);
}

int WaveSupportFinder::HoldBlocks(const WavePlane& active, const WaveSupport& s, int size) {
  const int width = active.width, height = active.height;
  const int blocksX = (width + size - 1) / size, blocksY = (height + size - 1) / size;
  std::fill(held_.begin(), held_.begin() + static_cast<size_t>(blocksX) * blocksY, uint8_t{0});
  const int low = s.low, high = s.high;
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = active.base + static_cast<ptrdiff_t>(y) * active.pitch;
    uint8_t* flags = held_.data() + static_cast<ptrdiff_t>(y / size) * blocksX;
    for (int b = 0; b < blocksX; ++b) {
      if (flags[b]) continue;
      bool clipped = false;
      for (int x = b * size; x < std::min(width, (b + 1) * size); ++x) clipped |= row[x] <= low || row[x] >= high;
      flags[b] = clipped;
    }
  }
  return blocksX;
}

WaveSupport WaveSupportFinder::Find(const WavePlane& plane, bool evenStart) {
  WaveSupport s;
  const int tolerance = kFlatLevels8 << (std::max(plane.bits, 8) - 8);
  for (int y = 0; y < plane.height; ++y)
    RowRange(plane.base + static_cast<ptrdiff_t>(y) * plane.pitch, 0, plane.width, rowLow_[y], rowHigh_[y]);
  Borders(rowLow_.data(), rowHigh_.data(), plane.height, tolerance, &s.y0, &s.y1);
  // The columns over the rows between the top and bottom bars only: those may lie at
  // another level than the side bars.
  int16_t* cl = reinterpret_cast<int16_t*>(columnLow_.data());
  int16_t* ch = reinterpret_cast<int16_t*>(columnHigh_.data());
  std::fill(cl, cl + plane.width, int16_t{INT16_MAX});
  std::fill(ch, ch + plane.width, int16_t{INT16_MIN});
  for (int y = s.y0; y < s.y1; ++y) {
    const uint16_t* row = plane.base + static_cast<ptrdiff_t>(y) * plane.pitch;
    for (int x = 0; x < plane.width; ++x) {
      const int16_t v = Signed(row[x]);
      cl[x] = v < cl[x] ? v : cl[x];
      ch[x] = v > ch[x] ? v : ch[x];
    }
  }
  for (int x = 0; x < plane.width; ++x) {
    columnLow_[x] = Unsigned(cl[x]);
    columnHigh_[x] = Unsigned(ch[x]);
  }
  Borders(columnLow_.data(), columnHigh_.data(), plane.width, tolerance, &s.x0, &s.x1);
  if (s.x0 > 0 || s.x1 < plane.width)
    for (int y = s.y0; y < s.y1; ++y)
      RowRange(plane.base + static_cast<ptrdiff_t>(y) * plane.pitch, s.x0, s.x1, rowLow_[y], rowHigh_[y]);
  // Fields are the frame's rows of one parity: the picture starts a row early then, on a
  // row left out.
  const bool early = evenStart && (s.y0 & 1);
  if (early) --s.y0;
  FindDeadRows(plane, s, tolerance);
  if (early && !dead_[s.y0]) {
    dead_[s.y0] = 1;
    ++s.deadRows;
  }
  FindClipLevels(plane, s);
  return s;
}

}  // namespace zelkor
