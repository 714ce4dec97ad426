#include "io/y4m_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "io/io_error.h"
#include "io/sample_order.h"
#include "io/y4m_frame_check.h"

namespace zelkor {
namespace {

constexpr size_t kBufferBytes = 1 << 20;
constexpr char kFrameLine[] = "FRAME\n";

}  // namespace

Y4mWriter::Y4mWriter(const std::string& path, const Y4mHeader& header, Y4m422Frames frames) {
  // Checked before the file is touched: a format no frame holds leaves no empty output.
  layout_ = Y4mFrameLayout(header, frames);
  if (path == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      throw IoError("cannot open output \"" + path + "\": " + std::strerror(errno));
    }
    ownsFd_ = true;
  }
  Start(header, frames);
}

Y4mWriter::Y4mWriter(int fd, const Y4mHeader& header, Y4m422Frames frames) : fd_(fd) {
  Start(header, frames);
}

void Y4mWriter::Start(const Y4mHeader& header, Y4m422Frames frames) {
  header_ = header;
  layout_ = Y4mFrameLayout(header, frames);
  buffer_.resize(kBufferBytes);
  const std::string line = FormatY4mHeader(header_);
  headerBytes_ = line.size();
  frameBytesWithLine_ = header_.FrameBytes() + sizeof kFrameLine - 1;
  Append(line.data(), line.size());
}

Y4mWriter::~Y4mWriter() {
  if (closed_) return;
  try {
    Close();
  } catch (const IoError&) {
    // No way to report from here; Close() is the call that reports.
  }
}

void Y4mWriter::Fail(int error) {
  failed_ = true;
  buffered_ = 0;
  const std::string where =
      bytesOut_ < headerBytes_
          ? std::string("the Y4M header")
          : "frame " + std::to_string((bytesOut_ - headerBytes_) / frameBytesWithLine_);
  throw IoError("write error in " + where + ": " + std::strerror(error));
}

void Y4mWriter::Flush() {
  size_t done = 0;
  while (done < buffered_) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffered_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<size_t>(n);
    bytesOut_ += static_cast<uint64_t>(n);
  }
  buffered_ = 0;
}

uint8_t* Y4mWriter::Reserve(size_t size) {
  if (buffered_ + size > buffer_.size()) Flush();
  uint8_t* space = buffer_.data() + buffered_;
  buffered_ += size;
  return space;
}

void Y4mWriter::Append(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (buffered_ == buffer_.size()) Flush();
    const size_t part = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes, part);
    buffered_ += part;
    bytes += part;
    size -= part;
  }
}

void Y4mWriter::WriteFrame(const VideoFrame& frame) {
  if (failed_ || closed_) throw IoError("the Y4M output is no longer open");
  CheckFrameMatches(frame, layout_, header_.width, header_.height);
  Append(kFrameLine, sizeof kFrameLine - 1);

  if (!layout_.format.interleaved) {
    const bool swap = layout_.format.BytesPerSample() == 2 && !kLittleEndianHost;
    for (int i = 0; i < layout_.planeCount; ++i) {
      const int plane = layout_.planes[i].code;
      const uint8_t* row = frame.GetReadPtr(plane);
      const int pitch = frame.GetPitch(plane);
      const size_t rowSize = static_cast<size_t>(frame.GetRowSize(plane));
      for (int y = 0; y < frame.GetHeight(plane); ++y, row += pitch) {
        if (!swap) {
          Append(row, rowSize);
        } else {
          uint8_t* out = Reserve(rowSize);
          std::memcpy(out, row, rowSize);
          SwapSampleBytes(out, rowSize);
        }
      }
    }
  } else {
    // YUY2 rows are Y0 U Y1 V; on disk the planes follow one another: Y, then Cb, then Cr.
    const uint8_t* base = frame.GetReadPtr(PLANAR_Y);
    const int pitch = frame.GetPitch(PLANAR_Y);
    const int w = header_.width;
    const int h = header_.height;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = base + static_cast<ptrdiff_t>(y) * pitch;
      uint8_t* out = Reserve(w);
      for (int x = 0; x < w; ++x) out[x] = row[2 * x];
    }
    for (int offset : {1, 3}) {
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = base + static_cast<ptrdiff_t>(y) * pitch;
        uint8_t* out = Reserve(w / 2);
        for (int x = 0; x < w / 2; ++x) out[x] = row[4 * x + offset];
      }
    }
  }
  ++framesWritten_;
}

void Y4mWriter::Close() {
  if (closed_) return;
  closed_ = true;
  if (!failed_) {
    try {
      Flush();
    } catch (const IoError&) {
      if (ownsFd_) close(fd_);
      throw;
    }
  }
  if (ownsFd_ && close(fd_) != 0 && !failed_) {
    throw IoError("write error on closing the output after " + std::to_string(framesWritten_) +
                  " frames: " + std::strerror(errno));
  }
}

}  // namespace zelkor
