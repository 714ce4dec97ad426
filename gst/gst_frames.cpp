/*
 * Maps negotiated video formats to pixel types and clip infos, and copies pictures into frames and
 * back. Both copies walk the planes of a FrameLayout, whose index is also the GStreamer component
 * index, and move them row by row, since the two sides may pad rows differently. The copy out then
 * zeros the padding in the picture, for which it needs the planes in the order of their memory.
 * Both hold a guard that hides the picture's memory from ThreadSanitizer while they run.
 */
#include "gst/gst_frames.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstring>

#include "core/pixel_format.h"

#if defined(__SANITIZE_THREAD__)
// These come from the ThreadSanitizer runtime, so they are declared and called only in builds that
// link it.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace zelkor {

namespace {

// A picture's memory belongs to GStreamer, which hands it between threads (pools, queues)
// with synchronisation ThreadSanitizer cannot see in Debian's uninstrumented libraries: under
// it, the copies in and out are not watched (the frames on our side are).
class PictureMemoryAccess {
 public:
#if defined(__SANITIZE_THREAD__)
  PictureMemoryAccess() {
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
  }
  // Ends in the reverse order of the constructor, on an exception too, so that checking never
  // stays off for the thread.
  ~PictureMemoryAccess() {
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
  }
#else
  // Written out rather than left implicit, so that a guard that does nothing still does not count
  // as an unused variable.
  PictureMemoryAccess() {}
  ~PictureMemoryAccess() {}
#endif
  PictureMemoryAccess(const PictureMemoryAccess&) = delete;
  PictureMemoryAccess& operator=(const PictureMemoryAccess&) = delete;
};

}  // namespace

std::optional<int> PixelTypeOfGstFormat(GstVideoFormat format) {
  switch (format) {
    case GST_VIDEO_FORMAT_I420:
    // One type serves both, though their chroma planes lie in opposite orders in memory: planes
    // are found by component, not by position.
    case GST_VIDEO_FORMAT_YV12:
      return CS_YV12;
    case GST_VIDEO_FORMAT_YUY2:
      return CS_YUY2;
    case GST_VIDEO_FORMAT_Y41B:
      return SampledPlanarType(CS_SAMPLING_411, 8);
    case GST_VIDEO_FORMAT_Y42B:
      return SampledPlanarType(CS_SAMPLING_422, 8);
    case GST_VIDEO_FORMAT_Y444:
      return SampledPlanarType(CS_SAMPLING_444, 8);
    case GST_VIDEO_FORMAT_GRAY8:
      return SampledPlanarType(CS_SAMPLING_MONO, 8);
    case GST_VIDEO_FORMAT_I420_10LE:
      return SampledPlanarType(CS_SAMPLING_420, 10);
    case GST_VIDEO_FORMAT_I420_12LE:
      return SampledPlanarType(CS_SAMPLING_420, 12);
    case GST_VIDEO_FORMAT_I422_10LE:
      return SampledPlanarType(CS_SAMPLING_422, 10);
    case GST_VIDEO_FORMAT_I422_12LE:
      return SampledPlanarType(CS_SAMPLING_422, 12);
    case GST_VIDEO_FORMAT_Y444_10LE:
      return SampledPlanarType(CS_SAMPLING_444, 10);
    case GST_VIDEO_FORMAT_Y444_12LE:
      return SampledPlanarType(CS_SAMPLING_444, 12);
    case GST_VIDEO_FORMAT_Y444_16LE:
      return SampledPlanarType(CS_SAMPLING_444, 16);
    case GST_VIDEO_FORMAT_GRAY16_LE:
      return SampledPlanarType(CS_SAMPLING_MONO, 16);
    default:
      // No value means that the frame server has no type for the format; CapsRefusal then gives no
      // reason.
      return std::nullopt;
  }
}

VideoInfo ClipInfoOf(const GstVideoInfo& info, int pixelType) {
  VideoInfo vi;
  vi.width = GST_VIDEO_INFO_WIDTH(&info);
  vi.height = GST_VIDEO_INFO_HEIGHT(&info);
  // A stream of variable rate has numerator 0 and becomes 25/1, so that the clip never has a rate
  // of zero; 30000/1001 passes as it is.
  vi.fps_numerator =
      static_cast<unsigned>(GST_VIDEO_INFO_FPS_N(&info) > 0 ? GST_VIDEO_INFO_FPS_N(&info) : 25);
  vi.fps_denominator = static_cast<unsigned>(
      GST_VIDEO_INFO_FPS_N(&info) > 0 && GST_VIDEO_INFO_FPS_D(&info) > 0 ? GST_VIDEO_INFO_FPS_D(&info) : 1);
  vi.num_frames = 0;
  vi.pixel_type = pixelType;
  return vi;
}

