// Writes frame-server frames as a Y4M stream to a file, a pipe or a device: small pictures
// gather in a buffer, large planar ones go out straight from their rows in gathered
// writes, complete when WriteFrame returns. Every write is checked; a failure throws IoError naming the frame
// (0-based: the first one not completely written) and the system's reason.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/frame.h"
#include "interface/plugin_interface.h"
#include "io/output_wait.h"
#include "io/video_writer.h"
#include "io/y4m_header.h"

namespace zelkor {

class Y4mWriter : public VideoWriter {
 public:
  // Creates or truncates the file; "-" is standard output. The header goes out first.
  // Frames hold the planes as the stream stores them.
  Y4mWriter(const std::string& path, const Y4mHeader& header);
  // Writes to a descriptor that stays the caller's to close.
  Y4mWriter(int fd, const Y4mHeader& header);
  // Writes out what is buffered but cannot report a failure: call Close() for that.
  ~Y4mWriter() override;
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Appends a picture: the planes Y, U (as Cb), V (as Cr) as they are (16-bit samples as
  // little-endian words).
  void WriteFrame(const VideoFrame& frame) override;
  // Writes out the rest and closes what the writer opened, reporting any failure.
  // After a failure has been reported once, further calls do nothing.
  void Close() override;
  int64_t FramesWritten() const override { return framesWritten_; }
  int64_t FramesOut() const override {
    return bytesOut_ <= headerBytes_ ? 0
                                     : static_cast<int64_t>((bytesOut_ - headerBytes_) / frameBytesWithLine_);
  }
  // Once `stop` is set, a write the output does not take within a second is given up:
  // WriteFrame (or Close) throws IoError saying which frame was left incomplete. Writes to
  // a pipe are then sized to what it holds, so that none blocks past the flag, and the
  // signals of `letIn` (those that set the flag) are let in while waiting for the pipe,
  // whatever the thread's mask.
  // Sockets and terminals (any output that is neither a file nor a pipe) are written
  // without blocking, through a description of the writer's own, and waited on the same way.
  void GiveUpOnStall(const std::atomic<bool>* stop, const sigset_t& letIn) override {
    stop_ = stop;
    wait_ = OutputWait(stop, letIn);
  }

 private:
  void Start(const Y4mHeader& header);
  uint8_t* Reserve(size_t size);
  void Append(const void* data, size_t size);
  void Flush();
  // Writes iov[0 .. count) whole, after what is buffered.
  void WriteVectors(struct iovec* iov, int count);
  size_t WritableBytes();
  // Waits for a non-blocking output to take more; throws IoError once given up.
  void AwaitRoom();
  [[noreturn]] void GiveUp();
  // A socket or terminal gets a non-blocking description (see GiveUpOnStall).
  void MakeNonBlocking(const struct stat& st);
  [[noreturn]] void Fail(int error);

  int fd_ = -1;
  bool ownsFd_ = false;
  bool failed_ = false;
  bool closed_ = false;
  bool isPipe_ = false;
  bool isSocket_ = false;
  bool nonBlocking_ = false;  // a description of our own, set O_NONBLOCK
  const std::atomic<bool>* stop_ = nullptr;
  OutputWait wait_;
  Y4mHeader header_;
  FrameLayout layout_;
  std::vector<uint8_t> buffer_;
  size_t buffered_ = 0;
  // Every frame takes the same bytes, so the bytes that reached the output tell which
  // frame a failed write left incomplete.
  uint64_t headerBytes_ = 0;
  uint64_t frameBytesWithLine_ = 0;
  uint64_t bytesOut_ = 0;
  int64_t framesWritten_ = 0;
};

}  // namespace zelkor
