/*
 * Checks how frames are laid out in memory, which formats are refused, how released buffers are
 * reused, and what a frame copy holds. One table of hand-computed geometries feeds two layout
 * tests: the first compares pointers, pitches and sizes with it, the second fills the planes and
 * reads them back. The pool tests depend on the order in which frames are taken and let go, since
 * a buffer becomes idle when the last reference to its frame goes. The copy tests fill a source
 * through its own pitches, then compare the copy byte by byte and try formats that do not match
 * the source.
 */
#include "core/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/video_info.h"

namespace zelkor {
namespace {

using test_support::MakeInfo;

// Row size and pitch are in bytes, height in rows. The offset is the sum of pitch times height
// over the planes stored earlier: for 10-bit 4:2:0 at 100x50, U starts at 256 * 50 = 12800 and V
// at 12800 + 128 * 25 = 16000.
struct PlaneExpectation {
  int plane;
  int rowSize, pitch, height;
  int offset;  // from the luma start
};

// Planes are listed in memory order, so YV12 has V before U; a format with a single plane lists
// luma alone.
struct LayoutCase {
  const char* label;
  int pixelType, width, height;
  std::vector<PlaneExpectation> planes;
};

// Pitches by hand: the row rounded up to 64, plus 64 when it already is a multiple.
const std::vector<LayoutCase>& LayoutCases() {
  // clang-format off
  static const std::vector<LayoutCase> cases = {
      {"YV12 100x50: V before U", CS_YV12, 100, 50,
       {{PLANAR_Y, 100, 128, 50, 0}, {PLANAR_V, 50, 64, 25, 6400}, {PLANAR_U, 50, 64, 25, 8000}}},
      {"I420 100x50: U before V", CS_I420, 100, 50,
       {{PLANAR_Y, 100, 128, 50, 0}, {PLANAR_U, 50, 64, 25, 6400}, {PLANAR_V, 50, 64, 25, 8000}}},
      {"YV12 64x32: aligned rows get 64 more", CS_YV12, 64, 32,
       {{PLANAR_Y, 64, 128, 32, 0}, {PLANAR_V, 32, 64, 16, 4096}, {PLANAR_U, 32, 64, 16, 5120}}},
      {"I420 256x2: aligned chroma too", CS_I420, 256, 2,
       {{PLANAR_Y, 256, 320, 2, 0}, {PLANAR_U, 128, 192, 1, 640}, {PLANAR_V, 128, 192, 1, 832}}},
      {"YUY2 30x4: two bytes a pixel", CS_YUY2, 30, 4, {{PLANAR_Y, 60, 64, 4, 0}}},
      {"YUY2 64x3: odd height is fine", CS_YUY2, 64, 3, {{PLANAR_Y, 128, 192, 3, 0}}},
      // Sampled planar types: Y, U, V in that order, two bytes a sample above 8 bits.
      {"8-bit 4:2:2 30x3", SampledPlanarType(CS_SAMPLING_422, 8), 30, 3,
       {{PLANAR_Y, 30, 64, 3, 0}, {PLANAR_U, 15, 64, 3, 192}, {PLANAR_V, 15, 64, 3, 384}}},
      {"10-bit 4:2:0 100x50", SampledPlanarType(CS_SAMPLING_420, 10), 100, 50,
       {{PLANAR_Y, 200, 256, 50, 0}, {PLANAR_U, 100, 128, 25, 12800}, {PLANAR_V, 100, 128, 25, 16000}}},
      {"16-bit 4:4:4 32x3: 64-byte rows get 64 more", SampledPlanarType(CS_SAMPLING_444, 16), 32, 3,
       {{PLANAR_Y, 64, 128, 3, 0}, {PLANAR_U, 64, 128, 3, 384}, {PLANAR_V, 64, 128, 3, 768}}},
      {"8-bit 4:1:1 24x2", SampledPlanarType(CS_SAMPLING_411, 8), 24, 2,
       {{PLANAR_Y, 24, 64, 2, 0}, {PLANAR_U, 6, 64, 2, 128}, {PLANAR_V, 6, 64, 2, 256}}},
      {"12-bit mono 7x5: luma alone, odd sizes", SampledPlanarType(CS_SAMPLING_MONO, 12), 7, 5,
       {{PLANAR_Y, 14, 64, 5, 0}}},
  };
  // clang-format on
  return cases;
}

TEST(FrameLayout, PlanesHaveTheExpectedGeometryAndOrder) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.label);
    PVideoFrame frame = AllocateFrame(MakeInfo(c.pixelType, c.width, c.height));
    const uint8_t* base = frame->GetReadPtr(PLANAR_Y);
    // With pitches and plane offsets that are multiples of 64, an aligned luma start puts the
    // start of every row in the table on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % 64, 0u);
    EXPECT_EQ(frame->GetReadPtr(), base);  // no plane means luma or the interleaved rows
    for (const PlaneExpectation& p : c.planes) {
      SCOPED_TRACE(p.plane);
      EXPECT_EQ(frame->GetRowSize(p.plane), p.rowSize);
      EXPECT_EQ(frame->GetPitch(p.plane), p.pitch);
      // Strictly greater, so a row has spare bytes after it even when its size is a multiple of
      // 64; this also catches a table entry that breaks the rule.
      EXPECT_GT(frame->GetPitch(p.plane), frame->GetRowSize(p.plane));
      EXPECT_EQ(frame->GetHeight(p.plane), p.height);
      EXPECT_EQ(frame->GetReadPtr(p.plane) - base, p.offset);
    }
  }
}

