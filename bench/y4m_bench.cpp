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

#include "cli/clip_files.h"
#include "core/frame.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"

namespace {

using zelkor::Frames422;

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

void BM_Y4mPassthrough(benchmark::State& state, const char* colourSpace, Frames422 frames) {
  const std::string header = std::string("YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 ") + colourSpace;
  const zelkor::Y4mHeader parsed = zelkor::ParseY4mHeader(header);
  std::vector<char> stream = MakeStream(header, parsed.FrameBytes());
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  PVideoFrame frame = zelkor::AllocateFrame(zelkor::InLayout(parsed.ToVideoInfo(), frames));
  for (auto _ : state) {
    FILE* in = fmemopen(stream.data(), stream.size(), "rb");
    {
      // As the command reads and writes for the plug-in: the layout converted above the files.
      const auto reader = zelkor::InFramesLayout(std::make_unique<zelkor::Y4mReader>(in), frames);
      reader->ReadHeader();
      const auto writer = zelkor::InFramesLayout(std::make_unique<zelkor::Y4mWriter>(sink, reader->Header()),
                                                 reader->Header(), frames);
      while (reader->ReadFrame(*frame)) writer->WriteFrame(*frame);
      writer->Close();
    }
    std::fclose(in);
  }
  close(sink);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

BENCHMARK_CAPTURE(BM_Y4mPassthrough, 8bit_422_as_YUY2, "C422", Frames422::kYuy2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Y4mPassthrough, 8bit_422_planar, "C422", Frames422::kPlanar)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Y4mPassthrough, 10bit_422, "C422p10", Frames422::kPlanar)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Y4mPassthrough, 16bit_422, "C422p16", Frames422::kPlanar)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
