// Shared by the io tests: Y4M streams with known bytes, streams over memory, files and
// pipes, and a file-size limit that makes writes fail on cue.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "interface/plugin_interface.h"
#include "io/io_error.h"
#include "tests/support/error_message.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_info.h"

namespace zelkor::test_support {

// The message of the IoError an action throws.
inline std::string ErrorOf(const std::function<void()>& action) { return MessageOf<IoError>(action); }

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A stream header and the picture it describes.
struct Layout {
  const char* header;
  int width;
  int height;
  bool is420;
};

// A deterministic byte for position i of picture f, different across neighbours,
// planes and frames so that any misplaced byte shows.
inline uint8_t PatternByte(int frame, size_t i) {
  return static_cast<uint8_t>(i * 37 + static_cast<size_t>(frame) * 101 + (i >> 3));
}

// The picture as it lies on disk: Y, then Cb, then Cr.
inline std::string PictureBytes(int frame, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(PatternByte(frame, i));
  return bytes;
}

inline size_t PictureSize(int width, int height, bool is420) {
  const size_t chromaHeight = is420 ? height / 2 : height;
  return static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * chromaHeight;
}

// header line (without newline), then one FRAME line (with the given parameters, "" for
// none) and picture per entry of frameParameters.
inline std::string Y4mStream(const std::string& headerLine, int width, int height, bool is420,
                             const std::vector<std::string>& frameParameters) {
  std::string stream = headerLine + "\n";
  for (size_t f = 0; f < frameParameters.size(); ++f) {
    stream += frameParameters[f].empty() ? "FRAME\n" : "FRAME " + frameParameters[f] + "\n";
    stream += PictureBytes(static_cast<int>(f), PictureSize(width, height, is420));
  }
  return stream;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// A read-only stream over bytes that must outlive it.
inline UniqueFile MemoryStream(std::string& bytes) {
  return UniqueFile(fmemopen(bytes.data(), bytes.size(), "r"));
}

// The read end of a pipe that a thread fills with bytes and then closes: a stream that
// cannot seek and whose size is unknown.
class PipeFeed {
 public:
  explicit PipeFeed(std::string bytes) {
    signal(SIGPIPE, SIG_IGN);  // as the command does: a closed reader is an error, not a kill
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    stream_.reset(fdopen(fds[0], "rb"));
    const int writeEnd = fds[1];
    feeder_ = std::thread([writeEnd, data = std::move(bytes)] {
      size_t done = 0;
      while (done < data.size()) {
        const ssize_t n = write(writeEnd, data.data() + done, data.size() - done);
        if (n <= 0) break;  // the reader went away
        done += static_cast<size_t>(n);
      }
      close(writeEnd);
    });
  }
  ~PipeFeed() {
    stream_.reset();  // unblocks a feeder still writing
    feeder_.join();
  }
  FILE* Stream() const { return stream_.get(); }

 private:
  UniqueFile stream_;
  std::thread feeder_;
};

// A stream over bytes it holds: one in memory, which can seek, or a pipe, which cannot.
class StreamOver {
 public:
  StreamOver(std::string bytes, bool fromPipe) : bytes_(std::move(bytes)) {
    if (fromPipe)
      pipe_ = std::make_unique<PipeFeed>(bytes_);
    else
      memory_ = MemoryStream(bytes_);
  }
  FILE* Stream() const { return pipe_ ? pipe_->Stream() : memory_.get(); }

 private:
  std::string bytes_;
  UniqueFile memory_;
  std::unique_ptr<PipeFeed> pipe_;
};

// Calls visit(plane, x, y, offset) for every picture byte of a frame of vi: (x, y) is the
// byte's place in the frame's plane (for YUY2 the byte column of the interleaved row) and
// offset its place in the picture on disk (Y, then Cb, then Cr, each plane row by row).
template <class Visit>
void ForEachPictureByte(const VideoInfo& vi, Visit visit) {
  const size_t w = vi.width;
  const size_t h = vi.height;
  const size_t cw = w / 2;
  if (vi.IsYUY2()) {
    for (size_t y = 0; y < h; ++y) {
      for (size_t x = 0; x < cw; ++x) {
        visit(PLANAR_Y, 4 * x, y, y * w + 2 * x);
        visit(PLANAR_Y, 4 * x + 1, y, w * h + y * cw + x);
        visit(PLANAR_Y, 4 * x + 2, y, y * w + 2 * x + 1);
        visit(PLANAR_Y, 4 * x + 3, y, w * h + cw * h + y * cw + x);
      }
    }
    return;
  }
  // Planar 4:2:2 keeps every chroma row; the other planar layouts here are 4:2:0.
  const size_t ch = vi.pixel_type == SampledPlanarType(CS_SAMPLING_422, 8) ? h : h / 2;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) visit(PLANAR_Y, x, y, y * w + x);
  for (size_t y = 0; y < ch; ++y)
    for (size_t x = 0; x < cw; ++x) visit(PLANAR_U, x, y, w * h + y * cw + x);
  for (size_t y = 0; y < ch; ++y)
    for (size_t x = 0; x < cw; ++x) visit(PLANAR_V, x, y, w * h + cw * ch + y * cw + x);
}

inline uint8_t* BytePtr(const VideoFrame& frame, int plane, size_t x, size_t y) {
  return const_cast<uint8_t*>(frame.GetReadPtr(plane)) + y * frame.GetPitch(plane) + x;
}

inline void FillWithPicture(VideoFrame& frame, const VideoInfo& vi, int f) {
  ForEachPictureByte(vi, [&](int plane, size_t x, size_t y, size_t offset) {
    *BytePtr(frame, plane, x, y) = PatternByte(f, offset);
  });
}

// Every row byte and the padding up to the pitch, so that stray writes show.
inline void FillWhole(VideoFrame& frame, const VideoInfo& vi, uint8_t value) {
  for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V}) {
    if (plane != PLANAR_Y && !vi.IsPlanar()) break;
    for (int y = 0; y < frame.GetHeight(plane); ++y)
      for (int x = 0; x < frame.GetPitch(plane); ++x) *BytePtr(frame, plane, x, y) = value;
  }
}

// Counts bytes that differ from picture f, and padding bytes no longer equal to guard.
inline int CountWrongBytes(const VideoFrame& frame, const VideoInfo& vi, int f, uint8_t guard) {
  int wrong = 0;
  ForEachPictureByte(vi, [&](int plane, size_t x, size_t y, size_t offset) {
    wrong += *BytePtr(frame, plane, x, y) != PatternByte(f, offset);
  });
  for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V}) {
    if (plane != PLANAR_Y && !vi.IsPlanar()) break;
    for (int y = 0; y < frame.GetHeight(plane); ++y)
      for (int x = frame.GetRowSize(plane); x < frame.GetPitch(plane); ++x)
        wrong += *BytePtr(frame, plane, x, y) != guard;
  }
  return wrong;
}

// Files written by this process stop at limit bytes; writes past it fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace zelkor::test_support
