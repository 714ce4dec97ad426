// PNG pictures of frames and of grey byte planes, written with libpng.
#pragma once

#include <cstdint>
#include <string>

#include "interface/plugin_interface.h"
#include "io/output_wait.h"

namespace zelkor {

// An 8-bit RGB picture of a frame of any format frames have: BT.601 limited range (Y
// 16..235, chroma 16..240) to full-range RGB, rounded and clamped; each chroma sample
// covers the pixels it belongs to (nearest-neighbour upsampling; none for 4:4:4). Above 8
// bits samples are first scaled to 8 (rounded, clamped at 255); mono is grey, the sample
// value itself. Throws IoError and leaves no partial file behind. A FIFO's reader is
// waited for, and an output that takes nothing waited on, as `wait` says: a stop signal
// ends either wait.
void WritePngRgb(const std::string& path, const VideoFrame& frame, const VideoInfo& vi,
                 OutputWait wait = OutputWait());

// An 8-bit grey picture of width x height bytes whose rows are pitch bytes apart; a FIFO
// and an output that take nothing are waited for as for WritePngRgb.
void WritePngGray(const std::string& path, const uint8_t* data, int width, int height, int pitch,
                  OutputWait wait = OutputWait());

}  // namespace zelkor
