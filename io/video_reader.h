// What every reader of a clip from a file or a pipe offers, whatever holds the pictures
// (a Y4M stream, or a container read through libavformat): open (OpenVideoReader), the stream's description once,
// then one frame per call into a frame of the caller's, by position where the input
// allows; the reader closes what it opened when it is released.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/frame.h"
#include "interface/plugin_interface.h"
#include "io/container_source.h"
#include "io/y4m_header.h"

namespace zelkor {

class VideoReader {
 public:
  virtual ~VideoReader() = default;

  // Reads and checks the stream's description; the first call, once. num_frames is the
  // known count, or 0 when it is unknown. The frames hold the planes as the stream stores
  // them; a host that wants another layout converts above this layer.
  virtual VideoInfo ReadHeader() = 0;
  // The description in Y4M's terms (size, rate, aspect, interlacing, sampling, depth),
  // which any reader fills and every writer takes.
  virtual const Y4mHeader& Header() const = 0;
  // The frame count when the input tells it for certain; empty when in doubt.
  virtual std::optional<int64_t> KnownFrameCount() const = 0;

  // Fills a writable frame of the clip's format with the next picture; false at the clean
  // end. A damaged picture throws IoError naming it.
  virtual bool ReadFrame(VideoFrame& frame) = 0;
  // Whether ReadFrameAt may be used.
  virtual bool ReadsByPosition() const = 0;
  // Picture `index` (0-based) by position; false when there is none. Safe to call from
  // several threads at once, and independent of ReadFrame's position.
  virtual bool ReadFrameAt(int64_t index, VideoFrame& frame) const = 0;
  // Whether the input ends here, before another picture; a failed read throws IoError.
  virtual bool AtEnd() = 0;
  // Passes over the next picture; false at the clean end.
  virtual bool SkipFrame() = 0;
  // Frames read or skipped so far, which is the number of the next one.
  virtual int64_t NextFrameNumber() const = 0;

  // The count for a progress line: the known count, or what a container's duration says.
  virtual std::optional<int64_t> EstimatedFrameCount() const { return KnownFrameCount(); }
  // The container the frames come from, for an output container that copies its other
  // streams and times; null for a Y4M stream.
  virtual const ContainerSource* Container() const { return nullptr; }
  // NAME=VALUE lines on what holds the stream (container, codec, duration, colours) for
  // `zelkor info`; empty for a Y4M stream.
  virtual std::string SourceFacts() const { return std::string(); }
};

}  // namespace zelkor