// Fills all planes before reading any back, so a plane written later that ran into an earlier one
// would show. Only row bytes are written and compared; the padding up to the pitch is not
// examined.
TEST(FrameLayout, PlanesDoNotOverlap) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.label);
    PVideoFrame frame = AllocateFrame(MakeInfo(c.pixelType, c.width, c.height));
    for (const PlaneExpectation& p : c.planes) {
      for (int y = 0; y < p.height; ++y) {
        uint8_t* row = frame->GetWritePtr(p.plane) + y * p.pitch;
        for (int x = 0; x < p.rowSize; ++x) row[x] = static_cast<uint8_t>(p.plane * 50 + y + x);
      }
    }
    for (const PlaneExpectation& p : c.planes) {
      SCOPED_TRACE(p.plane);
      int wrong = 0;
      for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = frame->GetReadPtr(p.plane) + y * p.pitch;
        // Mismatches are counted and reported once per plane, not once per byte. The cast wraps
        // the expected value at 256 just as the write did.
        for (int x = 0; x < p.rowSize; ++x) wrong += row[x] != static_cast<uint8_t>(p.plane * 50 + y + x);
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The last case has 65536 * 65536 = 2^32 luma samples, beyond what an int offset can hold; in
// 32-bit arithmetic that product would wrap to 0 and look like a tiny frame.
TEST(FrameLayout, RefusesSizesAndFormatsFramesCannotHave) {
  struct Case {
    const char* label;
    int pixelType, width, height;
  };
  // clang-format off
  const Case cases[] = {
      {"zero width", CS_YV12, 0, 16},
      {"zero height", CS_I420, 16, 0},
      {"negative width", CS_YUY2, -4, 4},
      {"odd 4:2:0 width", CS_YV12, 17, 16},
      {"odd 4:2:0 height", CS_I420, 16, 15},
      {"odd YUY2 width", CS_YUY2, 15, 4},
      {"odd 10-bit 4:2:2 width", SampledPlanarType(CS_SAMPLING_422, 10), 15, 4},
      {"odd 16-bit 4:2:0 height", SampledPlanarType(CS_SAMPLING_420, 16), 16, 15},
      {"4:1:1 width not a multiple of 4", SampledPlanarType(CS_SAMPLING_411, 8), 18, 4},
      {"17 bits", SampledPlanarType(CS_SAMPLING_444, 17), 16, 16},
      {"7 bits", SampledPlanarType(CS_SAMPLING_444, 7), 16, 16},
      {"8-bit 4:2:0 is YV12 alone", SampledPlanarType(CS_SAMPLING_420, 8), 16, 16},
      {"no sampling", SampledPlanarType(0, 10), 16, 16},
      {"RGB", CS_BGR24, 16, 16},
      {"unknown", CS_UNKNOWN, 16, 16},
      {"larger than int offsets", CS_YV12, 1 << 16, 1 << 16},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      AllocateFrame(MakeInfo(c.pixelType, c.width, c.height));
      // Not fatal, so the remaining cases still run. An exception of another type is not caught
      // below and fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("frame: "), std::string::npos) << error.what();
    }
  }
}

TEST(FramePool, ReusesAReleasedBufferOfTheSameSizeOnly) {
  std::shared_ptr<FramePool> pool = FramePool::Create();
  const VideoInfo small = MakeInfo(CS_YV12, 100, 50);
  const VideoInfo large = MakeInfo(CS_YV12, 200, 50);

  PVideoFrame first = pool->Allocate(small);
  const uint8_t* firstBuffer = first->GetReadPtr();
  // Drops the only reference, which hands the buffer back to the pool. The saved pointer is from
  // here on only compared, never read through.
  first = PVideoFrame();
  EXPECT_EQ(pool->IdleBufferCount(), 1u);

  // The larger frame needs 256 * 50 luma bytes against 128 * 50, so the idle buffer cannot serve
  // it and the idle count stays at 1.
  PVideoFrame other = pool->Allocate(large);
  EXPECT_NE(other->GetReadPtr(), firstBuffer);
  EXPECT_EQ(pool->IdleBufferCount(), 1u);

  PVideoFrame again = pool->Allocate(small);
  EXPECT_EQ(again->GetReadPtr(), firstBuffer);
  EXPECT_EQ(pool->IdleBufferCount(), 0u);

  // Nothing is idle now and the previous frame is still held, so the pool has to supply a
  // different buffer.
  PVideoFrame alongside = pool->Allocate(small);
  EXPECT_NE(alongside->GetReadPtr(), again->GetReadPtr());
}

