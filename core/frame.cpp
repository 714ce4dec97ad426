/*
 * Works out where each plane of a format lies in a single buffer, and hands out frames whose
 * buffers are recycled by exact byte size. Allocate computes the layout first, so a refused format
 * throws before any buffer is taken. A frame takes its buffer when constructed and gives it back
 * when destroyed. It also shares ownership of its pool, so the pool outlives it. The idle lists
 * are shared by all threads that make or drop frames, and one mutex guards them.
 */
#include "core/frame.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace zelkor {
namespace {

// Rounded up to the alignment, and one alignment more when already aligned, so that
// code mixing up pitch and row size fails on every format.
int64_t PitchFor(int64_t rowSize) { return (rowSize / kFrameAlignment + 1) * kFrameAlignment; }

std::string Describe(const VideoInfo& vi) {
  return std::to_string(vi.width) + "x" + std::to_string(vi.height);
}

class PooledFrame final : public VideoFrame {
 public:
  PooledFrame(std::shared_ptr<FramePool> pool, const VideoInfo& vi, const FrameLayout& layout)
      : pool_(std::move(pool)), format_(vi), size_(layout.bufferSize) {
    buffer_ = pool_->TakeBuffer(size_);
    SetLayout(buffer_, layout.pitch, layout.rowSize, layout.height, layout.offsetU, layout.offsetV,
              layout.pitchUV, layout.rowSizeUV, layout.heightUV);
  }
  // The body runs while pool_ still keeps the pool alive. If this was the last reference, the pool
  // is destroyed right afterwards and frees the buffer just returned.
  ~PooledFrame() override { pool_->ReturnBuffer(buffer_, size_); }

  const VideoInfo& Format() const { return format_; }

 private:
  std::shared_ptr<FramePool> pool_;
  VideoInfo format_;
  // The key the buffer was taken under; it must go back under the same one, since TakeBuffer
  // trusts it as the real size.
  std::size_t size_;
  uint8_t* buffer_ = nullptr;
};

// Copies row by row because the two pitches may differ. The row size comes from dst alone, so the
// caller must have checked that src has the same geometry, as CopyFrame does.
void CopyPlane(const VideoFrame& src, VideoFrame& dst, int plane) {
  const uint8_t* from = src.GetReadPtr(plane);
  uint8_t* to = dst.GetWritePtr(plane);
  const int rowSize = dst.GetRowSize(plane);
  for (int row = 0; row < dst.GetHeight(plane); ++row) {
    std::memcpy(to + static_cast<std::ptrdiff_t>(row) * dst.GetPitch(plane),
                from + static_cast<std::ptrdiff_t>(row) * src.GetPitch(plane), rowSize);
  }
}

}  // namespace

// Planes are stacked without gaps. A 16x16 YV12 picture has luma rows of 16 bytes at pitch 64, so
// luma takes 1024 bytes; V follows at offset 1024 and U at 1536, each 8 rows of pitch 64, and
// bufferSize is 2048.
FrameLayout ComputeFrameLayout(const VideoInfo& vi) {
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  if (!format) {
    throw std::invalid_argument("frame: unsupported pixel type " + std::to_string(vi.pixel_type) +
                                "; frames are YV12, I420, YUY2 or planar YUV and mono of 8 to 16 bits");
  }
  if (vi.width <= 0 || vi.height <= 0) {
    throw std::invalid_argument("frame: size " + Describe(vi) + " is not positive");
  }
  const std::string problem = format->SizeProblem(vi.width, vi.height);
  if (!problem.empty()) {
    throw std::invalid_argument("frame: size " + Describe(vi) + " does not suit " + format->Name() + " (" +
                                problem + ")");
  }

  FrameLayout layout;
  layout.format = *format;
  layout.planeCount = format->PlaneCount();
  // Memory order: luma, then V before U for YV12, U before V for every other type. Every
  // plane is addressed through its offset; only memory order differs.
  const int memoryOrder[3] = {0, vi.IsYV12() ? 2 : 1, vi.IsYV12() ? 1 : 2};
  int64_t total = 0;
  for (int k = 0; k < layout.planeCount; ++k) {
    const int i = memoryOrder[k];
    const int64_t width = format->PlaneWidth(i, vi.width);
    const int64_t rowSize = width * format->BytesPerSample();
    const int64_t pitch = PitchFor(rowSize);
    const int64_t height = format->PlaneHeight(i, vi.height);
    // Tested in 64 bits before the narrowing casts below, because offsets and pitches are stored
    // as int.
    if (total + pitch * height > std::numeric_limits<int>::max()) {
      throw std::invalid_argument("frame: size " + Describe(vi) + " is too large");
    }
    PlaneLayout& plane = layout.planes[i];
    plane.code = kPlaneOrder[i];
    plane.width = static_cast<int>(width);
    plane.rowSize = static_cast<int>(rowSize);
    plane.height = static_cast<int>(height);
    plane.pitch = static_cast<int>(pitch);
    plane.offset = static_cast<int>(total);
    total += pitch * height;
  }

  layout.rowSize = layout.planes[0].rowSize;
  layout.pitch = layout.planes[0].pitch;
  layout.height = layout.planes[0].height;
  if (layout.planeCount == 3) {
    // U and V always have the same size, so plane 1 stands for both and only the offsets differ.
    layout.rowSizeUV = layout.planes[1].rowSize;
    layout.pitchUV = layout.planes[1].pitch;
    layout.heightUV = layout.planes[1].height;
    layout.offsetU = layout.planes[1].offset;
    layout.offsetV = layout.planes[2].offset;
  }
  layout.bufferSize = static_cast<std::size_t>(total);
  return layout;
}

