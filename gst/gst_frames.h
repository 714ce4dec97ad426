// Between GStreamer's pictures and the frame server's frames: which GStreamer formats are
// which pixel types, the clip format of a negotiated stream, and copies of a picture into
// a pooled frame and back. Pictures are copied rather than wrapped so that an upstream
// pool with few buffers is never held while frames wait, and so that any stride or any
// number of memories per buffer is taken alike.
#pragma once

#include <gst/video/video.h>

#include <optional>

#include "core/frame.h"
#include "interface/plugin_interface.h"

namespace zelkor {

// The frame server's pixel type for a GStreamer format, when there is one: 8-bit 4:2:0
// as YV12, YUY2 as YUY2, the other planar YUV formats of 8 to 16 bits (little-endian) and
// grey as sampled planar types.
std::optional<int> PixelTypeOfGstFormat(GstVideoFormat format);

// The clip of a negotiated stream in the given pixel type; num_frames is left open.
VideoInfo ClipInfoOf(const GstVideoInfo& info, int pixelType);

// A pooled frame holding the picture.
PVideoFrame CopyPictureIn(const GstVideoFrame& picture, const VideoInfo& vi);
// Writes the frame's rows into the picture, which has the frame's format and size, and zeros
// every byte of the picture's memory between them (the ends of padded rows, gaps between
// planes), so that an output buffer holds nothing of what its memory held before.
void CopyPictureOut(const VideoFrame& frame, const FrameLayout& layout, GstVideoFrame& picture);

}  // namespace zelkor
