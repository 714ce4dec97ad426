/*
 * Turns a Y4M header and a sequence of frames into bytes on one descriptor. The constructors check
 * the layout, pick the write mode from the kind of descriptor and queue the header in a buffer.
 * WriteFrame then either copies rows into that buffer or passes them on in place, and both ways
 * end in WriteVectors, the one place that writes to the descriptor. Buffered bytes precede new
 * vectors there, which keeps the stream in order. Failures are placed by the count of bytes the
 * output accepted, and Close must run for the last buffered bytes to be reported as written or
 * lost.
 */
#include "io/y4m_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "io/io_error.h"
#include "io/plane_rows.h"
#include "io/sample_order.h"
#include "io/y4m_frame_check.h"

namespace zelkor {
namespace {

constexpr size_t kBufferBytes = 1 << 20;
constexpr char kFrameLine[] = "FRAME\n";
constexpr int kMaxVectors = IOV_MAX < 1024 ? IOV_MAX : 1024;
constexpr size_t kPageBytes = 4096;

}  // namespace

Y4mWriter::Y4mWriter(const std::string& path, const Y4mHeader& header) {
  // Checked before the file is touched: a format no frame holds leaves no empty output.
  layout_ = Y4mFrameLayout(header);
  if (path == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      throw IoError("cannot open output \"" + path + "\": " + std::strerror(errno));
    }
    ownsFd_ = true;
  }
  Start(header);
}

Y4mWriter::Y4mWriter(int fd, const Y4mHeader& header) : fd_(fd) { Start(header); }

void Y4mWriter::Start(const Y4mHeader& header) {
  header_ = header;
  layout_ = Y4mFrameLayout(header);
  struct stat st;
  const bool known = fstat(fd_, &st) == 0;
  isPipe_ = known && S_ISFIFO(st.st_mode);
  // Regular files, block devices and pipes keep plain blocking writes; a pipe is instead kept from
  // stalling by the batch sizes of WritableBytes.
  if (known && !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) MakeNonBlocking(st);
  buffer_.resize(kBufferBytes);
  const std::string line = FormatY4mHeader(header_);
  headerBytes_ = line.size();
  frameBytesWithLine_ = header_.FrameBytes() + sizeof kFrameLine - 1;
  // Only queued here; the header leaves with the first flush.
  Append(line.data(), line.size());
}

void Y4mWriter::MakeNonBlocking(const struct stat& st) {
  const UnblockedOutput out = UnblockOutput(st.st_mode, fd_, ownsFd_);
  isSocket_ = out.socket;
  nonBlocking_ = out.nonBlocking;
}

Y4mWriter::~Y4mWriter() {
  if (closed_) return;
  try {
    Close();
  } catch (const IoError&) {
    // No way to report from here; Close() is the call that reports.
  }
}

// The accepted bytes locate the failure. With a 60-byte header and 3110406 bytes per frame,
// 6220877 bytes out give (6220877 - 60) / 3110406 = 2, so frame 2 is the incomplete one.
void Y4mWriter::Fail(int error) {
  failed_ = true;
  buffered_ = 0;
  const std::string where = bytesOut_ < headerBytes_
                                ? std::string("the Y4M header")
                                : "frame " + std::to_string((bytesOut_ - headerBytes_) / frameBytesWithLine_);
  throw IoError("write error in " + where + ": " + std::strerror(error));
}

void Y4mWriter::Flush() {
  struct iovec none[1];
  WriteVectors(none, 0);
}

// Pipe pages fill whole from our large writes, so the bytes queued tell how many pages are
// taken; what is left goes in without blocking. Anything else takes every write.
size_t Y4mWriter::WritableBytes() {
  // SIZE_MAX means no limit, so WriteVectors never cuts a vector.
  if (!isPipe_ || !stop_) return SIZE_MAX;
  for (;;) {
    const short revents = wait_.Poll(fd_, POLLOUT);
    if (revents != 0) {
      // An error or a closed reader shows in the write itself.
      if (revents & (POLLERR | POLLHUP | POLLNVAL)) return SIZE_MAX;
      const int size = fcntl(fd_, F_GETPIPE_SZ);
      int queued = 0;
      if (size <= 0 || ioctl(fd_, FIONREAD, &queued) != 0) return kPageBytes;
      const size_t pages = static_cast<size_t>(size) / kPageBytes;
      // Rounds up and adds one page as margin, since queued data may start and end inside pages. A
      // 65536-byte pipe holding 5000 bytes has 16 pages, 2 + 1 count as taken, and 13 * 4096 =
      // 53248 bytes are offered.
      const size_t taken = (static_cast<size_t>(queued) + kPageBytes - 1) / kPageBytes + 1;
      return pages > taken ? (pages - taken) * kPageBytes : kPageBytes;
    }
    if (wait_.GivenUp()) GiveUp();
  }
}

