#include "filters/wave/search/wave_timeline.h"

#include <algorithm>
#include <stdexcept>

#include "filters/wave/search/search_budget.h"
#include "filters/wave/wave_model.h"

namespace zelkor {

namespace {

// Tracks tried on one plane of one block.
constexpr int kTracksPerBlock = kMaxWaves;
// Blocks whose tracks are kept behind the newest: far more than the frames a host has in
// flight, so that none is asked for after it went.
constexpr int64_t kKeptBlocks = 64;
// Spectra held at once besides those of the frames in flight: one span's. When a span
// ends, only the half its successor reads is kept, and a spectrum reuses a buffer that went.
constexpr int kHeldSpectra = kWaveSpan / kWaveStride;

bool Searched(int width, int height) { return width >= kMinWavePlaneSize && height >= kMinWavePlaneSize; }

size_t CellsOf(int width, int height) { return static_cast<size_t>(height) * (width / 2 + 1); }

// The reduction at which the searched planes of `layout` fit the search's memory bound: 1 for
// every frame size up to 8K; larger planes are searched with each factor x factor block of
// samples averaged into one. It depends on the frame size alone, never on the threads, so
// the bytes do not either.
int ReductionOf(const FrameLayout& layout, const std::vector<int>& planes) {
  std::vector<SearchPlane> searched;
  for (int p : planes)
    if (Searched(layout.planes[p].width, layout.planes[p].height))
      searched.push_back(SearchPlane{layout.planes[p].width, layout.planes[p].height});
  return SearchReduction(searched, 0);
}

// The bytes of one set of transform workspaces for the searched planes, and the cells of
// one spectrum of each and of the largest.
struct SearchSizes {
  uint64_t workspaces = 0, cells = 0, largest = 0;
};

SearchSizes SizesOf(const VideoInfo& vi, const std::vector<int>& planes) {
  const FrameLayout layout = ComputeFrameLayout(vi);
  const int factor = ReductionOf(layout, planes);
  SearchSizes sizes;
  std::vector<std::pair<int, int>> seen;
  for (int p : planes) {
    const int width = layout.planes[p].width / factor, height = layout.planes[p].height / factor;
    if (!Searched(width, height)) continue;
    const uint64_t n = CellsOf(width, height);
    sizes.cells += n;
    sizes.largest = std::max(sizes.largest, n);
    if (std::find(seen.begin(), seen.end(), std::make_pair(width, height)) != seen.end()) continue;
    seen.emplace_back(width, height);
    // The samples and the complex values the transform fills.
    sizes.workspaces += static_cast<uint64_t>(width) * height * sizeof(float) + n * 2 * sizeof(float);
  }
  return sizes;
}

}  // namespace

WaveTimeline::WaveTimeline(const VideoInfo& vi, const std::vector<int>& planes, bool fields)
    : layout_(ComputeFrameLayout(vi)), planes_(planes), fields_(fields), factor_(ReductionOf(layout_, planes)) {
  for (int p : planes_) {
    const PlaneLayout& pl = layout_.planes[p];
    const int width = pl.width / factor_, height = pl.height / factor_;
    plane_.push_back(Plane{p, width, height, Searched(pl.width, pl.height) && Searched(width, height), nullptr});
  }
}

WaveTimeline::~WaveTimeline() = default;

void WaveTimeline::SetSummarySlots(int slots) { slots_ = std::max(1, slots); }

void WaveTimeline::Build() {
  // Made with the first frame, so that a stream without one costs nothing, on the thread
  // that orders the frames (the planner is not thread safe). Planes of one size share a
  // workspace within a set: one summary transforms them one after the other, and the power
  // array it never fills takes no memory. Every set is planned alike, so whichever makes a
  // spectrum makes the same one.
  built_ = true;
  for (Plane& plane : plane_)
    if (plane.searched)
      plane.scale = std::make_unique<SpectrumCellScale>(static_cast<size_t>(plane.width) * plane.height);
  auto makeSet = [&]() {
    auto set = std::make_unique<Workspaces>();
    set->ofPlane.assign(plane_.size(), nullptr);
    for (size_t i = 0; i < plane_.size(); ++i) {
      const Plane& plane = plane_[i];
      if (!plane.searched) continue;
      for (size_t j = 0; j < i; ++j)
        if (set->ofPlane[j] && plane_[j].width == plane.width && plane_[j].height == plane.height)
          set->ofPlane[i] = set->ofPlane[j];
      if (set->ofPlane[i]) continue;
      auto workspace = std::make_unique<SpectrumWorkspace>();
      const PlaneGeometry g{plane.width, plane.height, plane.width / 2 + 1};
      if (const char* failure = workspace->Build(g, FFTW_ESTIMATE, PowerExtent::Windows))
        throw std::runtime_error(failure);
      set->ofPlane[i] = workspace.get();
      set->bySize.push_back(std::move(workspace));
    }
    return set;
  };
  for (int s = 0; s < slots_; ++s) work_.push_back(makeSet());
}

uint64_t WaveTimeline::SummaryBytes(const VideoInfo& vi, const std::vector<int>& planes) {
  const SearchSizes s = SizesOf(vi, planes);
  return s.cells * sizeof(SpectrumCell16) * kHeldSpectra;
}

uint64_t WaveTimeline::SummaryBytesPerSlot(const VideoInfo& vi, const std::vector<int>& planes) {
  const SearchSizes s = SizesOf(vi, planes);
  // A search's scratch, as many as run at once: at most one per slot.
  return s.workspaces + s.largest * sizeof(double) + s.cells * sizeof(SpectrumCell16);
}

void WaveTimeline::Restart() {
  for (auto& s : spectra_) idle_.push_back(std::move(s.second.cells));
  spectra_.clear();
  blocks_.clear();
  searching_.clear();
  observed_ = firstObserved_ = -1;
  heldFrom_ = INT64_MIN;
}

void WaveTimeline::Observe(int64_t index, const VideoFrame& frame) {
  Order(index);
  Summarize(0, index, frame);
}

void WaveTimeline::Order(int64_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!built_) Build();
  if (index <= observed_) Restart();
  if (firstObserved_ < 0) firstObserved_ = index;
  observed_ = index;
  if (IsSpectrumFrame(index)) {
    Spectrum& entry = spectra_[index];
    if (!idle_.empty()) {
      entry.cells = std::move(idle_.back());
      idle_.pop_back();
    }
    entry.cells.resize(plane_.size());
    for (size_t i = 0; i < plane_.size(); ++i)
      if (plane_[i].searched) entry.cells[i].resize(CellsOf(plane_[i].width, plane_[i].height));
  }
  // The block whose span ends with this frame is searched with its summary, when it was
  // observed from its start (else no frame of it is made: it is context before the first).
  const int64_t block = BlockOfFrame(index + 1 - SpanEnd(0));
  if (SpanEnd(block) - 1 != index) return;
  if (!blocks_.count(block) && firstObserved_ <= std::max<int64_t>(0, SpanStart(block))) {
    Spectrum& entry = spectra_[index];  // a span ends on a spectrum frame
    entry.searches = true;
    entry.endsBlock = block;
    // Its spectra stay until it is searched, whatever later blocks are done first.
    searching_.push_back(block);
  } else
    Forget(block);
}

