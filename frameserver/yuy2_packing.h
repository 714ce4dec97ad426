// 8-bit 4:2:2 in the two ways frames hold it: three planes, as files store it and the frame
// server's own filters take it, or YUY2 rows (Y0 U Y1 V), the clip the plug-in takes. The
// file layer knows only the planes; a host that runs the plug-in converts here.
#pragma once

#include "interface/plugin_interface.h"

namespace zelkor {

// How 8-bit 4:2:2 reaches a filter; every other format has one layout.
enum class Frames422 { kYuy2, kPlanar };

// Whether a clip is 8-bit planar 4:2:2, the one format that has a YUY2 twin.
bool HasYuy2Twin(const VideoInfo& planar);
// The clip as `frames` asks: a planar 8-bit 4:2:2 clip as YUY2 for kYuy2, else unchanged.
VideoInfo InLayout(const VideoInfo& planar, Frames422 frames);
// A YUY2 clip as its three planes; any other clip unchanged.
VideoInfo AsPlanes(const VideoInfo& vi);

// The rows of a planar 8-bit 4:2:2 frame into a YUY2 frame of the same size, and back.
// Both frames must have that format; the destination must be writable.
void PackYuy2(const VideoFrame& planar, VideoFrame& yuy2);
void UnpackYuy2(const VideoFrame& yuy2, VideoFrame& planar);

}  // namespace zelkor
