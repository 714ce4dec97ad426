// Reads the video of a container file (mkv, mp4, mov, avi, DV and whatever else
// libavformat opens) into frame-server frames: the decoder's pictures in the order it gives
// them (presentation order), each with its timestamp, the planes as decoded when they are a
// planar format of ours (10-bit stays 10-bit), no conversion. The range, colours, chroma
// siting and field order come with the header's SignalTags. Frame numbers in messages are
// 0-based. Frames are read in order only: a skipped frame is decoded too, so frame n is
// the same picture whichever way it is reached.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/frame.h"
#include "interface/plugin_interface.h"
#include "io/container_source.h"
#include "io/video_reader.h"
#include "io/y4m_header.h"

namespace zelkor {

class ContainerReader : public VideoReader {
 public:
  // Opens the file and finds its video stream; throws IoError when it cannot, or when the
  // file holds no video.
  explicit ContainerReader(const std::string& path);
  ~ContainerReader() override;
  ContainerReader(const ContainerReader&) = delete;
  ContainerReader& operator=(const ContainerReader&) = delete;

  // Decodes the first picture, so that a file that cannot be decoded or whose format the
  // filters do not take is refused here, before any output.
  VideoInfo ReadHeader() override;
  const Y4mHeader& Header() const override { return header_; }
  // A container's count is not certain before its last packet is decoded.
  std::optional<int64_t> KnownFrameCount() const override { return std::nullopt; }
  std::optional<int64_t> EstimatedFrameCount() const override { return estimatedFrames_; }

  // A picture whose size or format differs from the first, that cannot be decoded, or
  // whose time is off the stream's frame rate (a variable rate) throws IoError naming it.
  bool ReadFrame(VideoFrame& frame) override;
  bool ReadsByPosition() const override { return false; }
  bool ReadFrameAt(int64_t index, VideoFrame& frame) const override;
  bool AtEnd() override;
  bool SkipFrame() override;
  int64_t NextFrameNumber() const override { return nextFrame_; }

  const ContainerSource* Container() const override { return &source_; }
  std::string SourceFacts() const override { return facts_; }

 private:
  struct Decoding;
  // Decodes the next picture into the pending one unless one is pending; false at the end.
  bool DecodeNext();
  // Takes the pending picture as frame nextFrame_: checks it and records its time.
  void AcceptPending();
  std::string FrameName() const;

  const std::string path_;
  std::unique_ptr<Decoding> decoding_;
  Y4mHeader header_;
  FrameLayout layout_;
  ContainerSource source_;
  std::shared_ptr<FrameTimes> times_;
  std::optional<int64_t> estimatedFrames_;
  std::string facts_;
  int64_t nextFrame_ = 0;
  bool headerRead_ = false;
};

}  // namespace zelkor
