// Where a Y4M picture lies in a frame-server frame, checked before any byte moves.
#pragma once

#include "interface/plugin_interface.h"
#include "io/y4m_header.h"

namespace zelkor {

// Throws IoError unless the frame holds exactly the stream's picture: planar Y, U and V
// for 4:2:0, interleaved YUY2 rows of 2 * width bytes for 4:2:2.
void CheckFrameMatches(const VideoFrame& frame, const Y4mHeader& header);

}  // namespace zelkor
