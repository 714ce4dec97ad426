// Frames of the frame server: one 64-byte-aligned buffer per frame, every plane row
// aligned, the pitch larger than the row where it can be; two bytes a sample above 8 bits. Buffers come from
// a pool keyed by size so that steady-state allocation reuses them instead of the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/pixel_format.h"
#include "interface/plugin_interface.h"

namespace zelkor {

constexpr int kFrameAlignment = 64;

// One plane of a frame buffer: its plane code, samples per row, bytes per row (samples
// times bytes per sample), rows, pitch in bytes and offset from the buffer start.
struct PlaneLayout {
  int code = PLANAR_Y;
  int width = 0, rowSize = 0, height = 0, pitch = 0;
  int offset = 0;
};

// Where the planes of one format lie in a frame buffer. planes[0 .. planeCount) are in
// Y, U, V order (mono has only Y; YUY2 has only its rows of 2 * width bytes). The flat
// fields repeat planes[] as VideoFrame takes them; for one plane the chroma fields are 0.
struct FrameLayout {
  int pitch = 0, rowSize = 0, height = 0;
  int pitchUV = 0, rowSizeUV = 0, heightUV = 0;
  int offsetU = 0, offsetV = 0;
  std::size_t bufferSize = 0;

  PixelFormat format;
  int planeCount = 0;
  PlaneLayout planes[3];
};

// Throws std::invalid_argument for a size that is not positive or does not suit the
// format's subsampling, for a buffer too large for int offsets, and for a pixel type that
// DescribePixelType does not know (YV12, I420, YUY2 and the sampled planar types are).
FrameLayout ComputeFrameLayout(const VideoInfo& vi);

// Idle buffers by size; thread safe. Frames hold the pool through shared ownership,
// so a pool lives until its last frame is gone. Idle buffers stay until the pool goes:
// the pool never holds more than the peak number of frames alive at once.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  static std::shared_ptr<FramePool> Create();
  // The pool behind AllocateFrame.
  static const std::shared_ptr<FramePool>& ProcessWide();

  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // A frame of the format with undefined contents (a reused buffer keeps old bytes).
  PVideoFrame Allocate(const VideoInfo& vi);
  std::size_t IdleBufferCount() const;

  // Used by the frames themselves.
  uint8_t* TakeBuffer(std::size_t size);
  void ReturnBuffer(uint8_t* buffer, std::size_t size);

 private:
  FramePool() = default;
  mutable std::mutex mutex_;
  std::unordered_map<std::size_t, std::vector<uint8_t*>> idle_;
};

// A frame from the process-wide pool; see ComputeFrameLayout for what is refused.
PVideoFrame AllocateFrame(const VideoInfo& vi);

// A new frame of format `vi` holding the rows of `src`. Throws std::invalid_argument
// when the geometry of `src` is not that of `vi`.
PVideoFrame CopyFrame(const VideoFrame& src, const VideoInfo& vi);

// The format a frame was allocated with, or null for a frame this pool did not make.
const VideoInfo* AllocatedFormat(const VideoFrame& frame);

}  // namespace zelkor
