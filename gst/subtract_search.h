// What zelkorsubtract does when it is given no waves: it holds the first frames of the
// stream, looks for waves on them plane by plane, as the command does with a pipe, and then
// makes them all with what it found.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/wave/clip_waves.h"
#include "filters/wave/wave_list.h"
#include "frameserver/frame.h"

namespace zelkor {

// Frames looked at, and held, at most; fewer when they would take more than kSearchBytes.
constexpr int kSearchFrames = 32;
constexpr int kSearchKept = 8;
constexpr size_t kSearchBytes = size_t{256} << 20;

struct FoundWave {
  PlaneWave wave;
  ClipWave found;
};

// The frames a stream of this format holds for the search.
int SearchFramesFor(const VideoInfo& vi);

// plane: 0..2, or -1 for every plane of the format. Throws std::runtime_error when the
// workspaces cannot be had. Plane by plane, strongest first on each.
std::vector<FoundWave> FindWaves(const std::vector<PVideoFrame>& frames, const VideoInfo& vi, int plane,
                                 bool fields);

}  // namespace zelkor
