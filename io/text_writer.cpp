#include "io/text_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/io_error.h"

namespace zelkor {

namespace {

constexpr size_t kFlushBytes = 64 << 10;
constexpr size_t kPageBytes = 4096;

}  // namespace

TextWriter::TextWriter(const std::string& path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw IoError("cannot open output \"" + path + "\": " + std::strerror(errno));
    ownsFd_ = true;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return;
  if (!ownsFd_ && S_ISFIFO(st.st_mode)) {
    // Standard output's pipe is shared with the shell, and opening it again could wait
    // for a reader that is gone: it is written a page at a time once it has room.
    sharedPipe_ = true;
    return;
  }
  isSocket_ = UnblockOutput(st.st_mode, fd_, ownsFd_).socket;
}

TextWriter::~TextWriter() {
  try {
    Close();
  } catch (const IoError&) {
    // No way to report from here; Close() is the call that reports.
  }
}

void TextWriter::Fail(const std::string& reason) {
  failed_ = true;
  buffer_.clear();
  throw IoError(reason);
}

void TextWriter::Write(const std::string& text) {
  if (failed_ || closed_) throw IoError("the output is no longer open");
  buffer_ += text;
  if (buffer_.size() >= kFlushBytes) Flush();
}

void TextWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const char* at = buffer_.data() + done;
    size_t left = buffer_.size() - done;
    if (sharedPipe_) {
      // A pipe that polls ready has a free page: that much goes in without blocking.
      short revents;
      while ((revents = wait_.Poll(fd_, POLLOUT)) == 0)
        if (wait_.GivenUp()) Fail("the output took nothing for a second after the interrupt");
      if (!(revents & (POLLERR | POLLHUP | POLLNVAL))) left = std::min(left, kPageBytes);
    }
    const ssize_t n = isSocket_ ? send(fd_, at, left, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd_, at, left);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      Fail(std::string("write error: ") + std::strerror(n == 0 ? EIO : errno));
    while (wait_.Poll(fd_, POLLOUT) == 0)
      if (wait_.GivenUp()) Fail("the output took nothing for a second after the interrupt");
  }
  buffer_.clear();
}

void TextWriter::Close() {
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
  if (ownsFd_ && close(fd_) != 0 && !failed_)
    throw IoError(std::string("write error on closing the output: ") + std::strerror(errno));
}

}  // namespace zelkor