// The constructor is private, which rules out make_shared. The pool must be owned by a shared_ptr
// from the start, or shared_from_this in Allocate would throw.
std::shared_ptr<FramePool> FramePool::Create() { return std::shared_ptr<FramePool>(new FramePool()); }

const std::shared_ptr<FramePool>& FramePool::ProcessWide() {
  // Frames still alive at exit keep their own reference, so static destruction order
  // does not matter.
  static const std::shared_ptr<FramePool> pool = Create();
  return pool;
}

// Needs no lock: each frame owns a share of the pool, so none can still be returning a buffer
// here.
FramePool::~FramePool() {
  for (auto& sizeAndBuffers : idle_) {
    for (uint8_t* buffer : sizeAndBuffers.second) std::free(buffer);
  }
}

PVideoFrame FramePool::Allocate(const VideoInfo& vi) {
  const FrameLayout layout = ComputeFrameLayout(vi);
  return PVideoFrame(new PooledFrame(shared_from_this(), vi, layout));
}

std::size_t FramePool::IdleBufferCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t count = 0;
  for (const auto& sizeAndBuffers : idle_) count += sizeAndBuffers.second.size();
  return count;
}

// Reuses the most recently returned buffer of exactly this size, whatever format it held before.
// The lock covers only the list lookup, so a heap allocation does not hold up other threads.
uint8_t* FramePool::TakeBuffer(std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = idle_.find(size);
    if (found != idle_.end() && !found->second.empty()) {
      uint8_t* buffer = found->second.back();
      found->second.pop_back();
      return buffer;
    }
  }
  // Every layout size is a multiple of the alignment, as aligned_alloc requires.
  void* buffer = std::aligned_alloc(kFrameAlignment, size);
  if (!buffer) throw std::bad_alloc();
  return static_cast<uint8_t*>(buffer);
}

void FramePool::ReturnBuffer(uint8_t* buffer, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    // The first return of a size creates its list, which is why TakeBuffer has to allow for a
    // missing entry.
    idle_[size].push_back(buffer);
  } catch (...) {
    std::free(buffer);  // runs in a destructor: never let the list's growth throw out
  }
}

PVideoFrame AllocateFrame(const VideoInfo& vi) { return FramePool::ProcessWide()->Allocate(vi); }

PVideoFrame CopyFrame(const VideoFrame& src, const VideoInfo& vi) {
  PVideoFrame copy = AllocateFrame(vi);
  const int* planes = kPlaneOrder;
  const int planeCount = ComputeFrameLayout(vi).planeCount;
  for (int i = 0; i < 3; ++i) {  // all three: a frame of one plane has empty chroma
    // Compares bytes per row and row counts, not pixel types: 10-bit and 16-bit frames of equal
    // size and sampling both pass.
    if (src.GetRowSize(planes[i]) != copy->GetRowSize(planes[i]) ||
        src.GetHeight(planes[i]) != copy->GetHeight(planes[i])) {
      throw std::invalid_argument("frame: the frame to copy does not have the geometry of " + Describe(vi));
    }
  }
  for (int i = 0; i < planeCount; ++i) CopyPlane(src, *copy, planes[i]);
  return copy;
}

// The pointer refers to the frame's own copy of the format, so it is valid only while the frame
// lives.
const VideoInfo* AllocatedFormat(const VideoFrame& frame) {
  const auto* pooled = dynamic_cast<const PooledFrame*>(&frame);
  return pooled ? &pooled->Format() : nullptr;
}

}  // namespace zelkor