namespace {

// GStreamer's component index of a frame-server plane: Y, U (Cb), V (Cr) are 0, 1, 2 in
// every format here; YUY2 is one component row of interleaved samples.
void CopyRows(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int rowBytes, int rows) {
  // Only rowBytes of each row are touched, never the padding. The offsets are computed as
  // ptrdiff_t because row times pitch can exceed an int in a large picture.
  for (int r = 0; r < rows; ++r)
    std::memcpy(dst + static_cast<ptrdiff_t>(r) * dstPitch, src + static_cast<ptrdiff_t>(r) * srcPitch,
                static_cast<size_t>(rowBytes));
}

}  // namespace

PVideoFrame CopyPictureIn(const GstVideoFrame& picture, const VideoInfo& vi) {
  PVideoFrame frame = AllocateFrame(vi);
  const FrameLayout layout = ComputeFrameLayout(vi);
  // Taken after the frame is allocated, so that only the copy goes unwatched.
  const PictureMemoryAccess gstreamers;
  for (int p = 0; p < layout.planeCount; ++p) {
    const PlaneLayout& plane = layout.planes[p];
    CopyRows(static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&picture, p)),
             GST_VIDEO_FRAME_COMP_STRIDE(&picture, p), frame->GetWritePtr(plane.code),
             frame->GetPitch(plane.code), plane.rowSize, plane.height);
  }
  return frame;
}

namespace {

// The picture's planes as rows of bytes, in the order of their memory.
struct PlaneRows {
  uint8_t* data;
  int stride, rowBytes, rows;
};

// At most three, in a fixed array: nothing is allocated per frame.
struct Planes {
  std::array<PlaneRows, 3> rows;
  int count = 0;
};

// Components come as Y, U, V, but a YV12 picture stores V before U: the sort by address then gives
// Y, V, U. ZeroPadding relies on this order to find the gaps by moving forward only.
Planes PlanesInMemoryOrder(const GstVideoFrame& picture, const FrameLayout& layout) {
  Planes planes;
  for (int p = 0; p < layout.planeCount; ++p)
    planes.rows[planes.count++] =
        PlaneRows{static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&picture, p)),
                  GST_VIDEO_FRAME_COMP_STRIDE(&picture, p), layout.planes[p].rowSize, layout.planes[p].height};
  // Insertion, for three at most.
  for (int i = 1; i < planes.count; ++i)
    for (int j = i; j > 0 && planes.rows[j].data < planes.rows[j - 1].data; --j)
      std::swap(planes.rows[j], planes.rows[j - 1]);
  return planes;
}

// Zeros what lies between the rows of a picture whose planes share one block of memory.
void ZeroPadding(const GstVideoFrame& picture, const FrameLayout& layout) {
  // Distances between plane pointers mean something only inside a single block, so a buffer of
  // several memories is left alone.
  if (gst_buffer_n_memory(picture.buffer) != 1) return;
  const Planes planes = PlanesInMemoryOrder(picture, layout);
  // Plane 0 need not start the memory: taking its offset off its address gives the start of the
  // block.
  uint8_t* const begin = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0)) -
                         GST_VIDEO_INFO_PLANE_OFFSET(&picture.info, 0);
  uint8_t* const end = begin + GST_VIDEO_FRAME_SIZE(&picture);
  // From here on, `at` is the first byte not yet dealt with; everything before it is either
  // picture or zeroed.
  uint8_t* at = planes.count == 0 ? begin : std::min(begin, planes.rows[0].data);
  for (int i = 0; i < planes.count; ++i) {
    const PlaneRows& plane = planes.rows[i];
    if (plane.data > at) std::memset(at, 0, static_cast<size_t>(plane.data - at));
    for (int r = 0; r < plane.rows; ++r) {
      uint8_t* row = plane.data + static_cast<ptrdiff_t>(r) * plane.stride;
      // With 322 bytes in a stride of 324, each row but the last has 2 bytes zeroed. What follows
      // the last row is left to the gap before the next plane or to the final fill, because the
      // memory may end before a full stride does.
      const int tail = r + 1 < plane.rows ? plane.stride - plane.rowBytes : 0;
      if (tail > 0) std::memset(row + plane.rowBytes, 0, static_cast<size_t>(tail));
    }
    // Moves to just after the last row's samples, and never backwards, so that no later fill
    // reaches into a plane already passed.
    at = std::max(at, plane.data + static_cast<ptrdiff_t>(plane.rows - 1) * plane.stride + plane.rowBytes);
  }
  if (end > at) std::memset(at, 0, static_cast<size_t>(end - at));
}

}  // namespace

void CopyPictureOut(const VideoFrame& frame, const FrameLayout& layout, GstVideoFrame& picture) {
  const PictureMemoryAccess gstreamers;
  for (int p = 0; p < layout.planeCount; ++p) {
    const PlaneLayout& plane = layout.planes[p];
    CopyRows(frame.GetReadPtr(plane.code), frame.GetPitch(plane.code),
             static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&picture, p)),
             GST_VIDEO_FRAME_COMP_STRIDE(&picture, p), plane.rowSize, plane.height);
  }
  // Still under the guard, since this too writes the picture's memory. It touches only bytes
  // outside the rows, so the samples just copied stay.
  ZeroPadding(picture, layout);
}

}  // namespace zelkor
