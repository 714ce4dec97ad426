// Elements on separate streaming threads of one process: each searching zelkorsubtract and
// each zelkor plans, and frees, its transforms while the others do, and every branch gives
// what it gives alone. Run under the sanitizers, this is where FFTW's planner is caught
// unguarded (a double free inside it under ASan, the planner's tables under TSan).
#include <gst/app/gstappsink.h>

#include <string>
#include <vector>

#include "tests/gst/gst_test_support.h"

namespace zelkor {
namespace {

struct Branch {
  std::string element;
  int width, height;
  const char* pattern;
};

// Sizes that differ, so that each branch plans transforms of its own, beside a zelkor whose
// measuring planner is busy for a while (on a size new to the process each round).
std::vector<Branch> Branches(int round) {
  return {{"zelkorsubtract threads=2", 352, 288, "ball"},
          {"zelkorsubtract threads=1", 330, 250, "smpte"},
          {"zelkorsubtract threads=2 hum=off", 360, 240, "snow"},
          {"zelkorsubtract threads=1", 306, 234, "ball"},
          {"zelkor threads=2 wisdom=false fx=15 fy=10 dx=4 dy=4", 320 + 8 * round, 180, "ball"}};
}

std::string Description(const Branch& b, size_t index) {
  return "videotestsrc num-buffers=24 pattern=" + std::string(b.pattern) + " ! video/x-raw,format=I420,width=" +
         std::to_string(b.width) + ",height=" + std::to_string(b.height) + ",framerate=25/1 ! " + b.element +
         " ! appsink name=sink" + std::to_string(index) + " sync=false wait-on-eos=false ";
}

// The branches in one pipeline, each with a source of its own (so a streaming thread of its
// own); the fingerprints of every frame each sink took, in order.
std::vector<std::vector<uint64_t>> RunBranches(const std::vector<Branch>& branches) {
  std::string description;
  for (size_t k = 0; k < branches.size(); ++k) description += Description(branches[k], k);
  GstElement* pipeline = nullptr;
  std::vector<std::vector<uint64_t>> frames(branches.size());
  const gst_test::PipelineRun run = gst_test::RunPipeline(description, 60 * GST_SECOND, &pipeline);
  EXPECT_TRUE(run.reachedEos) << description;
  EXPECT_TRUE(run.errors.empty()) << (run.errors.empty() ? "" : run.errors[0].second);
  if (!pipeline) return frames;
  for (size_t k = 0; k < branches.size(); ++k) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), ("sink" + std::to_string(k)).c_str());
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
      GstVideoInfo info;
      EXPECT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(sample)));
      for (uint64_t h : gst_test::Fingerprints(gst_test::BytesOf(gst_sample_get_buffer(sample), info), false))
        frames[k].push_back(h);
      gst_sample_unref(sample);
    }
    gst_object_unref(sink);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return frames;
}

TEST(ConcurrentElements, SearchingElementsOnTheirOwnStreamingThreadsGiveWhatEachGivesAlone) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<Branch> branches = Branches(round);
    const std::vector<std::vector<uint64_t>> together = RunBranches(branches);
    for (size_t k = 0; k < branches.size(); ++k) {
      SCOPED_TRACE(branches[k].element);
      const std::vector<uint64_t> alone = RunBranches({branches[k]})[0];
      EXPECT_EQ(alone.size(), 24u * 3);
      EXPECT_EQ(together[k], alone);
    }
  }
}

}  // namespace
}  // namespace zelkor
