#include "filters/wave/wave_filter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/failure.h"
#include "filters/hum/hum_store.h"
#include "filters/wave/wave_run_report.h"
#include "filters/wave/search/search_budget.h"
#include "filters/wave/wave_measure.h"
#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "core/format_text.h"
#include "core/pixel_format.h"

namespace zelkor {

namespace {

// Two decimals an axis, such as 12.50:-3.00; snprintf cuts a longer text to the buffer and still
// terminates it.
std::string Cycles(const WaveFrequency& f) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f:%.2f", f.cyclesX, f.cyclesY);
  return text;
}

std::string Describe(const PlaneWave& w) {
  return std::string(WavePlaneName(w.plane)) + " " + Cycles(w.frequency);
}

}  // namespace

struct WaveFilter::State {
  WaveFilterOptions options;
  ScriptEnvironment env;
  bool fields = false;
  std::vector<PlaneWave> waves;
  std::vector<WaveSubtractClip*> instances;  // owned by the host's engine
  FilterSpec* spec = nullptr;
  // Without given waves: the search in the frames around each frame.
  std::string source;
  std::shared_ptr<WaveTimeline> timeline;
  // What each made frame met, in frame order (see RunReport).
  std::unique_ptr<WaveRunReport> report;
  std::shared_ptr<WaveRunLog> log;
  // Hum bars: every frame's summaries as they pass, and a pass per summary slot that
  // estimates each block as soon as the summaries of its window are made.
  std::shared_ptr<HumStore> hum;
  std::vector<std::unique_ptr<HumPass>> humAhead;
  // What each frame's fit accepted, read by every instance.
  std::shared_ptr<WaveAcceptanceStore> steady = std::make_shared<WaveAcceptanceStore>();
  // Null until the search's plan has run, so Report tests the pointer before reading the flag.
  const std::atomic<bool>* cancel = nullptr;  // the host's stop, raised when the run was cut short

  void Accept(const ClipFormat& clip) {
    const VideoInfo& vi = clip.vi;
    const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
    if (!format)
      throw Failure(FailureKind::kRuntime, "the input is " + clip.name + ", which subtract cannot take");
    fields = options.fields == FieldsMode::On || (options.fields == FieldsMode::Auto && clip.interlaced);
    for (const GivenWave& g : options.waves) {
      const std::string problem = WaveProblem(g.wave, *format, vi.width, vi.height, fields);
      if (!problem.empty()) throw Failure(FailureKind::kUsage, "--wave " + g.text + ": " + problem);
      waves.push_back(g.wave);
      const size_t k = waves.size() - 1;
      for (size_t i = 0; i < k; ++i)
        if (SameWave(waves[i], waves[k]))
          throw Failure(FailureKind::kUsage, "--wave " + g.text + ": the same wave as --wave " +
                                                 options.waves[i].text +
                                                 " (CX:CY and its mirror -CX:-CY are one wave)");
      const std::string crowded = PlaneCountProblem(waves, k);
      if (!crowded.empty()) throw Failure(FailureKind::kUsage, "--wave " + g.text + ": " + crowded);
    }
    if (options.plane >= format->PlaneCount())
      throw Failure(FailureKind::kUsage, std::string("--plane ") + WavePlaneName(options.plane) + ": the " +
                                             format->Name() + " input has no such plane");
    if (options.waves.empty())
      StartSearch(clip, *format);
    else if (options.log || options.removed || options.keepSeries)
      StartReport(clip.vi);
    StartHum(clip.vi);
  }

  void StartHum(const VideoInfo& vi) {
    if (!options.hum.enabled) return;
    try {
      hum = std::make_shared<HumStore>(ComputeFrameLayout(vi), fields);
    } catch (const std::bad_alloc&) {
      throw Failure(FailureKind::kRuntime, "no memory for the hum's frame summaries");
    }
    spec->summaryBytes += hum->Bytes();
  }

  // In frame order: what the search notes of each frame.
  void Order(int64_t index) {
    if (hum) hum->Order(index);
    if (!timeline) return;
    try {
      timeline->Order(index);
    } catch (const std::runtime_error& e) {
      throw Failure(FailureKind::kRuntime, std::string("the wave search: ") + e.what());
    }
  }

  // On any worker, frames side by side: the spectra, the block searches, the hum's summaries.
  void Summarize(int slot, int64_t index, const VideoFrame& frame) {
    if (timeline) {
      try {
        timeline->Summarize(slot, index, frame);
      } catch (const std::runtime_error& e) {
        throw Failure(FailureKind::kRuntime, std::string("the wave search: ") + e.what());
      }
    }
    if (hum) SummarizeHum(slot, index, frame);
  }

