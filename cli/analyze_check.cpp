#include "cli/analyze_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli/progress.h"
#include "filters/wave/wave_run_log.h"
#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "core/frame.h"
#include "core/video_only_clip.h"
#include "io/io_error.h"
#include "io/y4m_header.h"
#include "io/video_files.h"

namespace zelkor {

namespace {

// A file's frames by their number, for the search to observe in order.
class FileFrames : public VideoOnlyClip {
 public:
  FileFrames(std::unique_ptr<VideoReader> reader, const VideoInfo& vi)
      : VideoOnlyClip(vi), reader_(std::move(reader)) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment*) override {
    PVideoFrame frame = AllocateFrame(vi_);
    if (!reader_->ReadFrameAt(n, *frame)) throw IoError("the input has no frame " + std::to_string(n));
    return frame;
  }

 private:
  std::unique_ptr<VideoReader> reader_;
};

}  // namespace

SubtractFindings RunSubtractsSearch(const std::string& path, const FrameRange& range, int64_t maxFrames) {
  SubtractFindings findings;
  struct stat st {};
  // Standard input redirected from a file is read again through a descriptor of its own; a
  // container is read in order only, and is then treated as a pipe is.
  const bool standardInput = path == "-";
  if ((standardInput ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st)) != 0 || !S_ISREG(st.st_mode))
    return findings;
  std::unique_ptr<VideoReader> reader = OpenVideoReader(standardInput ? "/dev/stdin" : path);
  VideoInfo vi = reader->ReadHeader();
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  if (!reader->ReadsByPosition() || !format || format->interleaved) return findings;
  vi.num_frames = static_cast<int>(*reader->KnownFrameCount());
  const int64_t first = range.first;
  const int64_t end = std::min<int64_t>(range.last ? *range.last + 1 : vi.num_frames, vi.num_frames);
  const int64_t last = std::min(end, first + maxFrames) - 1;
  if (last < first) return findings;
  PClip source(new FileFrames(std::move(reader), vi));
  ScriptEnvironment env;
  WaveRunReport report(vi, false, false);
  WaveSubtractSetup setup;
  setup.tracks = MakeWaveSearch(vi, *format, -1, false);
  // The hum as a default run takes it out, before the waves, from the frames around each.
  setup.hum = HumSetting();
  setup.log = std::make_shared<WaveRunLog>(
      first, [&report](int64_t frame, const FrameRecords& records) { report.Frame(frame, records); });
  const PClip made = MakeWaveSubtractClip(source, setup, &env);
  WaveSubtractClip& clip = static_cast<WaveSubtractClip&>(*made);
  // The search reads and fits every frame: on a terminal it shows how far it is.
  ProgressLine progress(isatty(STDERR_FILENO) == 1, last - first + 1);
  for (int64_t n = first; n <= last; ++n) {
    clip.GetFrame(static_cast<int>(n), &env);
    progress.FrameDone();
  }
  progress.Finish();
  setup.log->Flush();
  findings.ran = true;
  findings.frames = report.Frames();
  findings.waves = report.Waves();
  for (int p = 0; p < format->PlaneCount(); ++p) {
    const HumTally* t = clip.HumTallyOf(p);
    if (!t || t->removed == 0) continue;
    const double n = static_cast<double>(t->removed);
    findings.hum.push_back({p, t->removed, t->frames, t->cycles / n, t->rate / n, t->amplitude / n});
  }
  return findings;
}

}  // namespace zelkor
