// Runs the filter end to end on small frames with fuzzed settings: every format, plane,
// display mode and report, any float (NaN, infinities, huge, denormal) in every setting.
// Construction either refuses with the message validation gives or builds a filter
// whose frames keep their geometry, leave the source frames untouched and, when only
// cleaning, leave every other plane as it was.
//
// Input, read from the front (missing bytes read as 0):
//   format (byte % 3: YV12, I420, YUY2), width code, height code, frame count, call count,
//   5 frame numbers to request, then 22 floats (fx, fy, dx, dy, sharp of the four peaks,
//   cutx, cuty), then plane and show, each value a kind byte and 4 little-endian bytes
//   (kind % 4 == 0: the raw bits; otherwise mapped into the usual range), then the info
//   byte, then the pixels (a pattern where the input ends).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/spectral/settings.h"
#include "frameserver/environment.h"
#include "frameserver/memory_clip.h"
#include "plugin/zelkor_filter.h"

namespace {

using zelkor::FrameBytes;

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Byte()) << (8 * i);
    return w;
  }
  // A raw float, or one spread over lo..hi.
  float Float(float lo, float hi) {
    const bool raw = Byte() % 4 == 0;
    const uint32_t bits = Word();
    if (!raw) return lo + (hi - lo) * static_cast<float>(bits / 4294967296.0);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  int Int(int count) {
    const bool raw = Byte() % 4 == 0;
    const uint32_t bits = Word();
    return raw ? static_cast<int>(bits) : static_cast<int>(bits % static_cast<uint32_t>(count));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

zelkor::FilterSettings ReadSettings(ByteReader& in) {
  zelkor::FilterSettings s = zelkor::DefaultSettings();
  for (zelkor::PeakSpec& p : s.peaks) {
    p.fx = in.Float(0.0f, 100.0f);
    p.fy = in.Float(-100.0f, 100.0f);
    p.dx = in.Float(0.0f, 50.0f);
    p.dy = in.Float(0.0f, 50.0f);
    p.sharp = in.Float(-10.0f, 1000.0f);
  }
  s.cutx = in.Float(0.0f, 300.0f);
  s.cuty = in.Float(0.0f, 300.0f);
  s.plane = in.Int(3);
  s.show = zelkor::ShowModeOf(in.Int(3));
  s.info = in.Byte() % 2 == 1;
  // Estimated plans only: a measured plan depends on timing, and a crash must replay.
  s.measure = false;
  return s;
}

void Fill(std::vector<uint8_t>& bytes, ByteReader& in) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(in.Byte() + i * 37);
}

// Bytes of the samples the filter may write: the chosen plane, or for YUY2 the chosen
// component of each row (0 luma, 1 U, 2 V).
bool IsChosen(size_t byteInRow, int plane) {
  if (plane == 0) return byteInRow % 2 == 0;
  return byteInRow % 4 == (plane == 1 ? 1u : 3u);
}

void CheckUntouched(const FrameBytes& in, const FrameBytes& out, const VideoInfo& vi, int plane) {
  if (vi.IsPlanar420()) {
    const std::vector<uint8_t>* planes[3][2] = {{&in.y, &out.y}, {&in.u, &out.u}, {&in.v, &out.v}};
    for (int p = 0; p < 3; ++p)
      if (p != plane && *planes[p][0] != *planes[p][1]) std::abort();
    return;
  }
  const size_t rowBytes = 2 * static_cast<size_t>(vi.width);
  for (size_t i = 0; i < in.y.size(); ++i)
    if (!IsChosen(i % rowBytes, plane) && in.y[i] != out.y[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  static const int kFormats[] = {CS_YV12, CS_I420, CS_YUY2};
  VideoInfo vi;
  vi.pixel_type = kFormats[in.Byte() % 3];
  vi.fps_numerator = 25;
  // Frames hold whole chroma samples: even widths, and even heights for 4:2:0. Odd plane
  // sizes still arise in the chroma planes and in YUY2 heights.
  vi.width = 2 * (1 + in.Byte() % 24);
  vi.height = vi.IsYUY2() ? 1 + in.Byte() % 48 : 2 * (1 + in.Byte() % 24);
  vi.num_frames = 1 + in.Byte() % 3;
  const int calls = 1 + in.Byte() % 5;
  std::vector<int> requests;
  for (int i = 0; i < 5; ++i) requests.push_back(in.Byte() % 5 - 1);
  requests.resize(calls);
  const zelkor::FilterSettings settings = ReadSettings(in);

  std::vector<FrameBytes> sources(static_cast<size_t>(vi.num_frames));
  for (FrameBytes& f : sources) {
    if (vi.IsPlanar420()) {
      f.y.resize(static_cast<size_t>(vi.width) * vi.height);
      f.u.resize(static_cast<size_t>(vi.width / 2) * (vi.height / 2));
      f.v.resize(f.u.size());
    } else {
      f.y.resize(2 * static_cast<size_t>(vi.width) * vi.height);
    }
    Fill(f.y, in);
    Fill(f.u, in);
    Fill(f.v, in);
  }

  const zelkor::ValidationResult expected =
      zelkor::ValidateSettings(settings, vi.width, vi.height, vi.pixel_type);
  zelkor::ScriptEnvironment env;
  const PClip source = zelkor::MakeMemoryClip(vi, sources);
  PClip filter;
  try {
    filter = PClip(new zelkor::ZelkorFilter(source, settings, &env));
  } catch (const zelkor::ScriptError& e) {
    if (expected.ok || std::string(expected.message) != e.what()) std::abort();
    return 0;
  }
  if (!expected.ok) std::abort();

  for (int n : requests) {
    const PVideoFrame out = filter->GetFrame(n, &env);
    const int index = n < 0 ? 0 : n >= vi.num_frames ? vi.num_frames - 1 : n;
    const FrameBytes outBytes = zelkor::BytesFromFrame(*out, vi);
    const FrameBytes now = zelkor::BytesFromFrame(*source->GetFrame(index, &env), vi);
    const FrameBytes& before = sources[static_cast<size_t>(index)];
    if (outBytes.y.size() != before.y.size() || outBytes.u.size() != before.u.size() ||
        outBytes.v.size() != before.v.size()) {
      std::abort();
    }
    if (now.y != before.y || now.u != before.u || now.v != before.v) std::abort();
    if (settings.show == zelkor::ShowMode::Cleaned && !settings.info)
      CheckUntouched(before, outBytes, vi, settings.plane);
  }
  return 0;
}