  void SummarizeHum(int slot, int64_t index, const VideoFrame& frame) {
    try {
      hum->Observe(index, frame);
      // The block whose window this frame ends: estimated here, ahead of its frames.
      const int64_t block = (index - HumPass::LastOfWindow(0)) / kHumBlock;
      if (index < HumPass::LastOfWindow(0) || HumPass::LastOfWindow(block) != index) return;
      if (!hum->WaitForSummaries(index - kHumWindow + 1, index - 1))
        throw Failure(FailureKind::kRuntime, "the hum's summary of an earlier frame failed");
      for (int p = 0; p < hum->Planes(); ++p) humAhead.at(static_cast<size_t>(slot))->EstimateAhead(block, p);
    } catch (...) {
      hum->Fail();
      throw;
    }
  }

  // A given rate is mentioned only along with given cycles, for example "near 1.50 cycles rolling
  // 0.010 a frame".
  void SayHumPlan(PlanContext& context) const {
    const HumSetting& h = options.hum;
    std::string what = "looking for hum bars on every plane";
    if (h.cyclesGiven)
      what = FormatText("looking for hum bars near %.2f cycles", h.cycles) +
             (h.rateGiven ? FormatText(" rolling %.3f a frame", h.rate) : std::string()) + " on every plane";
    context.say(FormatText("%s, in the %d frames before and %d after each frame%s", what.c_str(), kHumBefore,
                           kHumAfter, fields ? " (fields fitted apart)" : ""));
  }

  // True as soon as one clip has removed hum on one plane. Report uses it to avoid claiming that
  // the output equals the input.
  bool HumRemoved() const {
    if (!hum) return false;
    for (const WaveSubtractClip* clip : instances)
      for (int p = 0; p < hum->Planes(); ++p)
        if (const HumTally* t = clip->HumTallyOf(p); t && t->removed > 0) return true;
    return false;
  }

  // Per plane where the hum was taken out: cycles, rate and amplitude, means over the frames.
  void ReportHum(const ReportLine& say) const {
    if (!hum) return;
    for (int p = 0; p < hum->Planes(); ++p) {
      // Each clip tallies only the frames it made itself, so the sums over all clips come first
      // and the means after.
      HumTally total;
      for (const WaveSubtractClip* clip : instances)
        if (const HumTally* t = clip->HumTallyOf(p)) {
          total.frames += t->frames;
          total.removed += t->removed;
          total.cycles += t->cycles;
          total.rate += t->rate;
          total.amplitude += t->amplitude;
        }
      // Skips planes without removed hum, which also keeps the means below from dividing by zero.
      if (total.removed == 0) continue;
      // The tallies are treated as sums over the frames with removal, so that count is the
      // divisor: cycles of 1.4 and 1.6 in two such frames print as 1.50, however many frames were
      // seen.
      const double n = static_cast<double>(total.removed);
      say(FormatText(
          "hum %s %.2f cycles, rolling %.3f a frame, amplitude %.1f (removed in %lld of %lld frames)",
          WavePlaneName(p), total.cycles / n, total.rate / n, total.amplitude / n,
          static_cast<long long>(total.removed), static_cast<long long>(total.frames)));
    }
  }

  void StartSearch(const ClipFormat& clip, const PixelFormat& format) {
    try {
      timeline = MakeWaveSearch(clip.vi, format, options.plane, fields);
    } catch (const std::exception& e) {
      throw Failure(FailureKind::kRuntime, std::string("the wave search: ") + e.what());
    }
    source = clip.source;
    spec->summaryBytes = WaveTimeline::SummaryBytes(clip.vi, timeline->Planes());
    spec->summaryBytesPerInstance = WaveTimeline::SummaryBytesPerSlot(clip.vi, timeline->Planes());
    StartReport(clip.vi);
  }

  // The records of every made frame, in frame order, into the report and on to the log and
  // the removed signal when they are asked for.
  void StartReport(const VideoInfo& vi) {
    report = std::make_unique<WaveRunReport>(vi, static_cast<bool>(options.log), options.keepSeries);
    WaveRunReport* r = report.get();
    WaveRunLog::RemovedSink removedSink;
    if (options.removed) {
      auto sink = options.removed;
      removedSink = [sink, vi](int64_t frame, const PVideoFrame& removed) { sink(frame, removed, vi); };
    }
    auto lines = options.log;
    log = std::make_shared<WaveRunLog>(
        options.firstFrame,
        [r, lines](int64_t frame, const FrameRecords& records) {
          r->Frame(frame, records);
          if (lines) lines(frame, r->FrameLog());
        },
        removedSink);
  }

