// Clips for the subtract tests: clean pictures from ffmpeg's lavfi sources (textured,
// moving, with noise) in any planar format, interference waves added to them sample by
// sample, and the PSNR of one plane of two Y4M files.
#pragma once

#include <string>
#include <vector>

namespace zelkor::test_support {

struct AddedWave {
  double cyclesX;
  double cyclesY;
  double amplitude;          // in samples of the clip's depth
  int plane = 0;             // 0 Y, 1 U, 2 V
  double driftX = 0.0;       // cycles added per frame
  double modulationX = 0.0;  // amplitude * (1 + m (2 x / width - 1))
  int firstFrame = 0;        // present on frames first..last
  int lastFrame = 1 << 30;
  double rollCycles = 0.0;   // the phase turned each frame, in cycles (interference is not locked to the frame rate)
};

// Writes `frames` frames of the lavfi graph (its size and rate in the graph) as Y4M of
// ffmpeg's pix_fmt; false when ffmpeg fails. `extra` goes before the output (-top 1 ...).
bool MakeLavfiClip(const std::string& graph, const std::string& pixFmt, int frames, const std::string& path,
                   const std::string& extra = "");

// Copies a Y4M file with the waves added (rounded, clamped to the depth's range).
void AddWaves(const std::string& clean, const std::string& damaged, const std::vector<AddedWave>& waves);

// PSNR in dB of plane `plane` over all frames of two Y4M files of one format (infinity
// when equal), against the depth's largest value.
double PlanePsnr(const std::string& a, const std::string& b, int plane);

// The picture bytes of frame `index`, plane `plane`, of a Y4M file.
std::string PlaneBytes(const std::string& path, int index, int plane);

}  // namespace zelkor::test_support
