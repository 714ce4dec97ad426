// What every writer of a clip to a file, a pipe or a device offers, whatever the output
// holds (a Y4M stream, or a container): create (CreateVideoWriter) with the stream's description, one frame
// per call, complete when the call returns, and a close that reports what failed.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>

#include "core/frame.h"

namespace zelkor {

class VideoWriter {
 public:
  // Writes out what is buffered but cannot report a failure: call Close() for that.
  virtual ~VideoWriter() = default;

  // Appends a picture; a failed write throws IoError naming the frame.
  virtual void WriteFrame(const VideoFrame& frame) = 0;
  // Writes out the rest and closes what the writer opened, reporting any failure; after a
  // failure has been reported once, further calls do nothing.
  virtual void Close() = 0;
  // Closes the output of a run that was stopped before its end: a stream keeps the whole
  // frames it has (Close); an output that would be no result in part (a container) is
  // removed, and IoError says so.
  virtual void CloseIncomplete() { Close(); }
  virtual int64_t FramesWritten() const = 0;
  // Frames whose every byte has reached the output: fewer than FramesWritten while some
  // are buffered, or after a write was given up inside one.
  virtual int64_t FramesOut() const = 0;
  // Once `stop` is set, a write the output does not take within a second is given up with
  // an IoError; the signals of `letIn` are let in while waiting for the output.
  virtual void GiveUpOnStall(const std::atomic<bool>* stop, const sigset_t& letIn) = 0;
};

}  // namespace zelkor
