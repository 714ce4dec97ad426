// Feeds arbitrary bytes to the Y4M reader, as a stream and as a file: the header, then a
// few pictures read into frames or skipped (8-bit 4:2:2 as YUY2 from the stream, as three
// planes from the file). Every refusal must be an IoError; a header
// that parses must survive being written out and parsed again, and a frame count known
// from the file size must be where the stream ends.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/frame.h"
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
  if (again.width != header.width || again.height != header.height || again.chroma != header.chroma ||
      again.bitsPerSample != header.bitsPerSample || again.tags != header.tags ||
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
    if (reader.NextFrameNumber() != i + (more ? 1 : 0)) std::abort();
    // A frame count taken from the file size, while the reader still claims it, must be
    // where the stream ends cleanly.
    const std::optional<int64_t> known = reader.KnownFrameCount();
    if (known && (more ? i >= *known : i != *known)) std::abort();
    if (!more) return;
  }
}

// A memory stream (no descriptor: read straight through) and a memory file (a regular
// file: seeks, and knows its frame count), so both ways of reading see every input.
FILE* MemoryStream(const uint8_t* data, size_t size) {
  // fmemopen refuses an empty buffer; an empty stream is what /dev/null gives.
  return size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
}

FILE* MemoryFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("y4m", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return nullptr;
  }
  return fdopen(fd, "rb");
}

void ReadStream(FILE* stream) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadStream(MemoryStream(data, size));
  ReadStream(MemoryFile(data, size));
  return 0;
}
