// Reads a Y4M stream (file, pipe or any stdio stream) into frame-server frames: the header
// once, then one picture per call, straight into the frame's planes. Frame numbers in
// messages are 0-based: "frame 17" is the eighteenth picture of the input.
// A signal that interrupts a read (its handler installed without SA_RESTART) ends the read
// with an IoError rather than a retry: that is how a command stops while waiting for input.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/frame.h"
#include "interface/plugin_interface.h"
#include "io/video_reader.h"
#include "io/y4m_header.h"

namespace zelkor {

class Y4mReader : public VideoReader {
 public:
  // Reads from a stream that stays the caller's to close.
  explicit Y4mReader(FILE* stream);
  // Opens a file; "-" is standard input. Throws IoError when it cannot.
  explicit Y4mReader(const std::string& path);
  ~Y4mReader() override;
  Y4mReader(const Y4mReader&) = delete;
  Y4mReader& operator=(const Y4mReader&) = delete;

  // Reads and checks the stream header; the first call, once. num_frames is the known
  // count, or 0 when it is unknown. The clip has the planes as the stream stores them
  // (see Y4mHeader::ToVideoInfo).
  VideoInfo ReadHeader() override;
  const Y4mHeader& Header() const override { return header_; }
  // The frame count when it follows from the size of a regular file whose first FRAME line
  // carries no parameters; empty for pipes and whenever in doubt. A later FRAME line with
  // parameters puts the count in doubt: from then on it is empty.
  std::optional<int64_t> KnownFrameCount() const override { return knownFrameCount_; }

  // Fills a writable frame of the clip's format with the next picture; false at the clean
  // end of the stream. A truncated picture or a bad FRAME line throws IoError naming it.
  // Samples are carried as they are, also those above the format's largest value.
  bool ReadFrame(VideoFrame& frame) override;
  // Whether ReadFrameAt may be used: a regular file whose frame count is known.
  bool ReadsByPosition() const override { return byPosition_; }
  // Fills a writable frame with picture `index` (0-based, from the first frame of the
  // file) by its computed offset, straight into the planes; false when the file has no
  // such frame. Needs ReadsByPosition(); safe to call from several threads at once and
  // independent of ReadFrame's position.
  bool ReadFrameAt(int64_t index, VideoFrame& frame) const override;
  // Whether the stream ends here, before another FRAME line: looks at one byte and leaves it,
  // so that a caller allocates a frame only for a picture that follows. A failed read throws
  // IoError as ReadFrame would.
  bool AtEnd() override;
  // Passes over the next picture, seeking when the input allows; false at the clean end.
  bool SkipFrame() override;
  // Frames read or skipped so far, which is the number of the next one.
  int64_t NextFrameNumber() const override { return nextFrame_; }

 private:
  enum class LineEnd { kNewline, kEndOfInput, kTooLong };
  LineEnd ReadLine();
  // False when the stream ends at a frame boundary.
  bool ReadFrameLine();
  // Bytes actually read; fewer than size only at the end of the input.
  size_t ReadBytes(void* data, size_t size);
  void ReadPicture(void* data, size_t size, size_t& pictureBytesDone);
  // The planes of a planar picture: what the stream has buffered, then readv straight from
  // the descriptor into the rows.
  void ReadPlanesDirect(VideoFrame& frame);
  [[noreturn]] void ThrowReadError() const;
  [[noreturn]] void ThrowTruncated(const std::string& detail) const;
  std::string FrameName() const;
  void ComputeKnownFrameCount();
  void RequireHeader() const;

  FILE* stream_ = nullptr;
  bool ownsStream_ = false;
  std::unique_ptr<char[]> streamBuffer_;
  bool seekable_ = false;
  bool byPosition_ = false;
  int64_t dataStart_ = 0;  // the offset of the first FRAME line

  bool headerRead_ = false;
  Y4mHeader header_;
  FrameLayout layout_;  // of the frames pictures are read into
  size_t frameBytes_ = 0;
  std::optional<int64_t> knownFrameCount_;
  int64_t nextFrame_ = 0;

  std::string line_;                // the last header or FRAME line, reused
  std::vector<uint8_t> discard_;    // for skipping on streams that cannot seek
  std::vector<struct iovec> rows_;  // the rows of the frame being read, reused
};

}  // namespace zelkor
