#include "io/y4m_reader.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "io/io_error.h"
#include "io/plane_rows.h"
#include "io/sample_order.h"
#include "io/y4m_frame_check.h"

namespace zelkor {
namespace {

constexpr size_t kStreamBufferBytes = 1 << 20;
constexpr size_t kDiscardBytes = 64 << 10;
constexpr std::string_view kFrameWord = "FRAME";
constexpr char kBareFrameLine[] = "FRAME\n";
constexpr int kPipeBytes = 1 << 20;
constexpr int kMaxVectors = IOV_MAX < 1024 ? IOV_MAX : 1024;

// Reads all of iov[0 .. count) from offset; returns the bytes read, fewer only at the end
// of the file. Advances the vectors it has filled.
size_t ReadVectorsAt(int fd, struct iovec* iov, int count, off_t offset) {
  size_t total = 0;
  while (count > 0) {
    const ssize_t n = preadv(fd, iov, count, offset + static_cast<off_t>(total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return total;  // errno tells the caller why
    }
    if (n == 0) {
      errno = 0;
      return total;
    }
    total += static_cast<size_t>(n);
    size_t left = static_cast<size_t>(n);
    while (count > 0 && left >= iov->iov_len) {
      left -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
  }
  return total;
}

bool IsRegularFile(FILE* stream) {
  struct stat st;
  const int fd = fileno(stream);
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSize(FILE* stream) {
  struct stat st;
  return fstat(fileno(stream), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// What was read so far could still be the start of word, followed by a space or the end.
bool BeginsLike(const std::string& text, std::string_view word) {
  const size_t n = std::min(text.size(), word.size());
  if (text.compare(0, n, word.substr(0, n)) != 0) return false;
  return text.size() <= word.size() || text[word.size()] == ' ';
}

}  // namespace

Y4mReader::Y4mReader(FILE* stream) : stream_(stream), seekable_(IsRegularFile(stream)) {
  line_.reserve(kMaxY4mLineBytes);
}

Y4mReader::Y4mReader(const std::string& path) : streamBuffer_(new char[kStreamBufferBytes]) {
  // Standard input gets a stream of its own so that its buffer is ours and ends with us.
  const int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string name = path == "-" ? "standard input" : "\"" + path + "\"";
  if (fd < 0) throw IoError("cannot open input " + name + ": " + std::strerror(errno));
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    throw IoError("cannot open input " + name + ": " + std::strerror(EISDIR));
  }
  stream_ = fdopen(fd, "rb");
  if (!stream_) {
    const int error = errno;
    close(fd);
    throw IoError("cannot open input " + name + ": " + std::strerror(error));
  }
  ownsStream_ = true;
  setvbuf(stream_, streamBuffer_.get(), _IOFBF, kStreamBufferBytes);
  seekable_ = S_ISREG(st.st_mode);
  // A larger pipe lets the writer on the other side fill a whole buffer per wake-up; a
  // refusal (a limit below it for unprivileged users) keeps the size the pipe has.
  if (S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
  line_.reserve(kMaxY4mLineBytes);
}

Y4mReader::~Y4mReader() {
  if (ownsStream_) fclose(stream_);
}

size_t Y4mReader::ReadBytes(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    done += fread(bytes + done, 1, size - done, stream_);
    if (done == size || feof(stream_)) break;
    if (ferror(stream_)) ThrowReadError();
  }
  return done;
}

void Y4mReader::ThrowReadError() const {
  const int error = errno;
  const std::string where = headerRead_ ? FrameName() : "the Y4M header";
  throw IoError("read error in " + where + ": " + std::strerror(error));
}

std::string Y4mReader::FrameName() const { return "frame " + std::to_string(nextFrame_); }

void Y4mReader::ThrowTruncated(const std::string& detail) const {
  throw IoError("input truncated in " + FrameName() + " (" + detail + ")");
}

Y4mReader::LineEnd Y4mReader::ReadLine() {
  line_.clear();
  for (;;) {
    const int c = getc(stream_);
    if (c == '\n') return LineEnd::kNewline;
    if (c == EOF) {
      if (feof(stream_)) return LineEnd::kEndOfInput;
      ThrowReadError();
    }
    // The cap counts the newline.
    if (line_.size() + 1 >= kMaxY4mLineBytes) return LineEnd::kTooLong;
    line_ += static_cast<char>(c);
  }
}

VideoInfo Y4mReader::ReadHeader() {
  if (headerRead_) throw IoError("the Y4M header was already read");
  const LineEnd end = ReadLine();
  if (end == LineEnd::kEndOfInput && line_.empty()) {
    throw IoError("input is empty (no Y4M header)");
  }
  // Most often a video of another container (mp4, mkv): say how to make the stream.
  if (!BeginsLike(line_, "YUV4MPEG2"))
    throw IoError(
        "not a Y4M stream (no YUV4MPEG2 signature); for other video, pipe it through ffmpeg: "
        "ffmpeg -i VIDEO -f yuv4mpegpipe - | zelkor - OUTPUT ...");
  if (end == LineEnd::kTooLong) {
    throw IoError("Y4M header too long (more than " + std::to_string(kMaxY4mLineBytes) + " bytes)");
  }
  if (end == LineEnd::kEndOfInput) throw IoError("input ends inside the Y4M header");

  header_ = ParseY4mHeader(line_);
  layout_ = Y4mFrameLayout(header_);
  headerRead_ = true;
  frameBytes_ = header_.FrameBytes();
  size_t rows = 0;
  for (int i = 0; i < layout_.planeCount; ++i) rows += static_cast<size_t>(layout_.planes[i].height);
  rows_.reserve(rows);
  ComputeKnownFrameCount();

  VideoInfo vi = header_.ToVideoInfo();
  if (knownFrameCount_) vi.num_frames = static_cast<int>(*knownFrameCount_);
  return vi;
}

void Y4mReader::ComputeKnownFrameCount() {
  knownFrameCount_.reset();
  if (!seekable_) return;
  const off_t start = ftello(stream_);
  const int64_t size = FileSize(stream_);
  if (start < 0 || size < start) return;
  const int64_t remaining = size - start;
  if (remaining == 0) {
    knownFrameCount_ = 0;
    return;
  }
  // Frame lines may carry parameters of any length; only when the first is a bare FRAME
  // line and the rest of the file is a whole number of such frames is the count trusted.
  char first[6] = {};
  const size_t got = fread(first, 1, sizeof first, stream_);
  clearerr(stream_);
  if (fseeko(stream_, start, SEEK_SET) != 0) {
    throw IoError(std::string("cannot seek in the input: ") + std::strerror(errno));
  }
  const int64_t perFrame = static_cast<int64_t>(frameBytes_) + 6;
  if (got == sizeof first && std::memcmp(first, "FRAME\n", 6) == 0 && remaining % perFrame == 0 &&
      remaining / perFrame <= INT_MAX) {
    knownFrameCount_ = remaining / perFrame;
    dataStart_ = start;
    byPosition_ = fileno(stream_) >= 0;
  }
}

void Y4mReader::RequireHeader() const {
  if (!headerRead_) throw IoError("a Y4M frame was requested before the header was read");
}

bool Y4mReader::ReadFrameLine() {
  const LineEnd end = ReadLine();
  if (end == LineEnd::kEndOfInput && line_.empty()) return false;
  if (!BeginsLike(line_, kFrameWord) || (end == LineEnd::kNewline && line_.size() < 5)) {
    throw IoError("bad frame header in " + FrameName() + " (expected FRAME)");
  }
  if (end == LineEnd::kEndOfInput) ThrowTruncated("the stream ends inside its FRAME line");
  if (end == LineEnd::kTooLong) {
    throw IoError("frame header too long in " + FrameName() + " (more than " +
                  std::to_string(kMaxY4mLineBytes) + " bytes)");
  }
  // Frame parameters do not concern us, but they shift every later frame from where the
  // count taken from the file size put it.
  if (line_.size() > kFrameWord.size()) knownFrameCount_.reset();
  return true;
}

void Y4mReader::ReadPicture(void* data, size_t size, size_t& pictureBytesDone) {
  const size_t got = ReadBytes(data, size);
  pictureBytesDone += got;
  if (got < size) {
    const bool halfSample = layout_.format.BytesPerSample() == 2 && pictureBytesDone % 2 != 0;
    ThrowTruncated(std::to_string(pictureBytesDone) + " of " + std::to_string(frameBytes_) +
                   " picture bytes" + (halfSample ? ", the last 16-bit sample cut in half" : ""));
  }
}

// glibc's FILE shows its read buffer; what is left in it comes before the descriptor's bytes.
size_t BufferedBytes(FILE* stream) {
  return static_cast<size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
}

void Y4mReader::ReadPlanesDirect(VideoFrame& frame) {
  rows_.clear();
  ForEachWriteRow(frame, layout_, [&](uint8_t* row, size_t rowSize) { rows_.push_back({row, rowSize}); });
  size_t done = 0;
  size_t next = 0;  // the first row not yet complete; its iov_base and iov_len move on
  const auto advance = [&](size_t bytes) {
    done += bytes;
    while (bytes > 0) {
      struct iovec& r = rows_[next];
      const size_t part = std::min(bytes, r.iov_len);
      r.iov_base = static_cast<uint8_t*>(r.iov_base) + part;
      r.iov_len -= part;
      bytes -= part;
      if (r.iov_len == 0) ++next;
    }
  };
  for (size_t buffered = BufferedBytes(stream_); buffered > 0 && next < rows_.size();) {
    const size_t part = std::min(buffered, rows_[next].iov_len);
    if (fread(rows_[next].iov_base, 1, part, stream_) != part) ThrowReadError();
    buffered -= part;
    advance(part);
  }
  const int fd = fileno(stream_);
  while (next < rows_.size()) {
    const int count = static_cast<int>(std::min<size_t>(rows_.size() - next, kMaxVectors));
    const ssize_t n = readv(fd, rows_.data() + next, count);
    // An interrupting signal ends the read, as the stream's reads do.
    if (n < 0) ThrowReadError();
    if (n == 0) {
      const bool halfSample = layout_.format.BytesPerSample() == 2 && done % 2 != 0;
      ThrowTruncated(std::to_string(done) + " of " + std::to_string(frameBytes_) + " picture bytes" +
                     (halfSample ? ", the last 16-bit sample cut in half" : ""));
    }
    advance(static_cast<size_t>(n));
  }
}

bool Y4mReader::AtEnd() {
  RequireHeader();
  const int c = getc(stream_);
  if (c == EOF) {
    if (ferror(stream_)) ThrowReadError();
    return true;
  }
  ungetc(c, stream_);
  return false;
}

bool Y4mReader::ReadFrame(VideoFrame& frame) {
  RequireHeader();
  CheckFrameMatches(frame, layout_, header_.width, header_.height);
  if (!frame.GetWritePtr(PLANAR_Y)) throw IoError("the frame to read into is not writable");
  if (!ReadFrameLine()) return false;

  size_t done = 0;
  // Only where nothing seeks: the stream keeps its own idea of the file position, which a
  // read behind its back would leave stale for the next seek.
  if (!seekable_ && fileno(stream_) >= 0) {
    // Y4M stores Y, Cb, Cr: Cb goes to U and Cr to V.
    ReadPlanesDirect(frame);
    if (layout_.format.BytesPerSample() == 2 && !kLittleEndianHost)
      ForEachWriteRow(frame, layout_, SwapSampleBytes);
  } else {
    // A file (see above), or a stream without a descriptor (in memory): through its buffer.
    const bool swap = layout_.format.BytesPerSample() == 2 && !kLittleEndianHost;
    ForEachWriteRow(frame, layout_, [&](uint8_t* row, size_t rowSize) {
      ReadPicture(row, rowSize, done);
      if (swap) SwapSampleBytes(row, rowSize);
    });
  }
  ++nextFrame_;
  return true;
}

bool Y4mReader::ReadFrameAt(int64_t index, VideoFrame& frame) const {
  RequireHeader();
  if (!byPosition_) throw IoError("this input cannot be read by frame position");
  CheckFrameMatches(frame, layout_, header_.width, header_.height);
  if (!frame.GetWritePtr(PLANAR_Y)) throw IoError("the frame to read into is not writable");
  if (index < 0 || !knownFrameCount_ || index >= *knownFrameCount_) return false;
  const std::string name = "frame " + std::to_string(index);
  const int64_t perFrame = static_cast<int64_t>(frameBytes_) + 6;
  off_t offset = static_cast<off_t>(dataStart_ + index * perFrame);
  const int fd = fileno(stream_);

  char line[sizeof kBareFrameLine - 1];
  struct iovec iov[kMaxVectors];
  int count = 0;
  size_t batchBytes = 0, done = 0;
  const auto flush = [&] {
    const size_t got = ReadVectorsAt(fd, iov, count, offset);
    done += got;
    if (got < batchBytes) {
      if (errno != 0) throw IoError("read error in " + name + ": " + std::strerror(errno));
      throw IoError("input truncated in " + name + " (the file shrank while it was read)");
    }
    offset += static_cast<off_t>(got);
    count = 0;
    batchBytes = 0;
  };
  const auto add = [&](void* data, size_t size) {
    if (count == kMaxVectors) flush();
    iov[count++] = {data, size};
    batchBytes += size;
  };
  add(line, sizeof line);
  const bool swap = layout_.format.BytesPerSample() == 2 && !kLittleEndianHost;
  ForEachWriteRow(frame, layout_, add);
  flush();
  // The size promised plain FRAME lines; a line with parameters shifts every later frame,
  // and only the stream can follow that.
  if (std::memcmp(line, kBareFrameLine, sizeof line) != 0) {
    if (std::memcmp(line, "FRAME ", 6) == 0)
      throw IoError(name +
                    " carries FRAME parameters where the file size promised none; "
                    "read the file as a stream instead (cat FILE | zelkor - ...)");
    throw IoError("bad frame header in " + name + " (expected FRAME)");
  }
  if (swap) ForEachWriteRow(frame, layout_, SwapSampleBytes);
  return true;
}

bool Y4mReader::SkipFrame() {
  RequireHeader();
  if (!ReadFrameLine()) return false;
  if (seekable_) {
    if (fseeko(stream_, static_cast<off_t>(frameBytes_), SEEK_CUR) != 0) {
      throw IoError("cannot seek in the input: " + std::string(std::strerror(errno)));
    }
    // A seek past the end succeeds; the file size tells whether the picture was there.
    const off_t position = ftello(stream_);
    const int64_t size = FileSize(stream_);
    if (position > size) {
      const int64_t missing = position - size;
      ThrowTruncated(std::to_string(static_cast<int64_t>(frameBytes_) - missing) + " of " +
                     std::to_string(frameBytes_) + " picture bytes");
    }
  } else {
    if (discard_.empty()) discard_.resize(kDiscardBytes);
    size_t done = 0;
    while (done < frameBytes_) {
      ReadPicture(discard_.data(), std::min(discard_.size(), frameBytes_ - done), done);
    }
  }
  ++nextFrame_;
  return true;
}

}  // namespace zelkor
