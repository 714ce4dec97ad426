// How many instances run and how many frames they keep in flight.
#include <gtest/gtest.h>

#include "engine/instance_policy.h"
#include "engine/memory_budget.h"

namespace zelkor {
namespace {

// Checks PlanInstances, which turns a filter's needs and the available memory into an instance
// count, a frame capacity and a note, together with its helpers HeldAround and InstancesThatFit.
// Memory limits are built from the same terms the planner charges, so a case sits exactly on the
// boundary where one more instance would not fit.
constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(InstancePolicyTest, InstancesAreHeldToTheFilterAndToTheMemory) {
  struct Case {
    const char* name;
    InstanceNeeds needs;
    // Physical room, then address space; an empty value means unknown and sets no limit.
    MemoryRoom room;
    int instances;
    // Instances plus up to four spare frames: 8 gives 12, but with 200 MiB frames 2 gives only 3.
    int capacity;
    // A note is expected only when memory lowers the count; the serial filter drops from 8 to 1
    // without one.
    bool noted;
  };
  const uint64_t stack = ThreadStackBytes();
  const uint64_t frame = 3 * kMiB;
  const Case cases[] = {
      {"as asked, memory unknown", {8, 0, 40 * kMiB, frame, {}}, {}, 8, 12, false},
      {"a serial filter", {8, 1, 40 * kMiB, frame, {}}, {uint64_t{64} << 30, {}}, 1, 5, false},
      {"four fit",
       {8, 0, 40 * kMiB, frame, {}},
       {4 * (40 * kMiB + 2 * frame + stack) + 4 * frame, {}},
       4,
       8,
       true},
      {"three fit the address space, with their arenas",
       {8, 0, 40 * kMiB, frame, {}},
       {uint64_t{64} << 30, 3 * (40 * kMiB + 2 * frame + stack + kThreadArenaBytes) + 4 * frame},
       3,
       7,
       true},
      {"a window counts once",
       {8, 0, 40 * kMiB, frame, {3, 3}},
       {4 * (40 * kMiB + 2 * frame + stack) + 10 * frame, {}},
       4,
       8,
       true},
      {"never none", {8, 0, 40 * kMiB, frame, {}}, {1 * kMiB, {}}, 1, 5, true},
      {"huge frames keep fewer in flight", {2, 0, 0, 200 * kMiB, {}}, {}, 2, 3, false},
      {"frames over the bound keep one", {2, 0, 0, 600 * kMiB, {}}, {}, 2, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InstancePlan plan = PlanInstances(c.needs, c.room);
    EXPECT_EQ(plan.instances, c.instances);
    EXPECT_EQ(plan.capacity, c.capacity);
    EXPECT_EQ(!plan.note.empty(), c.noted) << plan.note;
  }
}

// A filter that observes far around each frame and reads only a few raw: the frames before it
// that it only observes are not held, their summaries are; the look-ahead is held raw.
TEST(InstancePolicyTest, FramesOnlyObservedCountAsTheirSummaries) {
  FilterSpec spec;
  spec.window = {2, 2};
  spec.observed = {11, 11};
  EXPECT_EQ(HeldAround(spec), (FrameWindow{2, 11}));
  const uint64_t frame = 12 * kMiB, summaries = 100 * kMiB;
  const uint64_t each = 40 * kMiB + 2 * frame + ThreadStackBytes();
  // Exactly enough for four: the 4 spare frames, the 2 before and 11 after, and the summaries are
  // shared, so they are charged once and not per instance.
  const uint64_t fourFit = 4 * each + (4 + 2 + 11) * frame + summaries;
  // One byte less must cost a whole instance.
  for (const auto& [room, instances] : {std::pair<uint64_t, int>{fourFit, 4}, {fourFit - 1, 3}}) {
    SCOPED_TRACE(room);
    const InstanceNeeds needs{8, 0, 40 * kMiB, frame, HeldAround(spec), summaries};
    EXPECT_EQ(PlanInstances(needs, {room, {}}).instances, instances);
  }
}

TEST(InstancePolicyTest, TheNoteSaysWhatEachNeedsAndWhatIsAvailable) {
  InstanceNeeds needs{256, 0, 500 * kMiB, 24 * kMiB, {}, 0};
  needs.width = 4096;
  needs.height = 6144;
  const InstancePlan plan = PlanInstances(needs, {uint64_t{23} << 30, {}});
  EXPECT_LT(plan.instances, 256);
  // A result of 0 from rfind with position 0 means the note starts with this text. It stops at the
  // decimal point because the stack size adds to the 548 MiB of buffers and frames.
  EXPECT_EQ(
      plan.note.rfind(
          "running " + std::to_string(plan.instances) + " filter instances, not 256: each needs about 0.", 0),
      0u)
      << plan.note;
  EXPECT_NE(plan.note.find(" for 4096x6144 frames, and 23.0 GiB are available"), std::string::npos)
      << plan.note;
}

TEST(InstancePolicyTest, InstancesThatFitKeepTheirBounds) {
  EXPECT_EQ(InstancesThatFit(8, 100, 0, 450), 4);
  // The shared 300 comes off first, leaving 150 for instances of 100 each.
  EXPECT_EQ(InstancesThatFit(8, 100, 300, 450), 1);
  EXPECT_EQ(InstancesThatFit(3, 100, 0, 1000), 3);
  // Even a request for zero yields one instance.
  EXPECT_EQ(InstancesThatFit(0, 100, 0, 1000), 1);
}

}  // namespace
}  // namespace zelkor