void WaveTimeline::Fail() {
  std::lock_guard<std::mutex> lock(mutex_);
  failed_ = true;
  changed_.notify_all();
}

void WaveTimeline::WaitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
  changed_.wait(lock, [&] { return failed_ || done(); });
  if (!done()) throw std::runtime_error("the summary of an earlier frame failed");
}

void WaveTimeline::Summarize(int slot, int64_t index, const VideoFrame& frame) {
  if (!IsSpectrumFrame(index)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = spectra_.find(index);
  if (found == spectra_.end() || found->second.made) return;
  Spectrum& entry = found->second;  // only this summary writes it until it is made
  lock.unlock();
  Workspaces& work = *work_.at(static_cast<size_t>(slot));
  std::lock_guard<std::mutex> busy(work.busy);
  try {
    const bool bytes = layout_.format.BytesPerSample() == 1;
    // Samples of more than 8 bits are scaled to the 8-bit range, so that powers read alike.
    const float scale = bytes ? 1.0f : 1.0f / static_cast<float>(1 << (layout_.format.bitsPerSample - 8));
    for (size_t i = 0; i < plane_.size(); ++i) {
      if (!plane_[i].searched) continue;
      SpectrumWorkspace& workspace = *work.ofPlane[i];
      const PlaneLayout& pl = layout_.planes[plane_[i].index];
      const uint8_t* base = frame.GetReadPtr(pl.code);
      float* samples = workspace.Samples();
      if (factor_ > 1) {
        LoadReduced(base, pl.pitch, bytes, scale, plane_[i], samples);
      } else {
        for (int r = 0; r < pl.height; ++r) {
          float* row = samples + static_cast<size_t>(r) * pl.width;
          if (bytes) {
            const uint8_t* src = base + static_cast<ptrdiff_t>(r) * pl.pitch;
            for (int x = 0; x < pl.width; ++x) row[x] = static_cast<float>(src[x]);
          } else {
            const uint16_t* src =
                reinterpret_cast<const uint16_t*>(base + static_cast<ptrdiff_t>(r) * pl.pitch);
            for (int x = 0; x < pl.width; ++x) row[x] = static_cast<float>(src[x]) * scale;
          }
        }
      }
      workspace.ForwardTransform();
      EncodeSpectrum(workspace.Coefficients(), entry.cells[i].size(),
                     static_cast<size_t>(plane_[i].width) * plane_[i].height, entry.cells[i].data());
    }
    lock.lock();
    entry.made = true;
    changed_.notify_all();
    if (entry.searches) Search(entry.endsBlock, true, work, lock);
    Collect();
  } catch (...) {
    if (lock.owns_lock()) lock.unlock();
    Fail();
    throw;
  }
}

void WaveTimeline::LoadReduced(const uint8_t* base, ptrdiff_t pitch, bool bytes, float scale, const Plane& plane,
                               float* samples) const {
  // Each reduced sample is the mean of a factor x factor block, so that the picture's
  // waves below the reduced plane's Nyquist keep their cycles across the picture.
  const int f = factor_;
  const float mean = scale / static_cast<float>(f * f);
  for (int r = 0; r < plane.height; ++r) {
    float* row = samples + static_cast<size_t>(r) * plane.width;
    for (int x = 0; x < plane.width; ++x) {
      uint64_t sum = 0;
      for (int dy = 0; dy < f; ++dy) {
        const uint8_t* line = base + static_cast<ptrdiff_t>(r * f + dy) * pitch;
        if (bytes) {
          for (int dx = 0; dx < f; ++dx) sum += line[x * f + dx];
        } else {
          const uint16_t* words = reinterpret_cast<const uint16_t*>(line);
          for (int dx = 0; dx < f; ++dx) sum += words[x * f + dx];
        }
      }
      row[x] = static_cast<float>(sum) * mean;
    }
  }
}

void WaveTimeline::Forget(int64_t block) {
  heldFrom_ = std::max(heldFrom_, SpanStart(block + 1));
  Collect();
  while (!blocks_.empty() && blocks_.begin()->first < block - kKeptBlocks) blocks_.erase(blocks_.begin());
}

void WaveTimeline::Collect() {
  // What no later block reads goes, unless a search still reads it or a summary still
  // fills it; the buffers that went are kept for the spectra to come.
  int64_t below = heldFrom_;
  for (int64_t b : searching_) below = std::min(below, SpanStart(b));
  while (!spectra_.empty() && spectra_.begin()->first < below && spectra_.begin()->second.made) {
    idle_.push_back(std::move(spectra_.begin()->second.cells));
    spectra_.erase(spectra_.begin());
  }
}

// The shifts of one plane's span as FindWaveTracks asks for them: each worked out once,
// by the first search that needs it, while the others wait for it.
class WaveTimeline::LazyShifts : public PictureShifts {
 public:
  LazyShifts(WaveTimeline& timeline, const std::vector<Spectrum*>& span, size_t plane, SpectrumWorkspace& scratch)
      : timeline_(timeline), span_(span), plane_(plane), scratch_(scratch) {}

  bool Shift(size_t j, double& dx, double& dy) override {
    std::unique_lock<std::mutex> lock(timeline_.mutex_);
    WaveTimeline::Shift& s = span_[j]->shift[plane_];
    timeline_.WaitFor(lock, [&] { return s.state != WaveTimeline::Shift::State::kMaking; });
    if (s.state == WaveTimeline::Shift::State::kUnknown) {
      s.state = WaveTimeline::Shift::State::kMaking;
      lock.unlock();
      const Plane& plane = timeline_.plane_[plane_];
      double x = 0.0, y = 0.0;
      const bool moved = PictureShift(span_[j - 1]->cells[plane_].data(), span_[j]->cells[plane_].data(),
                                      plane.width, plane.height, scratch_, x, y);
      lock.lock();
      s.moved = moved;
      s.dx = x;
      s.dy = y;
      s.state = WaveTimeline::Shift::State::kKnown;
      timeline_.changed_.notify_all();
    }
    dx = s.dx;
    dy = s.dy;
    return s.moved;
  }

 private:
  WaveTimeline& timeline_;
  const std::vector<Spectrum*>& span_;
  size_t plane_;
  SpectrumWorkspace& scratch_;
};

void WaveTimeline::Search(int64_t block, bool complete, Workspaces& work, std::unique_lock<std::mutex>& lock) {
  // `block` is in searching_: its spectra stay. The summaries of its span were all taken
  // before this one; what they make is waited for.
  WaitFor(lock, [&] {
    for (auto it = spectra_.lower_bound(SpanStart(block)); it != spectra_.end() && it->first < SpanEnd(block); ++it)
      if (!it->second.made) return false;
    return true;
  });
  std::vector<Spectrum*> entries;
  std::vector<int64_t> frames;
  for (auto it = spectra_.lower_bound(SpanStart(block)); it != spectra_.end() && it->first < SpanEnd(block);
       ++it) {
    entries.push_back(&it->second);
    frames.push_back(it->first);
  }
  std::unique_ptr<std::vector<double>> average;
  if (averages_.empty()) {
    average = std::make_unique<std::vector<double>>();
  } else {
    average = std::move(averages_.back());
    averages_.pop_back();
  }
  lock.unlock();
  Block found;
  found.tracks.resize(plane_.size());
  found.left.resize(plane_.size());
  try {
    std::vector<TimedSpectrum> span;
    for (size_t i = 0; i < plane_.size(); ++i) {
      if (!plane_[i].searched) continue;
      span.clear();
      for (size_t k = 0; k < entries.size(); ++k)
        span.push_back(TimedSpectrum{frames[k], entries[k]->cells[i].data()});
      LazyShifts shifts(*this, entries, i, *work.ofPlane[i]);
      found.tracks[i] = FindWaveTracks(span, plane_[i].width, plane_[i].height, fields_, kTracksPerBlock,
                                       *plane_[i].scale, *average, &shifts, &found.left[i]);
    }
  } catch (...) {
    lock.lock();
    averages_.push_back(std::move(average));
    searching_.erase(std::find(searching_.begin(), searching_.end(), block));
    changed_.notify_all();
    throw;
  }
  lock.lock();
  averages_.push_back(std::move(average));
  blocks_[block] = std::move(found);
  searching_.erase(std::find(searching_.begin(), searching_.end(), block));
  // What no later block reads goes.
  if (complete) Forget(block);
  Collect();
  changed_.notify_all();
}

const WaveTimeline::Block& WaveTimeline::BlockOf(int64_t n, std::unique_lock<std::mutex>& lock) {
  const int64_t block = BlockOfFrame(n);
  // Searched, or being searched or to be searched by the summary that ends its span.
  auto pending = [&] { return std::find(searching_.begin(), searching_.end(), block) != searching_.end(); };
  WaitFor(lock, [&] { return blocks_.count(block) || !pending(); });
  auto found = blocks_.find(block);
  if (found != blocks_.end()) return found->second;
  if (heldFrom_ > SpanStart(block) || observed_ >= SpanEnd(block) - 1 ||
      firstObserved_ > std::max<int64_t>(0, SpanStart(block)))
    throw std::logic_error("the wave search no longer holds the spectra of frame " + std::to_string(n));
  // A span the stream ends inside: searched as its frames are made, by the first that asks.
  searching_.push_back(block);
  lock.unlock();
  Workspaces& work = *work_.front();
  std::lock_guard<std::mutex> busy(work.busy);
  lock.lock();
  Search(block, false, work, lock);
  return blocks_.find(block)->second;
}

void WaveTimeline::TracksFor(int64_t n, int plane, std::vector<WaveTrack>& tracks) {
  tracks.clear();
  const auto at = std::find(planes_.begin(), planes_.end(), plane);
  if (at == planes_.end()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  const std::vector<WaveTrack>& found = BlockOf(n, lock).tracks[static_cast<size_t>(at - planes_.begin())];
  tracks.insert(tracks.end(), found.begin(), found.end());
}

void WaveTimeline::LeftFor(int64_t n, int plane, std::vector<LeftPeak>& left) {
  left.clear();
  const auto at = std::find(planes_.begin(), planes_.end(), plane);
  if (at == planes_.end()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  const std::vector<LeftPeak>& found = BlockOf(n, lock).left[static_cast<size_t>(at - planes_.begin())];
  left.insert(left.end(), found.begin(), found.end());
}

void WaveTimeline::ObserveFrom(IClip& source, int64_t n, IScriptEnvironment* env,
                               std::vector<std::vector<WaveTrack>>& tracks) {
  std::lock_guard<std::mutex> feeding(feeding_);
  const int64_t block = BlockOfFrame(n);
  const int64_t frames = source.GetVideoInfo().num_frames;
  const int64_t first = std::max<int64_t>(0, SpanStart(block));
  const int64_t last = std::min<int64_t>(frames, SpanEnd(block)) - 1;
  int64_t next = first;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!blocks_.count(block)) {
      // Go on from what was observed when it holds the whole span so far; else start afresh.
      const bool goesOn = observed_ >= first - 1 && firstObserved_ <= first && heldFrom_ <= first &&
                          observed_ < SpanEnd(block) - 1;
      if (goesOn)
        next = observed_ + 1;
      else
        Restart();
    } else {
      next = last + 1;
    }
  }
  for (int64_t m = next; m <= last; ++m) {
    PVideoFrame frame = source.GetFrame(static_cast<int>(m), env);
    Observe(m, *frame);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const BlockTracks& found = BlockOf(n, lock).tracks;
  tracks.assign(found.begin(), found.end());
}

}  // namespace zelkor
