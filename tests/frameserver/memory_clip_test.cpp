/*
 * Checks how plane bytes become frames and how a clip serves frames kept in memory. Bytes go
 * through FrameFromBytes into pitched frames and come back through BytesFromFrame, and the fixture
 * builds a three-frame clip from the same kind of bytes. Numbered gives each picture its own first
 * luma byte, which tells the tests which frame was served. The construction tests pass video infos
 * and frames that do not fit together and expect std::invalid_argument.
 */
#include "frameserver/memory_clip.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "frameserver/environment.h"
#include "test_support.h"

namespace zelkor {
namespace {

using test_support::MakeInfo;

// YV12 4x2: luma 4x2, chroma 2x1 each.
FrameBytes Numbered(uint8_t start) {
  FrameBytes bytes;
  // Luma counts up from start across both rows, and chroma lies 100 and 110 above it. Numbered(10)
  // gives luma 10 to 17, U 110 and 111, V 120 and 121, so a byte from the wrong plane or row
  // shows.
  for (int i = 0; i < 8; ++i) bytes.y.push_back(static_cast<uint8_t>(start + i));
  bytes.u = {static_cast<uint8_t>(start + 100), static_cast<uint8_t>(start + 101)};
  bytes.v = {static_cast<uint8_t>(start + 110), static_cast<uint8_t>(start + 111)};
  return bytes;
}

TEST(FrameBytes, LandAtPitchedRowsAndReadBackTight) {
  const VideoInfo vi = MakeInfo(CS_YV12, 4, 2);
  const FrameBytes bytes = Numbered(10);
  PVideoFrame frame = FrameFromBytes(vi, bytes);
  // The pitch may be larger than the width of 4, so the second row has to be found through it and
  // not at offset 4.
  const int pitch = frame->GetPitch(PLANAR_Y);
  EXPECT_EQ(frame->GetReadPtr(PLANAR_Y)[0], 10);
  EXPECT_EQ(frame->GetReadPtr(PLANAR_Y)[3], 13);
  EXPECT_EQ(frame->GetReadPtr(PLANAR_Y)[pitch + 0], 14);  // second row starts a pitch on
  EXPECT_EQ(frame->GetReadPtr(PLANAR_Y)[pitch + 3], 17);
  EXPECT_EQ(frame->GetReadPtr(PLANAR_U)[1], 111);
  EXPECT_EQ(frame->GetReadPtr(PLANAR_V)[0], 120);

  const FrameBytes back = BytesFromFrame(*frame, vi);
  EXPECT_EQ(back.y, bytes.y);
  EXPECT_EQ(back.u, bytes.u);
  EXPECT_EQ(back.v, bytes.v);

  FrameBytes shortChroma = bytes;
  // V now has one byte where a 2x1 plane needs two.
  shortChroma.v.pop_back();
  EXPECT_THROW(FrameFromBytes(vi, shortChroma), std::invalid_argument);
}

class MemoryClipTest : public ::testing::Test {
 protected:
  VideoInfo vi = MakeInfo(CS_YV12, 4, 2);
  PClip clip = MakeMemoryClip(vi, {Numbered(0), Numbered(1), Numbered(2)});
  // The cast is unchecked and relies on MakeMemoryClip returning a MemoryClip. The reference takes
  // no count of its own, so clip must be declared before it and keep its object.
  MemoryClip& memory = static_cast<MemoryClip&>(*clip);
  ScriptEnvironment env;
};

TEST_F(MemoryClipTest, ServesItsStoredFramesClampedToRange) {
  EXPECT_EQ(clip->GetVideoInfo().num_frames, 3);
  const int requests[] = {-5, 0, 1, 2, 3, 99};
  // Requests below 0 get frame 0 and requests past the end get frame 2. Frame n was made by
  // Numbered(n), so its first luma byte equals its index.
  const int served[] = {0, 0, 1, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(requests[i]);
    EXPECT_EQ(clip->GetFrame(requests[i], &env)->GetReadPtr()[0], served[i]);
  }
  PVideoFrame a = clip->GetFrame(1, &env);
  PVideoFrame b = clip->GetFrame(1, &env);
  // Both requests return the stored frame itself, not a copy.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->GetWritePtr(), nullptr);  // the clip holds it too: writers must copy
  EXPECT_FALSE(clip->GetParity(0));
}

TEST_F(MemoryClipTest, RecordsTheLastCacheHint) {
  // -1 stands for no hint received so far.
  EXPECT_EQ(memory.LastCacheHints(), -1);
  clip->SetCacheHints(CACHE_RANGE, 0);
  clip->SetCacheHints(CACHE_NOTHING, 5);
  EXPECT_EQ(memory.LastCacheHints(), CACHE_NOTHING);
  EXPECT_EQ(memory.LastCacheRange(), 5);
}

// Its pictures are all a memory clip holds: a format with audio would promise samples
// that do not exist.
TEST(MemoryClipConstruction, RefusesAFormatWithAudio) {
  // Packed YUY2 takes two bytes a pixel, so 2x1 needs four bytes in y and none in u or v.
  const FrameBytes picture{{0, 0, 0, 0}, {}, {}};
  // Each of the three infos sets a single audio field, so each field must be enough for a refusal.
  VideoInfo rate = MakeInfo(CS_YUY2, 2, 1);
  rate.audio_samples_per_second = 48000;
  VideoInfo channels = MakeInfo(CS_YUY2, 2, 1);
  channels.nchannels = 2;
  VideoInfo samples = MakeInfo(CS_YUY2, 2, 1);
  samples.num_audio_samples = 100;
  for (const VideoInfo& vi : {rate, channels, samples})
    EXPECT_THROW(MakeMemoryClip(vi, {picture}), std::invalid_argument);
  // The same picture passes without audio, which ties the refusals above to the audio fields.
  EXPECT_NO_THROW(MakeMemoryClip(MakeInfo(CS_YUY2, 2, 1), {picture}));
}

TEST(MemoryClipConstruction, RefusesInconsistentFrames) {
  // The info announces two frames. The cases below bring no frame, then one, then the right number
  // but as empty handles.
  const VideoInfo vi = MakeInfo(CS_YUY2, 2, 1, 2);
  EXPECT_THROW(MemoryClip(vi, {}), std::invalid_argument);
  EXPECT_THROW(MemoryClip(vi, {FrameFromBytes(vi, {{1, 2, 3, 4}, {}, {}})}), std::invalid_argument);
  EXPECT_THROW(MemoryClip(vi, {PVideoFrame(), PVideoFrame()}), std::invalid_argument);
}

}  // namespace
}  // namespace zelkor