void Y4mWriter::AwaitRoom() {
  while (wait_.Poll(fd_, POLLOUT) == 0)
    if (wait_.GivenUp()) GiveUp();
}

void Y4mWriter::GiveUp() {
  failed_ = true;
  buffered_ = 0;
  const std::string where = bytesOut_ < headerBytes_
                                ? std::string("the Y4M header")
                                : "frame " + std::to_string((bytesOut_ - headerBytes_) / frameBytesWithLine_);
  throw IoError(where + " is incomplete: the output took nothing for a second after the interrupt");
}

void Y4mWriter::WriteVectors(struct iovec* iov, int count) {
  // What is buffered goes first, as one more vector.
  struct iovec all[kMaxVectors + 1];
  int n = 0;
  if (buffered_ > 0) all[n++] = {buffer_.data(), buffered_};
  std::copy(iov, iov + count, all + n);
  n += count;
  struct iovec* at = all;
  while (n > 0) {
    // Cut the batch to what the output takes without blocking.
    const size_t room = WritableBytes();
    // The buffered bytes can make n one more than kMaxVectors, which a single call might refuse.
    const int most = std::min(n, kMaxVectors);
    int parts = 0;
    size_t bytes = 0;
    while (parts < most && bytes + at[parts].iov_len <= room) bytes += at[parts++].iov_len;
    const bool cut = parts < most && bytes < room;
    const struct iovec whole = cut ? at[parts] : iovec{};
    // With 4096 bytes of room and rows of 1920, two rows go whole and the third is shortened to
    // 256 bytes for this call.
    if (cut) at[parts++].iov_len = room - bytes;
    ssize_t written;
    if (isSocket_) {
      struct msghdr message {};
      message.msg_iov = at;
      message.msg_iovlen = static_cast<size_t>(parts);
      // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which Fail reports, instead of a
      // SIGPIPE.
      written = sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      written = writev(fd_, at, parts);
    }
    // The full length must be back before the written bytes are deducted, or the rest of the row
    // would be lost.
    if (cut) at[parts - 1] = whole;
    if (written < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && (isSocket_ || nonBlocking_)) {
        AwaitRoom();
        continue;
      }
      Fail(errno);
    }
    bytesOut_ += static_cast<uint64_t>(written);
    size_t left = static_cast<size_t>(written);
    while (n > 0 && left >= at->iov_len) {
      left -= at->iov_len;
      ++at;
      --n;
    }
    if (n > 0) {
      at->iov_base = static_cast<uint8_t*>(at->iov_base) + left;
      at->iov_len -= left;
    }
  }
  // Cleared only now, because the first vector pointed into the buffer until everything was
  // written.
  buffered_ = 0;
}

// The size must not exceed the whole buffer, as a flush only empties it. The caller fills the
// space before anything else can flush.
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

  const bool swap = layout_.format.BytesPerSample() == 2 && !kLittleEndianHost;
  // Small pictures gather in the buffer, many to a write; large ones go out from their rows.
  const bool fromRows = frameBytesWithLine_ >= kBufferBytes / 8;
  // The threshold is 131072 bytes: 8-bit 4:2:0 at 320x240 takes 115206 with its FRAME line and is
  // buffered, while 352x288 takes 152070 and goes out from its rows.
  if (!swap && fromRows) {
    // The FRAME line joins what is buffered (the header at first).
    Append(kFrameLine, sizeof kFrameLine - 1);
    struct iovec iov[kMaxVectors];
    int count = 0;
    ForEachReadRow(frame, layout_, [&](const uint8_t* row, size_t rowSize) {
      if (count == kMaxVectors) {
        WriteVectors(iov, count);
        count = 0;
      }
      iov[count++] = {const_cast<uint8_t*>(row), rowSize};
    });
    // The vectors point into the frame, so they must be written before returning to a caller who
    // may reuse it.
    WriteVectors(iov, count);
  } else {
    Append(kFrameLine, sizeof kFrameLine - 1);
    ForEachReadRow(frame, layout_, [&](const uint8_t* row, size_t rowSize) {
      if (!swap) {
        Append(row, rowSize);
      } else {
        // Swapping happens in the copy, leaving the caller's frame unchanged.
        uint8_t* out = Reserve(rowSize);
        std::memcpy(out, row, rowSize);
        SwapSampleBytes(out, rowSize);
      }
    });
  }
  ++framesWritten_;
}

void Y4mWriter::Close() {
  if (closed_) return;
  // Set before the flush, so that a flush that throws is not repeated by a second Close or the
  // destructor.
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
