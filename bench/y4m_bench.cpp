// Y4M read and write through frames, per byte of the stream: 8-bit 4:2:2 (packed into
// YUY2 as the plug-in takes it, and as planes) beside 10- and 16-bit 4:2:2 at 1080p, so the
// figures compare in one run (medians of 5 repetitions). The stream comes from memory and goes to /dev/null:
// what is measured is the reader's and writer's own work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frameserver/frame.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"

namespace {

using zelkor::Y4m422Frames;

// Every stream about this long, whatever its depth, so that all of them exceed the caches
// alike and compare per byte.
constexpr size_t kStreamBytes = size_t{64} << 20;

std::vector<char> MakeStream(const std::string& header, size_t pictureBytes) {
  std::vector<char> stream(header.begin(), header.end());
  stream.push_back('\n');
  const size_t frames = (kStreamBytes + pictureBytes - 1) / pictureBytes;
  for (size_t f = 0; f < frames; ++f) {
    const std::string line = "FRAME\n";
    stream.insert(stream.end(), line.begin(), line.end());
    for (size_t i = 0; i < pictureBytes; ++i) stream.push_back(static_cast<char>((i * 7 + f) & 0xFF));
  }
  return stream;
}

void BM_Y4mPassthrough(benchmark::State& state, const char* colourSpace, Y4m422Frames frames) {
  const std::string header = std::string("YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 ") + colourSpace;
  const zelkor::Y4mHeader parsed = zelkor::ParseY4mHeader(header);
  std::vector<char> stream = MakeStream(header, parsed.FrameBytes());
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  PVideoFrame frame = zelkor::AllocateFrame(parsed.ToVideoInfo(frames));
  for (auto _ : state) {
    FILE* in = fmemopen(stream.data(), stream.size(), "rb");
    {
      zelkor::Y4mReader reader(in);
      reader.ReadHeader(frames);
      zelkor::Y4mWriter writer(sink, reader.Header(), frames);
      while (reader.ReadFrame(*frame)) writer.WriteFrame(*frame);
      writer.Close();
    }
    std::fclose(in);
  }
  close(sink);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

BENCHMARK_CAPTURE(BM_Y4mPassthrough, 8bit_422_as_YUY2, "C422", Y4m422Frames::kYuy2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Y4mPassthrough, 8bit_422_planar, "C422", Y4m422Frames::kPlanar)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Y4mPassthrough, 10bit_422, "C422p10", Y4m422Frames::kPlanar)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Y4mPassthrough, 16bit_422, "C422p16", Y4m422Frames::kPlanar)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
