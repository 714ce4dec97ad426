// Feeds arbitrary bytes to the Y4M reader as a stream: the header, then a few pictures
// read into frames or skipped. Every refusal must be an IoError; a header that parses
// must also survive being written out and parsed again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frameserver/frame.h"
#include "io/io_error.h"
#include "io/y4m_header.h"
#include "io/y4m_reader.h"

namespace {

// Pictures above this are only skipped, so one input cannot claim gigabytes of frames.
constexpr int64_t kMaxReadPixels = 1 << 20;
constexpr int kMaxPictures = 4;

void CheckHeaderRoundTrip(const zelkor::Y4mHeader& header) {
  std::string line = zelkor::FormatY4mHeader(header);
  line.pop_back();  // the newline
  const zelkor::Y4mHeader again = zelkor::ParseY4mHeader(line);
  if (again.width != header.width || again.height != header.height ||
      again.chroma != header.chroma || again.tags != header.tags ||
      again.FrameBytes() != header.FrameBytes()) {
    std::abort();
  }
}

void ReadPictures(zelkor::Y4mReader& reader, const VideoInfo& vi) {
  const bool small = static_cast<int64_t>(vi.width) * vi.height <= kMaxReadPixels;
  // A pool of its own, so that buffers of every size seen do not pile up across inputs.
  const std::shared_ptr<zelkor::FramePool> pool = zelkor::FramePool::Create();
  PVideoFrame frame = small ? pool->Allocate(vi) : PVideoFrame();
  for (int i = 0; i < kMaxPictures; ++i) {
    const bool more = small && i % 2 == 0 ? reader.ReadFrame(*frame) : reader.SkipFrame();
    if (!more) break;
    if (reader.NextFrameNumber() != i + 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen refuses an empty buffer; an empty stream is what /dev/null gives.
  FILE* stream = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb")
                          : std::fopen("/dev/null", "rb");
  if (!stream) std::abort();
  {
    zelkor::Y4mReader reader(stream);
    try {
      const VideoInfo vi = reader.ReadHeader();
      CheckHeaderRoundTrip(reader.Header());
      if (vi.width <= 0 || vi.height <= 0 || reader.Header().FrameBytes() == 0) std::abort();
      ReadPictures(reader, vi);
    } catch (const zelkor::IoError&) {
      // refused with a message: what the reader must do with bad bytes
    }
  }
  std::fclose(stream);
  return 0;
}
