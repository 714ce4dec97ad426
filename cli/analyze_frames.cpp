/*
 * Delivers one plane of a clip's analyzed frames to a visitor in two passes. The constructor opens
 * the reader, checks the plane and, when the clip's length is known, settles which frames are
 * taken; NextFrame then steers a reader through that choice in either pass. FirstPass has to run
 * first, and once: it uses up the reader the constructor opened and records the frame count
 * SecondPass relies on. SecondPass reopens a regular file, and for other input replays the packed
 * copies that Keep stored.
 */
#include "cli/analyze_frames.h"

#include <sys/stat.h>

#include <algorithm>

#include "analysis/analyzed_geometry.h"
#include "spectrum/peak_candidates.h"
#include "cli/clip_files.h"
#include "cli/command_error.h"
#include "cli/interrupt.h"
#include "cli/plugin_formats.h"
#include "core/even_sample.h"
#include "core/frame.h"
#include "io/io_error.h"

namespace zelkor {

namespace {

constexpr int kPlaneCodes[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};

// stat follows symbolic links, so a link to a file counts as a file. "-" does not, even when
// standard input is redirected from one.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return path != "-" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Called between frames, so that an interrupt leaves a pass as an exception and the readers and
// buffers are released on the way out.
void StopWhenInterrupted() {
  if (InterruptRequested().load()) throw CommandError(InterruptExitStatus(), "interrupted");
}

}  // namespace

AnalyzedFrames::AnalyzedFrames(const std::string& path, int plane, const FrameRange& range,
                               size_t keptPlaneBytes)
    : path_(path), plane_(plane), range_(range), keptPlaneBytes_(keptPlaneBytes) {
  reader_ = OpenClipReader(path, Frames422::kYuy2);  // as the filter sees the clip
  vi_ = reader_->ReadHeader();
  RequireSpectralFormat(reader_->Header());

  const ValidationResult v = AnalyzedPlaneGeometry(plane, vi_.width, vi_.height, vi_.pixel_type);
  if (!v.ok) throw CommandError(kExitUsage, v.message);
  geometry_ = v.geometry;
  if (geometry_.nx < kMinAnalyzedPlaneSize || geometry_.ny < kMinAnalyzedPlaneSize)
    throw CommandError(kExitRuntime, "plane " + std::to_string(plane) + " is " +
                                         std::to_string(geometry_.nx) + "x" + std::to_string(geometry_.ny) +
                                         "; the analysis needs at least " +
                                         std::to_string(kMinAnalyzedPlaneSize) + "x" +
                                         std::to_string(kMinAnalyzedPlaneSize));
  rereadable_ = IsRegularFile(path);

  if (const std::optional<int64_t> total = reader_->KnownFrameCount()) {
    // LAST is inclusive, hence the + 1: 10:19 of a 15-frame clip gives end 15 and 5 frames. A
    // range starting past the end of the clip gives 0, not a negative count.
    const int64_t end = range_.last ? std::min(*total, *range_.last + 1) : *total;
    framesInRange_ = std::max<int64_t>(0, end - range_.first);
    if (framesInRange_ > kMaxAnalyzedFrames)
      for (int64_t j = 0; j < kMaxAnalyzedFrames; ++j)
        sample_.push_back(range_.first + EvenlySpacedFrame(j, kMaxAnalyzedFrames, framesInRange_));
  }
}

AnalyzedFrames::~AnalyzedFrames() = default;

// The result points into the frame's own buffer, so it holds only until the next frame is read
// into it.
PlaneSamples AnalyzedFrames::SamplesOf(const VideoFrame& frame) const {
  // The view type is writable, but the analysis only reads through it.
  if (vi_.IsYUY2()) {
    const PlaneView rows{const_cast<uint8_t*>(frame.GetReadPtr()), frame.GetHeight(), frame.GetRowSize(),
                         frame.GetPitch()};
    // YUY2 stores bytes as Y U Y V: luma is every 2nd byte from 0, U every 4th from 1, V every 4th
    // from 3.
    return PlaneSamples{rows, plane_ == 0 ? 0 : plane_ == 1 ? 1 : 3, plane_ == 0 ? 2 : 4};
  }
  const int code = kPlaneCodes[plane_];
  const PlaneView view{const_cast<uint8_t*>(frame.GetReadPtr(code)), frame.GetHeight(code),
                       frame.GetRowSize(code), frame.GetPitch(code)};
  return PlaneSamples{view, 0, 1};
}

// Positions the reader on the next analyzed frame; false when there is none.
bool AnalyzedFrames::NextFrame(VideoReader& reader, int64_t& number) {
  if (!sample_.empty() && number >= static_cast<int64_t>(sample_.size())) return false;
  // number counts analyzed frames, not clip frames. Without a sample the target is wherever the
  // reader stands, so only the start of the range causes skipping.
  const int64_t target = sample_.empty() ? reader.NextFrameNumber() : sample_[number];
  while (reader.NextFrameNumber() < std::max(target, range_.first))
    if (!reader.SkipFrame()) return false;
  // True says the position lies within the range; the end of the input may still show up in
  // ReadFrame.
  return !range_.last || reader.NextFrameNumber() <= *range_.last;
}

void AnalyzedFrames::Keep(const PlaneSamples& samples) {
  const PlaneGeometry& g = geometry_;
  const size_t bytes = static_cast<size_t>(g.nx) * g.ny;
  std::vector<uint8_t> plane(bytes);
  for (int r = 0; r < g.ny; ++r) {
    const uint8_t* src = samples.view.base + static_cast<ptrdiff_t>(r) * samples.view.pitch + samples.offset;
    for (int j = 0; j < g.nx; ++j)
      plane[static_cast<size_t>(r) * g.nx + j] = src[static_cast<ptrdiff_t>(j) * samples.step];
  }
  kept_.push_back(std::move(plane));
  // Over budget: keep every other plane, and from now on every other frame.
  while (kept_.size() > 1 && kept_.size() * bytes > keptPlaneBytes_) {
    // Moves planes 0, 2, 4, ... to the front: of five planes the three at 0, 2 and 4 remain, (5 +
    // 1) / 2. With keepEvery_ doubled, the kept planes are again exactly the multiples of it.
    for (size_t i = 1; 2 * i < kept_.size(); ++i) kept_[i] = std::move(kept_[2 * i]);
    kept_.resize((kept_.size() + 1) / 2);
    keepEvery_ *= 2;
  }
}

int64_t AnalyzedFrames::FirstPass(const Visit& visit) {
  PVideoFrame frame = AllocateFrame(vi_);
  int64_t n = 0;
  while (NextFrame(*reader_, n)) {
    StopWhenInterrupted();
    if (!reader_->ReadFrame(*frame)) break;
    const PlaneSamples samples = SamplesOf(*frame);
    if (!rereadable_ && n % keepEvery_ == 0) Keep(samples);
    visit(samples);
    ++n;
  }
  firstPassFrames_ = n;
  reader_.reset();
  return n;
}

int64_t AnalyzedFrames::SecondPass(const Visit& visit) {
  if (!rereadable_) {
    const PlaneGeometry& g = geometry_;
    for (std::vector<uint8_t>& plane : kept_) {
      StopWhenInterrupted();
      // Kept planes are packed, so the pitch is the width and the step 1, even when the clip was
      // interleaved.
      visit(PlaneSamples{PlaneView{plane.data(), g.ny, g.nx, g.nx}, 0, 1});
    }
    return static_cast<int64_t>(kept_.size());
  }
  const std::unique_ptr<VideoReader> opened = OpenClipReader(path_, Frames422::kYuy2);
  VideoReader& reader = *opened;
  const VideoInfo again = reader.ReadHeader();
  if (again.width != vi_.width || again.height != vi_.height || again.pixel_type != vi_.pixel_type)
    throw IoError(path_ + " changed while it was analyzed");
  PVideoFrame frame = AllocateFrame(vi_);
  int64_t n = 0;
  // A file that has grown is read only as far as the first pass went; one that has become shorter
  // leaves n behind and is refused below.
  while (n < firstPassFrames_ && NextFrame(reader, n)) {
    StopWhenInterrupted();
    if (!reader.ReadFrame(*frame)) break;
    visit(SamplesOf(*frame));
    ++n;
  }
  if (n != firstPassFrames_) throw IoError(path_ + " changed while it was analyzed");
  return n;
}

}  // namespace zelkor