  // The amplitudes come from the stream's first frame, which the run holds and then makes;
  // it looks at no other frequency.
  void MeasureGiven(PlanContext& context) {
    // Starts at zero so that, if there is no first frame, every wave is listed as not found.
    std::vector<double> amplitudes(waves.size(), 0.0);
    if (const PVideoFrame first = context.sampler.NextHeld())
      amplitudes = MeasureWaves(*first, context.format.vi, waves, fields);
    context.say(FormatText("removing %zu given wave%s%s:", waves.size(), waves.size() == 1 ? "" : "s",
                           fields ? " (fields fitted apart)" : ""));
    for (size_t k = 0; k < waves.size(); ++k) {
      if (amplitudes[k] > 0.0)
        context.say(FormatText("  plane %s, cycles %s, amplitude %.2f on the first frame",
                               WavePlaneName(waves[k].plane), Cycles(waves[k].frequency).c_str(),
                               amplitudes[k]));
      else
        context.say(FormatText("  plane %s, cycles %s, not found on the first frame",
                               WavePlaneName(waves[k].plane), Cycles(waves[k].frequency).c_str()));
    }
  }

  void SayWhereItLooks(PlanContext& context) {
    cancel = &context.cancel;
    context.say(FormatText(
        "looking for waves on %s, in the %d frames before and %d after each frame%s",
        options.plane < 0 ? "every plane" : (std::string("plane ") + WavePlaneName(options.plane)).c_str(),
        kWaveReachBefore, kWaveReachAfter, fields ? " (fields fitted apart)" : ""));
    if (timeline && timeline->Reduction() > 1) {
      const int f = timeline->Reduction();
      const VideoInfo& vi = context.format.vi;
      context.say(FormatText("the wave search looks at the planes reduced %d times (%dx%d to %dx%d), to stay "
                             "within %llu MiB; it finds waves of fewer than %d cycles across, and each is "
                             "refined on the whole frames",
                             f, vi.width, vi.height, vi.width / f, vi.height / f,
                             static_cast<unsigned long long>(kSearchBudgetBytes >> 20), vi.width / f / 2));
    }
  }

  std::vector<PClip> Create(const std::vector<PClip>& sources) {
    std::vector<PClip> made;
    // A frame's summary costs a fifth of making it: a summary at once for every fourth
    // instance keeps the frames fed, and each holds a set of transform workspaces (21 MB at
    // 1080p 4:2:0).
    spec->summaryJobs = std::max(1, (static_cast<int>(sources.size()) + 3) / 4);
    if (timeline) timeline->SetSummarySlots(spec->summaryJobs);
    if (hum) {
      // The summaries a frame's hum reads reach back its window (and the steadiness's reach)
      // from the oldest frame in flight; the newest summarised lies up to the frames in
      // flight (4 more than the instances at most), the look-ahead and as much lead again
      // beyond it. Many instances need more than the default.
      const int reach = kHumBefore + kSteadyReach + 1 + static_cast<int>(sources.size()) + 4 +
                        2 * (kHumAfter + kSteadyReach);
      try {
        if (reach > hum->Capacity()) hum = std::make_shared<HumStore>(hum->Layout(), fields, reach);
        humAhead.clear();
        for (int s = 0; s < spec->summaryJobs; ++s) humAhead.push_back(std::make_unique<HumPass>(hum, options.hum));
      } catch (const std::bad_alloc&) {
        throw Failure(FailureKind::kRuntime, "no memory for the hum's frame summaries");
      }
    }
    WaveSubtractSetup setup;
    if (timeline)
      setup.tracks = timeline;
    else
      setup.tracks = waves;
    setup.fields = fields;
    setup.hum = options.hum;
    setup.hostObserves = true;
    setup.humStore = hum;
    setup.log = log;
    setup.steady = steady;
    for (const PClip& source : sources) {
      try {
        made.push_back(MakeWaveSubtractClip(source, setup, &env));
        instances.push_back(static_cast<WaveSubtractClip*>(made.back().get()));
      } catch (const ScriptError& e) {
        // The waves were checked against the clip: what fails now is the workspace.
        throw Failure(FailureKind::kRuntime, e.what());
      }
    }
    return made;
  }

