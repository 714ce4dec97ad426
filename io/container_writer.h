// Writes a clip into a container file (mkv, mp4, mov, avi, DV, nut), chosen by the output
// name: the video encoded (FFV1 by default), and, when the clip was read from a container,
// every other stream of it (audio, subtitles, data, attachments) copied packet for packet,
// with its chapters, its metadata and its timecode; each frame keeps the time it had in
// the input, the colour tags, field order and sample aspect ratio are the input's.
//
// The file is written under a temporary name beside OUTPUT and takes OUTPUT's name only
// when Close() succeeds: a run that fails or is interrupted leaves no half-written
// container behind (and an existing OUTPUT as it was).
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/frame.h"
#include "io/container_source.h"
#include "io/encoder_choice.h"
#include "io/video_writer.h"
#include "io/y4m_header.h"

namespace zelkor {

class ContainerWriter : public VideoWriter {
 public:
  // Sets up the encoder and the output's streams and writes the header; `source` may be
  // null (a Y4M input: video alone, frames timed by the rate). Throws OutputChoiceError for a
  // choice the encoder does not take, IoError for everything else.
  ContainerWriter(const std::string& path, const Y4mHeader& header, const ContainerSource* source,
                  const EncoderChoice& encoder);
  // Without a successful Close(), removes what it wrote.
  ~ContainerWriter() override;
  ContainerWriter(const ContainerWriter&) = delete;
  ContainerWriter& operator=(const ContainerWriter&) = delete;

  void WriteFrame(const VideoFrame& frame) override;
  // Drains the encoder, copies the rest of the other streams, writes the trailer and gives
  // the file its name. Refuses to complete an output that has fewer frames than were read
  // (an interrupted run).
  void Close() override;
  // Removes the output and says so in an IoError: a container cut short is no result.
  void CloseIncomplete() override;
  int64_t FramesWritten() const override { return framesWritten_; }
  // The file takes its name only once complete: until then no frame has reached OUTPUT.
  int64_t FramesOut() const override { return closed_ && !failed_ ? framesWritten_ : 0; }
  // A file takes what it is given; nothing waits.
  void GiveUpOnStall(const std::atomic<bool>*, const sigset_t&) override {}

 private:
  struct Muxing;
  // Copies the picture into one the encoder no longer holds (FFV1 keeps the last one),
  // so that after the first few no picture is allocated.
  static void CopyIn(Muxing& m, const VideoFrame& frame);
  void Fail(const std::string& message);
  std::unique_ptr<Muxing> muxing_;
  const std::string path_;
  int64_t framesWritten_ = 0;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace zelkor
