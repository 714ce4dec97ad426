/*
 * Serves a fixed list of frames from memory as a clip, and converts between frames and tightly
 * packed byte vectors. MakeMemoryClip runs each FrameBytes through FrameFromBytes and hands the
 * resulting frames to the MemoryClip constructor, which refuses a list it cannot serve, so
 * GetFrame needs no checks of its own. BytesFromFrame goes the other way. Both conversions take
 * their planes from PlanesOf and pick the matching vector through PlaneVector, so they agree on
 * which planes a format has.
 */
#include "frameserver/memory_clip.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/frame.h"

namespace zelkor {
namespace {

struct PlaneBytes {
  int plane;
  const char* name;
};

std::vector<PlaneBytes> PlanesOf(const VideoInfo& vi) {
  // Luma stands first so that cutting the list to the layout's plane count leaves y alone for a
  // one-plane format.
  std::vector<PlaneBytes> planes = {{PLANAR_Y, "y"}, {PLANAR_U, "u"}, {PLANAR_V, "v"}};
  planes.resize(static_cast<std::size_t>(ComputeFrameLayout(vi).planeCount));
  return planes;
}

std::vector<uint8_t>& PlaneVector(FrameBytes& bytes, int plane) {
  return plane == PLANAR_U ? bytes.u : plane == PLANAR_V ? bytes.v : bytes.y;
}

const std::vector<uint8_t>& PlaneVector(const FrameBytes& bytes, int plane) {
  return plane == PLANAR_U ? bytes.u : plane == PLANAR_V ? bytes.v : bytes.y;
}

}  // namespace

MemoryClip::MemoryClip(const VideoInfo& vi, std::vector<PVideoFrame> frames)
    : vi_(vi), frames_(std::move(frames)) {
  // GetFrame relies on this: with at least one frame the last index is 0 or more, and std::clamp
  // needs a lower bound not above its upper one.
  if (frames_.empty()) throw std::invalid_argument("MemoryClip: no frames");
  // A negative num_frames turns into a huge size_t and is refused here as well.
  if (static_cast<std::size_t>(vi_.num_frames) != frames_.size()) {
    throw std::invalid_argument("MemoryClip: num_frames is " + std::to_string(vi_.num_frames) + " but " +
                                std::to_string(frames_.size()) + " frames were given");
  }
  for (const PVideoFrame& frame : frames_) {
    if (!frame) throw std::invalid_argument("MemoryClip: null frame");
  }
  if (vi_.HasAudio() || vi_.nchannels != 0 || vi_.num_audio_samples != 0)
    throw std::invalid_argument("MemoryClip: holds no audio, but the format describes some");
}

PVideoFrame MemoryClip::GetFrame(int n, IScriptEnvironment*) {
  const int last = static_cast<int>(frames_.size()) - 1;
  return frames_[std::clamp(n, 0, last)];
}

bool MemoryClip::GetParity(int) { return false; }

void MemoryClip::GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) {}

void MemoryClip::SetCacheHints(int cachehints, int frame_range) {
  lastCacheHints_ = cachehints;
  lastCacheRange_ = frame_range;
}

PVideoFrame FrameFromBytes(const VideoInfo& vi, const FrameBytes& bytes) {
  PVideoFrame frame = AllocateFrame(vi);
  for (const PlaneBytes& plane : PlanesOf(vi)) {
    const std::vector<uint8_t>& source = PlaneVector(bytes, plane.plane);
    const int rowSize = frame->GetRowSize(plane.plane);
    const int height = frame->GetHeight(plane.plane);
    if (source.size() != static_cast<std::size_t>(rowSize) * height) {
      throw std::invalid_argument(std::string("FrameFromBytes: plane ") + plane.name + " has " +
                                  std::to_string(source.size()) + " bytes, expected " +
                                  std::to_string(rowSize) + " x " + std::to_string(height));
    }
    uint8_t* row = frame->GetWritePtr(plane.plane);
    // Rows may lie further apart in the frame than their own length, so each is copied alone: with
    // row size 6 and pitch 16, row 2 goes from source byte 12 to frame byte 32.
    for (int y = 0; y < height; ++y, row += frame->GetPitch(plane.plane)) {
      std::memcpy(row, source.data() + static_cast<std::size_t>(y) * rowSize, rowSize);
    }
  }
  return frame;
}

FrameBytes BytesFromFrame(const VideoFrame& frame, const VideoInfo& vi) {
  FrameBytes bytes;
  for (const PlaneBytes& plane : PlanesOf(vi)) {
    const int rowSize = frame.GetRowSize(plane.plane);
    const int height = frame.GetHeight(plane.plane);
    std::vector<uint8_t>& target = PlaneVector(bytes, plane.plane);
    // Sizes come from the frame and only the plane list from vi, so vi must describe this frame's
    // format.
    target.resize(static_cast<std::size_t>(rowSize) * height);
    const uint8_t* row = frame.GetReadPtr(plane.plane);
    for (int y = 0; y < height; ++y, row += frame.GetPitch(plane.plane)) {
      std::memcpy(target.data() + static_cast<std::size_t>(y) * rowSize, row, rowSize);
    }
  }
  return bytes;
}

PClip MakeMemoryClip(VideoInfo vi, const std::vector<FrameBytes>& frames) {
  std::vector<PVideoFrame> stored;
  for (const FrameBytes& bytes : frames) stored.push_back(FrameFromBytes(vi, bytes));
  // Set on the local copy before stored is moved from; the constructor's count check then agrees,
  // and an empty list still fails there.
  vi.num_frames = static_cast<int>(stored.size());
  return PClip(new MemoryClip(vi, std::move(stored)));
}

}  // namespace zelkor
