#include "cli/analyze_check.h"

#include <algorithm>

#include "filters/wave/wave_remover.h"
#include "filters/wave/wave_tracks.h"

namespace zelkor {

std::vector<bool> SubtractTakes(const std::vector<WaveFrequency>& waves,
                                const std::vector<std::vector<uint16_t>>& planes, const PlaneGeometry& g) {
  std::vector<bool> taken(waves.size(), false);
  std::vector<WaveFrequency> fitted;
  std::vector<size_t> index;
  for (size_t k = 0; k < waves.size(); ++k)
    if (WaveFittable(waves[k], g.nx, g.ny, false) && fitted.size() < static_cast<size_t>(kMaxWaves)) {
      fitted.push_back(waves[k]);
      index.push_back(k);
    }
  WaveRemover remover;
  if (fitted.empty() || !remover.Build(g.nx, g.ny, static_cast<int>(fitted.size()))) return taken;
  std::vector<uint16_t> trial;
  std::vector<WaveReport> reports(fitted.size());
  for (const std::vector<uint16_t>& plane : planes) {
    trial = plane;
    const bool written = remover.Process(WavePlane{trial.data(), g.nx, g.ny, g.nx, 8}, fitted.data(),
                                         static_cast<int>(fitted.size()), false, reports.data());
    for (size_t k = 0; k < fitted.size(); ++k)
      if (written && reports[k].verdict == WaveVerdict::Removed) taken[index[k]] = true;
  }
  return taken;
}

}  // namespace zelkor

#include <sys/stat.h>
#include <unistd.h>

#include "cli/progress.h"

#include "filters/wave/wave_run_log.h"
#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "frameserver/frame.h"
#include "frameserver/video_only_clip.h"
#include "io/io_error.h"
#include "io/y4m_reader.h"

namespace zelkor {

namespace {

// A file's frames by their number, for the search to observe in order.
class FileFrames : public VideoOnlyClip {
 public:
  FileFrames(std::unique_ptr<Y4mReader> reader, const VideoInfo& vi)
      : VideoOnlyClip(vi), reader_(std::move(reader)) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment*) override {
    PVideoFrame frame = AllocateFrame(vi_);
    if (!reader_->ReadFrameAt(n, *frame)) throw IoError("the input has no frame " + std::to_string(n));
    return frame;
  }

 private:
  std::unique_ptr<Y4mReader> reader_;
};

}  // namespace

SubtractFindings RunSubtractsSearch(const std::string& path, const FrameRange& range, int64_t maxFrames) {
  SubtractFindings findings;
  struct stat st {};
  if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return findings;
  auto reader = std::make_unique<Y4mReader>(path);
  VideoInfo vi = reader->ReadHeader(Y4m422Frames::kPlanar);
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  if (!reader->ReadsByPosition() || !format || format->interleaved) return findings;
  vi.num_frames = static_cast<int>(*reader->KnownFrameCount());
  const int64_t first = range.first;
  const int64_t end = std::min<int64_t>(range.last ? *range.last + 1 : vi.num_frames, vi.num_frames);
  const int64_t last = std::min(end, first + maxFrames) - 1;
  if (last < first) return findings;
  PClip source(new FileFrames(std::move(reader), vi));
  std::vector<int> planes;
  for (int p = 0; p < format->PlaneCount(); ++p) planes.push_back(p);
  ScriptEnvironment env;
  auto timeline = std::make_shared<WaveTimeline>(vi, planes, false);
  WaveRunReport report(vi, false, nullptr, false);
  auto log = std::make_shared<WaveRunLog>(
      first, [&report](int64_t frame, const FrameRecords& records) { report.Frame(frame, records); });
  WaveSubtractClip clip(source, timeline, source, false, log, &env);
  // The search reads and fits every frame: on a terminal it shows how far it is.
  ProgressLine progress(isatty(STDERR_FILENO) == 1, last - first + 1);
  for (int64_t n = first; n <= last; ++n) {
    clip.GetFrame(static_cast<int>(n), &env);
    progress.FrameDone();
  }
  progress.Finish();
  log->Flush();
  findings.ran = true;
  findings.frames = report.Frames();
  findings.waves = report.Waves();
  return findings;
}

}  // namespace zelkor
