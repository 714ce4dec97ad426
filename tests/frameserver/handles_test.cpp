// The counted handles and values of the interface, as the frame server relies on them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_support.h"

namespace zelkor {
namespace {

// Hands out clips that add one to `deletions` when destroyed, so a test can tell a clip that is
// still held from one that has gone.
class HandlesTest : public ::testing::Test {
 protected:
  // The pointer comes back with no handle on it. The first PClip or AVSValue built from it brings
  // the count to 1, and the last one to go deletes the clip.
  IClip* NewClip() { return new test_support::CountingClip(&deletions); }
  int deletions = 0;
};

TEST_F(HandlesTest, AValueCopyHoldsTheClipUntilTheLastGoes) {
  IClip* raw = NewClip();
  {
    AVSValue first(raw);
    EXPECT_EQ(raw->RefCount(), 1);
    {
      AVSValue copy(first);
      AVSValue assigned;
      assigned = copy;
      // One reference each for first, copy and assigned.
      EXPECT_EQ(raw->RefCount(), 3);
    }
    EXPECT_EQ(raw->RefCount(), 1);
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

TEST_F(HandlesTest, AssigningOverAClipValueReleasesIt) {
  AVSValue value(NewClip());
  value = AVSValue(3);
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(value.AsInt(), 3);

  AVSValue other(NewClip());
  value = other;
  other = AVSValue(NewClip());  // replaces one clip by another
  // The clip that other gave up is still held by value, so only the clip from the first half of
  // the test has gone.
  EXPECT_EQ(deletions, 1);
  value = value;                             // self-assignment keeps the reference
  EXPECT_EQ(value.AsClip()->RefCount(), 2);  // value and the PClip just made
  EXPECT_EQ(deletions, 1);
  value = AVSValue();
  other = AVSValue();
  // One deletion from before, plus the two clips that value and other held separately.
  EXPECT_EQ(deletions, 3);
}

TEST_F(HandlesTest, ArraysAndReadsDoNotLeakReferences) {
  PClip clip(NewClip());
  {
    const AVSValue elements[] = {AVSValue(clip), AVSValue(1.5)};
    // One for clip and one for elements[0]; the temporary used to build the element has already
    // given its own back.
    EXPECT_EQ(clip->RefCount(), 2);
    AVSValue array(elements, 2);
    AVSValue arrayCopy = array;  // an array does not own its elements
    EXPECT_EQ(clip->RefCount(), 2);
    PClip read = arrayCopy[0].AsClip();
    EXPECT_EQ(clip->RefCount(), 3);
    // Index 2 is one past the two elements, and reading there yields an undefined value.
    EXPECT_FALSE(arrayCopy[2].Defined());
  }
  EXPECT_EQ(clip->RefCount(), 1);
  clip = PClip();
  EXPECT_EQ(deletions, 1);
}

TEST_F(HandlesTest, ClipHandlesCopyMoveAndSelfAssign) {
  PClip a(NewClip());
  PClip b = a;
  PClip c = std::move(b);
  EXPECT_FALSE(b);
  // The move handed b's reference to c without adding one, which leaves a and c.
  EXPECT_EQ(a->RefCount(), 2);
  c = c;
  a = std::move(a);  // NOLINT: self-move must not drop the object
  EXPECT_EQ(c->RefCount(), 2);
  a = PClip(NewClip());
  EXPECT_EQ(deletions, 0);
  c = a;
  // c was the last handle on the first clip, so taking over a's clip deletes it.
  EXPECT_EQ(deletions, 1);
}

TEST_F(HandlesTest, CountsStayRightUnderConcurrentCopies) {
  PClip shared(NewClip());
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        // Each pass takes and drops two references while the other threads do the same. Over
        // 80,000 passes a lost update would leave a wrong final count or delete the clip early.
        PClip copy = shared;
        AVSValue value(copy);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(shared->RefCount(), 1);
  shared = PClip();
  EXPECT_EQ(deletions, 1);
}

}  // namespace
}  // namespace zelkor
