// The whole output of the loaded plug-in, pinned: for a table of formats, planes, modes
// and settings, every output plane of every frame is compared with the fingerprint that
// the filter gave when the table was recorded. Any change of a single output byte shows
// here, whichever path produced it. measure=false keeps the planner deterministic.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "tests/plugin/whole_output_cases.h"
#include "tests/support/fnv1a.h"

namespace zelkor {
namespace {

using whole_output::Case;
using whole_output::Cases;
using whole_output::Picture;
using whole_output::With;

using WholeOutput = test_support::LoadedPlugin;

TEST_F(WholeOutput, EveryPlaneMatchesItsRecordedFingerprint) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<FrameBytes> frames;
    for (int f = 0; f < c.frames; ++f) frames.push_back(Picture(c.yuy2, c.width, c.height, f));
    const PClip source =
        MakeMemoryClip(test_support::MakeInfo(c.yuy2 ? CS_YUY2 : CS_YV12, c.width, c.height), frames);
    const PClip filter = Zelkor(source, With(c.named, {{"MEASURE", "false"}}));
    std::vector<uint64_t> got;
    for (int f = 0; f < c.frames; ++f) {
      const FrameBytes out = Frame(filter, f);
      got.push_back(test_support::Fnv1a64(out.y));
      if (!c.yuy2) {
        got.push_back(test_support::Fnv1a64(out.u));
        got.push_back(test_support::Fnv1a64(out.v));
      }
    }
    std::string listing;
    for (uint64_t h : got) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull, ", h);
      listing += text;
    }
    EXPECT_EQ(got, c.expected) << "fingerprints now: {" << listing << "}";
  }
}

}  // namespace
}  // namespace zelkor
