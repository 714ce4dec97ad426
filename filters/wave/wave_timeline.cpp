#include "filters/wave/wave_timeline.h"

#include <algorithm>
#include <stdexcept>

#include "filters/wave/wave_model.h"

namespace zelkor {

namespace {

// Tracks tried on one plane of one block.
constexpr int kTracksPerBlock = kMaxWaves;
// Blocks whose tracks are kept behind the newest: far more than the frames a host has in
// flight, so that none is asked for after it went.
constexpr int64_t kKeptBlocks = 64;
// Spectra held at once: one span's. When a span ends, only the half its successor reads is
// kept, and a spectrum reuses a buffer that went.
constexpr int kHeldSpectra = kWaveSpan / kWaveStride;

}  // namespace

WaveTimeline::WaveTimeline(const VideoInfo& vi, const std::vector<int>& planes, bool fields)
    : layout_(ComputeFrameLayout(vi)), planes_(planes), fields_(fields) {
  for (int p : planes_) {
    const PlaneLayout& pl = layout_.planes[p];
    plane_.push_back(Plane{p, pl.width, pl.height, nullptr, nullptr});
  }
}

namespace {

bool Searched(int width, int height) { return width >= kMinWavePlaneSize && height >= kMinWavePlaneSize; }

size_t CellsOf(int width, int height) { return static_cast<size_t>(height) * (width / 2 + 1); }

}  // namespace

void WaveTimeline::Build() {
  // Made with the first frame, so that a stream without one costs nothing. Planes of one
  // size share a workspace: the observing thread transforms them one after the other, and
  // the power array it never fills takes no memory.
  built_ = true;
  for (Plane& plane : plane_) {
    if (!Searched(plane.width, plane.height)) continue;
    for (const Plane& other : plane_)
      if (other.workspace && other.width == plane.width && other.height == plane.height)
        plane.workspace = other.workspace;
    if (!plane.workspace) {
      auto workspace = std::make_unique<SpectrumWorkspace>();
      const PlaneGeometry g{plane.width, plane.height, plane.width / 2 + 1};
      if (const char* failure = workspace->Build(g, FFTW_ESTIMATE, PowerExtent::Windows))
        throw std::runtime_error(failure);
      plane.workspace = workspace.get();
      workspaces_.push_back(std::move(workspace));
    }
    plane.scale = std::make_unique<SpectrumCellScale>(static_cast<size_t>(plane.width) * plane.height);
  }
}

WaveTimeline::~WaveTimeline() = default;

uint64_t WaveTimeline::SummaryBytes(const VideoInfo& vi, const std::vector<int>& planes) {
  const FrameLayout layout = ComputeFrameLayout(vi);
  uint64_t cells = 0, largest = 0, workspaces = 0;
  std::vector<std::pair<int, int>> sizes;
  for (int p : planes) {
    const int width = layout.planes[p].width, height = layout.planes[p].height;
    if (!Searched(width, height)) continue;
    const uint64_t n = CellsOf(width, height);
    cells += n;
    largest = std::max(largest, n);
    if (std::find(sizes.begin(), sizes.end(), std::make_pair(width, height)) != sizes.end()) continue;
    sizes.emplace_back(width, height);
    // The samples and the complex values the transform fills.
    workspaces += static_cast<uint64_t>(width) * height * sizeof(float) + n * 2 * sizeof(float);
  }
  return cells * sizeof(SpectrumCell16) * kHeldSpectra + workspaces + largest * sizeof(double);
}

void WaveTimeline::Restart() {
  for (auto& s : spectra_) idle_.push_back(std::move(s.second));
  spectra_.clear();
  shifts_.clear();
  blocks_.clear();
  observed_ = firstObserved_ = -1;
  heldFrom_ = INT64_MIN;
}

void WaveTimeline::Observe(int64_t index, const VideoFrame& frame) {
  if (!built_) Build();
  Spectra spectra;
  std::vector<Shift> shifts(plane_.size());
  // Only this thread adds or drops spectra: the one before may be read without the lock.
  const auto before = index > observed_ ? spectra_.find(index - kWaveStride) : spectra_.end();
  if (IsSpectrumFrame(index)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        spectra = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    spectra.resize(plane_.size());
    const bool bytes = layout_.format.BytesPerSample() == 1;
    // Samples of more than 8 bits are scaled to the 8-bit range, so that powers read alike.
    const float scale = bytes ? 1.0f : 1.0f / static_cast<float>(1 << (layout_.format.bitsPerSample - 8));
    for (size_t i = 0; i < plane_.size(); ++i) {
      Plane& plane = plane_[i];
      if (!plane.workspace) continue;
      const PlaneLayout& pl = layout_.planes[plane.index];
      const uint8_t* base = frame.GetReadPtr(pl.code);
      float* samples = plane.workspace->Samples();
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
      plane.workspace->ForwardTransform();
      const size_t cells = CellsOf(pl.width, pl.height);
      spectra[i].resize(cells);
      EncodeSpectrum(plane.workspace->Coefficients(), cells, static_cast<size_t>(pl.width) * pl.height,
                     spectra[i].data());
      if (before != spectra_.end() && !before->second[i].empty())
        shifts[i].moved = PictureShift(before->second[i].data(), spectra[i].data(), pl.width, pl.height,
                                       *plane.workspace, shifts[i].dx, shifts[i].dy);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (index <= observed_) Restart();
  if (firstObserved_ < 0) firstObserved_ = index;
  observed_ = index;
  if (IsSpectrumFrame(index)) {
    spectra_[index] = std::move(spectra);
    shifts_[index] = std::move(shifts);
  }
  // The block whose span ends with this frame can be searched now, when it was observed
  // from its start (else no frame of it is made: it is context before the first).
  const int64_t block = BlockOfFrame(index + 1 - SpanEnd(0));
  if (SpanEnd(block) - 1 != index) return;
  if (!blocks_.count(block) && firstObserved_ <= std::max<int64_t>(0, SpanStart(block)))
    SearchBlock(block, true);
  else
    Forget(block);
}

void WaveTimeline::Forget(int64_t block) {
  heldFrom_ = std::max(heldFrom_, SpanStart(block + 1));
  while (!spectra_.empty() && spectra_.begin()->first < SpanStart(block + 1)) {
    idle_.push_back(std::move(spectra_.begin()->second));
    shifts_.erase(spectra_.begin()->first);
    spectra_.erase(spectra_.begin());
  }
  // The buffers that went are kept for the spectra to come: never more than a span's.
  while (!blocks_.empty() && blocks_.begin()->first < block - kKeptBlocks) blocks_.erase(blocks_.begin());
}

void WaveTimeline::SearchBlock(int64_t block, bool complete) {
  Block found;
  found.tracks.resize(plane_.size());
  found.left.resize(plane_.size());
  std::vector<TimedSpectrum> span;
  for (size_t i = 0; i < plane_.size(); ++i) {
    if (!plane_[i].workspace) continue;
    span.clear();
    for (auto it = spectra_.lower_bound(SpanStart(block)); it != spectra_.end() && it->first < SpanEnd(block);
         ++it) {
      const Shift& shift = shifts_.at(it->first)[i];
      span.push_back(TimedSpectrum{it->first, it->second[i].data(), shift.moved, shift.dx, shift.dy});
    }
    found.tracks[i] = FindWaveTracks(span, plane_[i].width, plane_[i].height, fields_, kTracksPerBlock,
                                     *plane_[i].scale, average_, &found.left[i]);
  }
  blocks_[block] = std::move(found);
  // What no later block reads goes.
  if (complete) Forget(block);
}

const WaveTimeline::Block& WaveTimeline::BlockOf(int64_t n) {
  const int64_t block = BlockOfFrame(n);
  auto found = blocks_.find(block);
  if (found != blocks_.end()) return found->second;
  if (heldFrom_ > SpanStart(block) || observed_ >= SpanEnd(block) - 1 ||
      firstObserved_ > std::max<int64_t>(0, SpanStart(block)))
    throw std::logic_error("the wave search no longer holds the spectra of frame " + std::to_string(n));
  SearchBlock(block, false);
  return blocks_.find(block)->second;
}

void WaveTimeline::TracksFor(int64_t n, int plane, std::vector<WaveTrack>& tracks) {
  tracks.clear();
  const auto at = std::find(planes_.begin(), planes_.end(), plane);
  if (at == planes_.end()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<WaveTrack>& found = BlockOf(n).tracks[static_cast<size_t>(at - planes_.begin())];
  tracks.insert(tracks.end(), found.begin(), found.end());
}

void WaveTimeline::LeftFor(int64_t n, int plane, std::vector<LeftPeak>& left) {
  left.clear();
  const auto at = std::find(planes_.begin(), planes_.end(), plane);
  if (at == planes_.end()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<LeftPeak>& found = BlockOf(n).left[static_cast<size_t>(at - planes_.begin())];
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
  std::lock_guard<std::mutex> lock(mutex_);
  const BlockTracks& found = BlockOf(n).tracks;
  tracks.assign(found.begin(), found.end());
}

}  // namespace zelkor