  void Report(const ReportLine& say) const {
    ReportHum(say);
    if (log) log->Flush();
    if (timeline) {
      for (const std::string& line : SummaryLines(report->Waves(), report->Frames())) say(line);
      // Only a whole run can say its output is its input.
      if (report->Waves().empty() && HumRemoved())
        say(FormatText("no wave found in %s (%lld frames searched)", source.c_str(),
                       static_cast<long long>(report->Frames())));
      else if (report->Waves().empty() && !(cancel && cancel->load()))
        say(FormatText(
            "no interference found in %s (%lld frames searched); every picture is written as it came",
            source.c_str(), static_cast<long long>(report->Frames())));
      return;
    }
    for (size_t k = 0; k < waves.size(); ++k) {
      WaveTally total;
      for (const WaveSubtractClip* clip : instances) {
        const WaveTally& t = clip->Tallies()[k];
        total.frames += t.frames;
        total.removed += t.removed;
        total.removedAmplitude += t.removedAmplitude;
        for (int v = 0; v < kWaveVerdicts; ++v) total.verdicts[v] += t.verdicts[v];
        total.aboveRange += t.aboveRange;
      }
      std::string left;
      for (WaveVerdict v : {WaveVerdict::TooWeak, WaveVerdict::NotAcrossPicture, WaveVerdict::Singular,
                            WaveVerdict::PlaneTooSmall, WaveVerdict::NotSteady, WaveVerdict::NoSupport,
                            WaveVerdict::PictureObject})
        if (total.verdicts[static_cast<int>(v)] > 0)
          left += std::string(left.empty() ? "; left alone: " : ", ") + WaveVerdictName(v) + " " +
                  std::to_string(total.verdicts[static_cast<int>(v)]);
      if (total.aboveRange > 0)
        left += std::string(left.empty() ? "; left alone: " : ", ") + "samples above the format's largest " +
                std::to_string(total.aboveRange);
      std::string line =
          FormatText("wave %s found and removed in %lld of %lld frames", Describe(waves[k]).c_str(),
                     static_cast<long long>(total.removed), static_cast<long long>(total.frames));
      if (total.removed > 0)
        line += FormatText(", mean amplitude %.2f", total.removedAmplitude / total.removed);
      say(line + left);
    }
  }
};

WaveFilter::WaveFilter(WaveFilterOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  State* state = state_.get();
  spec_.name = kSubtractFunction;
  spec_.accept = [state](const ClipFormat& clip, const ReportLine&) { state->Accept(clip); };
  state->spec = &spec_;
  // Each frame's waves are fitted on that frame; the frames two before and after tell a
  // wave in part of the picture from detail that moves with the picture, and a wave is
  // removed only when the fits of the frames around accept it too: those fits read their
  // own neighbours.
  constexpr int raw = WaveSubtractClip::kRawReach;
  spec_.window = {raw, raw};
  if (state->options.waves.empty()) {
    // Each frame's waves come from the frames around it, kept as spectra as they pass.
    spec_.observed = {kWaveReachBefore + kSteadyReach, kWaveReachAfter + kSteadyReach};
    spec_.plan = [state](PlanContext& context) { state->SayWhereItLooks(context); };
  } else {
    spec_.plan = [state](PlanContext& context) { state->MeasureGiven(context); };
  }
  if (state->options.hum.enabled) {
    // The hum's estimate reads the summaries of many frames before and a few after (of
    // the frames around too, whose fits say whether a wave holds).
    spec_.observed.before = std::max(spec_.observed.before, kHumBefore + kSteadyReach);
    spec_.observed.after = std::max(spec_.observed.after, kHumAfter + kSteadyReach);
  }
  if (state->options.waves.empty() || state->options.hum.enabled) {
    spec_.observe = [state](int64_t index, const VideoFrame&) { state->Order(index); };
    spec_.summarize = [state](int slot, int64_t index, const VideoFrame& frame) {
      state->Summarize(slot, index, frame);
    };
  }
  if (state->options.hum.enabled) {
    // What the run looks for is said before the first frame: the hum after the waves.
    spec_.plan = [state, waves = spec_.plan](PlanContext& context) {
      waves(context);
      state->SayHumPlan(context);
    };
  }
  // The remover's workspace is a few rows and tiles; an 8-bit frame's plane and its two
  // neighbours widened to words dominate. The hum's two passes (the frame's and its
  // neighbours') hold a window of summaries and the estimator's tables: 4.5 MB whatever
  // the frame size.
  const bool hum = state->options.hum.enabled;
  spec_.bytesPerInstance = [hum](const VideoInfo& vi) {
    const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
    const uint64_t widened = format && format->BytesPerSample() == 1 ? 3 : 0;
    return widened * vi.width * vi.height * 2 + (uint64_t{4} << 20) + (hum ? uint64_t{5} << 20 : 0);
  };
  spec_.create = [state](const std::vector<PClip>& sources, const VideoInfo&) {
    return state->Create(sources);
  };
  spec_.environment = [state]() -> IScriptEnvironment* { return &state->env; };
  spec_.report = [state](const ReportLine& say) { state->Report(say); };
}

// Defined here because deleting State needs its full definition, which the header does not have.
WaveFilter::~WaveFilter() = default;

// Filled while the clip is accepted; after a search it is still empty, and the results are in
// SearchReport.
const std::vector<PlaneWave>& WaveFilter::Waves() const { return state_->waves; }

const WaveRunReport* WaveFilter::RunReport() const { return state_->report.get(); }

}  // namespace zelkor
