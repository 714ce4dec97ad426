/*
 * Makes, damages and measures the Y4M clips that the command tests run on. ffmpeg renders a filter
 * graph to a file, a second pass copies that file with cosine waves added to chosen planes and
 * frames, and the remaining functions read planes back to compare them. A reader's header must be
 * read first, because the layout and the frame buffer are computed from it. Frames then come
 * strictly in order into one reused buffer, with samples of one or two bytes.
 */
#include "tests/cli/wave_clips.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/frame.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"

namespace zelkor::test_support {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sample(const VideoFrame& f, const PlaneLayout& p, int bytes, int x, int y) {
  // The pitch counts bytes, so the row is found on the byte pointer and cast to 16 bits only
  // afterwards.
  const uint8_t* row = f.GetReadPtr(p.code) + static_cast<ptrdiff_t>(y) * p.pitch;
  return bytes == 1 ? row[x] : reinterpret_cast<const uint16_t*>(row)[x];
}

}  // namespace

bool MakeLavfiClip(const std::string& graph, const std::string& pixFmt, int frames, const std::string& path,
                   const std::string& extra) {
  // The graph stands in double quotes so that the single quotes around its expressions reach
  // ffmpeg, which needs them to keep commas inside an expression. "-strict -1" lets the Y4M muxer
  // write its non-standard pixel formats.
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"" + graph + "\" -frames:v " +
                              std::to_string(frames) + " -pix_fmt " + pixFmt + " " + extra +
                              " -f yuv4mpegpipe -strict -1 " + path;
  return std::system(command.c_str()) == 0;
}

void AddWaves(const std::string& clean, const std::string& damaged, const std::vector<AddedWave>& waves) {
  Y4mReader reader(clean);
  const VideoInfo vi = reader.ReadHeader();
  const FrameLayout layout = ComputeFrameLayout(vi);
  const int bytes = layout.format.BytesPerSample();
  const int top = layout.format.MaxSample();
  Y4mWriter writer(damaged, reader.Header());
  PVideoFrame frame = AllocateFrame(vi);
  for (int index = 0; reader.ReadFrame(*frame); ++index) {
    for (const AddedWave& w : waves) {
      if (index < w.firstFrame || index > w.lastFrame) continue;
      const PlaneLayout& p = layout.planes[w.plane];
      // Drift changes the frequency, not just the phase: 30.3 cycles with a drift of 0.05 are
      // 33.45 at frame 63.
      const double cx = w.cyclesX + w.driftX * index;
      for (int y = 0; y < p.height; ++y) {
        uint8_t* row = frame->GetWritePtr(p.code) + static_cast<ptrdiff_t>(y) * p.pitch;
        for (int x = 0; x < p.width; ++x) {
          // The amplitude grows linearly from left to right: 12 with a modulation of 0.5 runs from
          // 6 to nearly 18.
          const double a = w.amplitude * (1.0 + w.modulationX * (2.0 * x / p.width - 1.0));
          double v = Sample(*frame, p, bytes, x, y) +
                     a * std::cos(2.0 * kPi * (cx * x / p.width + w.cyclesY * y / p.height + w.rollCycles * index));
          v = std::floor(v + 0.5);
          // Clamped before the cast, since converting an out-of-range double to an integer type is
          // undefined. 262 in an 8-bit plane becomes 255.
          v = v < 0 ? 0 : v > top ? top : v;
          if (bytes == 1)
            row[x] = static_cast<uint8_t>(v);
          else
            reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
        }
      }
    }
    writer.WriteFrame(*frame);
  }
  writer.Close();
}

double PlanePsnr(const std::string& a, const std::string& b, int plane) {
  Y4mReader ra(a), rb(b);
  const VideoInfo vi = ra.ReadHeader();
  rb.ReadHeader();
  const FrameLayout layout = ComputeFrameLayout(vi);
  const PlaneLayout& p = layout.planes[plane];
  const int bytes = layout.format.BytesPerSample();
  PVideoFrame fa = AllocateFrame(vi), fb = AllocateFrame(vi);
  double squared = 0.0, count = 0.0;
  // Stops at the end of the shorter clip. Both are read with the layout of the first, so they must
  // share size and format.
  while (ra.ReadFrame(*fa) && rb.ReadFrame(*fb))
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const double d = Sample(*fa, p, bytes, x, y) - Sample(*fb, p, bytes, x, y);
        squared += d * d;
        count += 1.0;
      }
  // Equal planes have no finite PSNR. This also catches the case of no frames read, where the
  // division below would be 0/0.
  if (squared == 0.0) return std::numeric_limits<double>::infinity();
  const double top = layout.format.MaxSample();
  return 10.0 * std::log10(top * top / (squared / count));
}

std::string PlaneBytes(const std::string& path, int index, int plane) {
  Y4mReader reader(path);
  const VideoInfo vi = reader.ReadHeader();
  const FrameLayout layout = ComputeFrameLayout(vi);
  const PlaneLayout& p = layout.planes[plane];
  PVideoFrame frame = AllocateFrame(vi);
  for (int i = 0; i <= index; ++i)
    if (!reader.ReadFrame(*frame)) return "";
  std::string out;
  // Copied row by row because the pitch may be wider than the row; the padding must not enter a
  // byte comparison.
  for (int y = 0; y < p.height; ++y)
    out.append(reinterpret_cast<const char*>(frame->GetReadPtr(p.code)) + static_cast<ptrdiff_t>(y) * p.pitch,
               p.rowSize);
  return out;
}

}  // namespace zelkor::test_support