TEST(FramePool, OutlivesTheLastOutsideReference) {
  std::shared_ptr<FramePool> pool = FramePool::Create();
  PVideoFrame frame = pool->Allocate(MakeInfo(CS_YUY2, 8, 2));
  pool.reset();
  frame->GetWritePtr()[0] = 7;  // the frame keeps its pool, and so its buffer, alive
  EXPECT_EQ(frame->GetReadPtr()[0], 7);
}

TEST(FramePool, WorkersAllocatingAtOnceGetTheirOwnBuffers) {
  std::shared_ptr<FramePool> pool = FramePool::Create();
  const VideoInfo vi = MakeInfo(CS_YV12, 64, 16);
  constexpr int kWorkers = 4;
  // Each worker writes only its own element, and the totals are read after the joins, so no lock
  // is needed.
  std::vector<int> corrupted(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // The worker number is captured by value because the loop variable changes while the threads
    // run.
    workers.emplace_back([&, w] {
      for (int i = 0; i < 300; ++i) {
        PVideoFrame frame = pool->Allocate(vi);
        uint8_t* y = frame->GetWritePtr(PLANAR_Y);
        for (int x = 0; x < 64; ++x) y[x] = static_cast<uint8_t>(w);
        // Gives the other workers a chance to run between the write and the check; if two frames
        // shared a buffer, another worker's number would turn up in this row.
        std::this_thread::yield();
        for (int x = 0; x < 64; ++x) corrupted[w] += y[x] != w;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(corrupted[w], 0) << "worker " << w;
  // Never more than one frame per worker was alive, so never more buffers than that.
  EXPECT_GE(pool->IdleBufferCount(), 1u);
  // The frames are released at the end of each pass, so by now every buffer is back in the pool
  // and the idle count is the number ever made.
  EXPECT_LE(pool->IdleBufferCount(), static_cast<std::size_t>(kWorkers));
}

TEST(CopyFrame, CopiesEveryRowIntoANewBuffer) {
  // Mono has one plane; 16 bits double the row bytes.
  const VideoInfo formats[] = {MakeInfo(CS_I420, 6, 4),
                               MakeInfo(SampledPlanarType(CS_SAMPLING_444, 16), 5, 3),
                               MakeInfo(SampledPlanarType(CS_SAMPLING_MONO, 10), 7, 2)};
  for (const VideoInfo& vi : formats) {
    SCOPED_TRACE(vi.pixel_type);
    PVideoFrame src = AllocateFrame(vi);
    const int planeCount = ComputeFrameLayout(vi).planeCount;
    for (int i = 0; i < planeCount; ++i) {
      const int plane = kPlaneOrder[i];
      for (int y = 0; y < src->GetHeight(plane); ++y) {
        for (int x = 0; x < src->GetRowSize(plane); ++x) {
          src->GetWritePtr(plane)[y * src->GetPitch(plane) + x] =
              static_cast<uint8_t>(plane * 40 + y * 8 + x);
        }
      }
    }
    PVideoFrame copy = CopyFrame(*src, vi);
    EXPECT_NE(copy->GetReadPtr(), src->GetReadPtr());
    for (int i = 0; i < planeCount; ++i) {
      const int plane = kPlaneOrder[i];
      SCOPED_TRACE(plane);
      // Asked of the copy itself, because the loops below take their bounds from the source.
      EXPECT_GT(copy->GetRowSize(plane), 0);
      for (int y = 0; y < src->GetHeight(plane); ++y) {
        for (int x = 0; x < src->GetRowSize(plane); ++x) {
          // The copy is indexed with its own pitch, so the test does not require both frames to
          // have equal pitches.
          EXPECT_EQ(copy->GetReadPtr(plane)[y * copy->GetPitch(plane) + x],
                    static_cast<uint8_t>(plane * 40 + y * 8 + x));
        }
      }
    }
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(AllocatedFormat(*copy), nullptr);
    EXPECT_EQ(AllocatedFormat(*copy)->pixel_type, vi.pixel_type);
  }
}

// Both formats are near misses. 16x18 differs in height alone, and YUY2 at 8x16 has the same
// 16-byte rows and 16 lines as the YV12 luma, so comparing luma alone would accept it.
TEST(CopyFrame, RefusesAFrameOfAnotherGeometry) {
  PVideoFrame src = AllocateFrame(MakeInfo(CS_YV12, 16, 16));
  EXPECT_THROW(CopyFrame(*src, MakeInfo(CS_YV12, 16, 18)), std::invalid_argument);
  EXPECT_THROW(CopyFrame(*src, MakeInfo(CS_YUY2, 8, 16)), std::invalid_argument);
}

}  // namespace
}  // namespace zelkor
