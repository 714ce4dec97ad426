/*
 * Puts a packing layer between the file layer's planar readers and writers and a filter that takes
 * YUY2 frames. The factory functions decide whether a clip gets that layer; with it, a picture
 * goes from the file to a planar scratch frame to YUY2 on reading, and the other way on writing.
 * The reader learns the format only from ReadHeader, so it may turn out to be a plain
 * pass-through, while the writer's format is known from the Y4M header beforehand. Counts and
 * closing are left to the wrapped object, since one YUY2 frame stands for one planar picture.
 */
#include "cli/clip_files.h"

#include "core/frame.h"
#include "io/io_error.h"
#include "io/video_files.h"
#include "io/y4m_frame_check.h"

namespace zelkor {

namespace {

// Throws IoError unless the frame is a YUY2 frame of the picture's size.
void CheckYuy2Frame(const VideoFrame& frame, const VideoInfo& yuy2) {
  CheckFrameMatches(frame, ComputeFrameLayout(yuy2), yuy2.width, yuy2.height);
}

// Reads the planes into a frame of its own and packs them into the caller's YUY2 frame.
// Packing needs that frame, so pictures are read in order only.
class Yuy2Reader : public VideoReader {
 public:
  explicit Yuy2Reader(std::unique_ptr<VideoReader> planes) : planes_(std::move(planes)) {}

  // Has to run before the first ReadFrame, because it picks the mode. Without a YUY2 twin planar_
  // stays null and calls pass through; with one, the returned info describes the packed frames the
  // caller must supply, while Header() still describes the planes in the file.
  VideoInfo ReadHeader() override {
    const VideoInfo vi = planes_->ReadHeader();
    if (!HasYuy2Twin(vi)) return vi;
    planar_ = AllocateFrame(vi);
    yuy2_ = InLayout(vi, Frames422::kYuy2);
    return yuy2_;
  }
  const Y4mHeader& Header() const override { return planes_->Header(); }
  std::optional<int64_t> KnownFrameCount() const override { return planes_->KnownFrameCount(); }
  std::optional<int64_t> EstimatedFrameCount() const override { return planes_->EstimatedFrameCount(); }
  const ContainerSource* Container() const override { return planes_->Container(); }
  std::string SourceFacts() const override { return planes_->SourceFacts(); }
  bool ReadFrame(VideoFrame& frame) override {
    if (!planar_) return planes_->ReadFrame(frame);
    // Both checks come before the read, so a refused frame does not use up a picture of the input.
    CheckYuy2Frame(frame, yuy2_);
    if (!frame.GetWritePtr()) throw IoError("the frame to read into is not writable");
    if (!planes_->ReadFrame(*planar_)) return false;
    PackYuy2(*planar_, frame);
    return true;
  }
  // Before ReadHeader planar_ is still null, so the answer takes packing into account only once
  // the header has been read.
  bool ReadsByPosition() const override { return !planar_ && planes_->ReadsByPosition(); }
  bool ReadFrameAt(int64_t index, VideoFrame& frame) const override {
    if (planar_) throw IoError("this input cannot be read by frame position");
    return planes_->ReadFrameAt(index, frame);
  }
  bool AtEnd() override { return planes_->AtEnd(); }
  bool SkipFrame() override { return planes_->SkipFrame(); }
  int64_t NextFrameNumber() const override { return planes_->NextFrameNumber(); }

 private:
  std::unique_ptr<VideoReader> planes_;
  PVideoFrame planar_;  // null: nothing to pack
  VideoInfo yuy2_{};
};

// Unpacks each YUY2 frame into a frame of its own and writes its planes.
class Yuy2Writer : public VideoWriter {
 public:
  Yuy2Writer(std::unique_ptr<VideoWriter> planes, const VideoInfo& planar)
      : planes_(std::move(planes)),
        planar_(AllocateFrame(planar)),
        yuy2_(InLayout(planar, Frames422::kYuy2)) {}

  void WriteFrame(const VideoFrame& frame) override {
    CheckYuy2Frame(frame, yuy2_);
    // The scratch frame is reused, so each call overwrites the planes of the one before.
    UnpackYuy2(frame, *planar_);
    planes_->WriteFrame(*planar_);
  }
  void Close() override { planes_->Close(); }
  void CloseIncomplete() override { planes_->CloseIncomplete(); }
  int64_t FramesWritten() const override { return planes_->FramesWritten(); }
  int64_t FramesOut() const override { return planes_->FramesOut(); }
  void GiveUpOnStall(const std::atomic<bool>* stop, const sigset_t& letIn) override {
    planes_->GiveUpOnStall(stop, letIn);
  }

 private:
  std::unique_ptr<VideoWriter> planes_;
  PVideoFrame planar_;
  VideoInfo yuy2_;
};

}  // namespace

std::unique_ptr<VideoReader> InFramesLayout(std::unique_ptr<VideoReader> planes, Frames422 frames) {
  if (frames == Frames422::kPlanar) return planes;
  return std::make_unique<Yuy2Reader>(std::move(planes));
}

std::unique_ptr<VideoWriter> InFramesLayout(std::unique_ptr<VideoWriter> planes, const Y4mHeader& header,
                                            Frames422 frames) {
  const VideoInfo planar = header.ToVideoInfo();
  // The header describes the file, so it stays planar even when the frames handed over are YUY2; a
  // format without a twin gets its writer back unwrapped.
  if (frames == Frames422::kPlanar || !HasYuy2Twin(planar)) return planes;
  return std::make_unique<Yuy2Writer>(std::move(planes), planar);
}

std::unique_ptr<VideoReader> OpenClipReader(const std::string& path, Frames422 frames) {
  return InFramesLayout(OpenVideoReader(path), frames);
}

std::unique_ptr<VideoWriter> CreateClipWriter(const std::string& path, const Y4mHeader& header,
                                              Frames422 frames, const ContainerSource* source,
                                              const EncoderChoice& encoder) {
  return InFramesLayout(CreateVideoWriter(path, header, source, encoder), header, frames);
}

}  // namespace zelkor
