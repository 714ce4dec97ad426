/*
 * Drives the script environment through its public calls: formatted errors, copying of shared
 * frames, frame allocation, and registering and invoking functions. Expected script errors are run
 * as lambdas through ScriptErrorOf, so that the tests can check the message text. For invocation,
 * the fixture registers callbacks and passes a SeenCall as user data to one of them, which fills
 * it during the call for the test to read afterwards.
 */
#include "frameserver/environment.h"

#include <gtest/gtest.h>

#include <new>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/frame.h"
#include "frameserver/memory_clip.h"
#include "test_support.h"

namespace zelkor {
namespace {

using test_support::MakeInfo;
using test_support::ScriptErrorOf;

TEST(ThrowError, FormatsPrintfStyleWithoutTruncation) {
  ScriptEnvironment env;
  const std::string longText(5000, 'x');
  struct Case {
    const char* label;
    std::function<void()> call;
    std::string expected;
  };
  // The first row has no arguments, yet %% must still shrink to one %: the message is a format
  // even then.
  const Case cases[] = {
      {"percent escape", [&] { env.ThrowError("Zelkor: fx must be at most 100%%"); },
       "Zelkor: fx must be at most 100%"},
      {"arguments", [&] { env.ThrowError("%s got %d and %.2f", "f", -3, 2.5); }, "f got -3 and 2.50"},
      {"long message", [&] { env.ThrowError("<%s>", longText.c_str()); }, "<" + longText + ">"},
      {"empty message", [&] { env.ThrowError("%s", ""); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ScriptErrorOf(c.call), c.expected);
  }
}

class MakeWritableTest : public ::testing::Test {
 protected:
  const VideoInfo vi = MakeInfo(CS_YV12, 4, 2);
  // 4:2:0 at 4x2 needs 8 luma bytes and 2x1 = 2 bytes for each chroma plane.
  const FrameBytes bytes{{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10}, {11, 12}};
  ScriptEnvironment env;
};

TEST_F(MakeWritableTest, CopiesAFrameHeldTwice) {
  PVideoFrame kept = FrameFromBytes(vi, bytes);
  PVideoFrame mine = kept;
  EXPECT_EQ(mine->GetWritePtr(), nullptr);  // shared frames refuse writing

  EXPECT_TRUE(env.MakeWritable(&mine));
  ASSERT_NE(mine.get(), kept.get());
  ASSERT_NE(mine->GetWritePtr(), nullptr);
  EXPECT_EQ(BytesFromFrame(*mine, vi).y, bytes.y);
  EXPECT_EQ(BytesFromFrame(*mine, vi).u, bytes.u);
  EXPECT_EQ(BytesFromFrame(*mine, vi).v, bytes.v);

  mine->GetWritePtr(PLANAR_Y)[0] = 200;
  mine->GetWritePtr(PLANAR_V)[1] = 201;
  EXPECT_EQ(BytesFromFrame(*kept, vi).y, bytes.y);
  EXPECT_EQ(BytesFromFrame(*kept, vi).v, bytes.v);
  // MakeWritable must also have dropped mine's reference to the original, leaving only kept's.
  EXPECT_EQ(kept->RefCount(), 1);
}

TEST_F(MakeWritableTest, LeavesAFrameHeldOnce) {
  PVideoFrame mine = FrameFromBytes(vi, bytes);
  const VideoFrame* before = mine.get();
  EXPECT_FALSE(env.MakeWritable(&mine));
  EXPECT_EQ(mine.get(), before);
  EXPECT_NE(mine->GetWritePtr(), nullptr);
}

class ForeignFrame : public VideoFrame {};

TEST_F(MakeWritableTest, RefusesWhatItCannotCopy) {
  PVideoFrame empty;
  EXPECT_NE(ScriptErrorOf([&] { env.MakeWritable(&empty); }).find("no frame"), std::string::npos);
  PVideoFrame foreign(new ForeignFrame);
  // The second reference makes the frame shared, so a copy is needed and the refusal is reached; a
  // frame held once needs none.
  PVideoFrame second = foreign;
  EXPECT_NE(ScriptErrorOf([&] { env.MakeWritable(&foreign); }).find("not allocated"), std::string::npos);
}

TEST(NewVideoFrame, ReportsABadFormatAsScriptError) {
  ScriptEnvironment env;
  // YUY2 packs two bytes per pixel, so 8 pixels give 16; 4:2:0 below cannot halve a width of 7.
  EXPECT_EQ(env.NewVideoFrame(MakeInfo(CS_YUY2, 8, 2))->GetRowSize(), 16);
  EXPECT_NE(ScriptErrorOf([&] { env.NewVideoFrame(MakeInfo(CS_YV12, 7, 2)); }).find("NewVideoFrame: "),
            std::string::npos);
}

// What a registered function saw of its argument array, read as a plug-in reads it.
struct SeenCall {
  int size = -1;
  std::string types;
  double f = 0.0;
  std::string label;
  int clipRefsDuringCall = 0;
};

AVSValue RecordCall(AVSValue args, void* userData, IScriptEnvironment*) {
  auto* seen = static_cast<SeenCall*>(userData);
  seen->size = args.ArraySize();
  seen->types.clear();
  // One type letter per argument, so a parameter left out shows up as v.
  for (int i = 0; i < seen->size; ++i) seen->types += args[i].Type();
  seen->f = args[1].AsFloat(-1.0);
  seen->label = args[3].AsString("");
  const PClip clip = args[0].AsClip();
  seen->clipRefsDuringCall = clip ? clip->RefCount() : -1;
  return args[0];
}

AVSValue ThrowOther(AVSValue, void*, IScriptEnvironment*) { throw std::runtime_error("boom"); }
AVSValue ThrowNoMemory(AVSValue, void*, IScriptEnvironment*) { throw std::bad_alloc(); }

class InvokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One unnamed clip and four named optional parameters make the five values RecordCall sees.
    // The names here are upper case and the tests also pass lower case, so matching must ignore
    // case.
    env.AddFunction("Record", "c[F]f[N]i[LABEL]s[B]b", RecordCall, &seen);
    env.AddFunction("Other", "c", ThrowOther, nullptr);
    env.AddFunction("NoMemory", "c", ThrowNoMemory, nullptr);
  }
  ScriptEnvironment env;
  SeenCall seen;
  int deletions = 0;
  // Declared after deletions, so it is destroyed first and the clip's destructor still has a live
  // counter to raise.
  PClip clip{new test_support::CountingClip(&deletions)};
};

TEST_F(InvokeTest, CallsWithOneValuePerParameterInSignatureOrder) {
  // Given as label then f, delivered as clip, F, N, LABEL, B. The text 20 arrives as type i
  // although F is a float parameter, and AsFloat reads it as 20.0; N and B arrive undefined.
  AVSValue result = env.Invoke("RECORD", {clip}, {{"label", "hello"}, {"f", "20"}});
  EXPECT_EQ(seen.size, 5);
  EXPECT_EQ(seen.types, "civsv");
  EXPECT_EQ(seen.f, 20.0);
  EXPECT_EQ(seen.label, "hello");
  EXPECT_EQ(result.AsClip().get(), clip.get());
}

TEST_F(InvokeTest, TypedValuesGoTheSameWay) {
  env.InvokeValues("Record", {clip}, {{"B", AVSValue(true)}, {"F", AVSValue(2.5)}});
  EXPECT_EQ(seen.types, "cfvvb");
  EXPECT_EQ(seen.f, 2.5);
}

TEST_F(InvokeTest, HoldsTheClipForTheCallAndReleasesItAfter) {
  const int before = clip->RefCount();
  {
    // The result holds a reference of its own, so it must go out of scope before the count is
    // compared.
    AVSValue result = env.Invoke("Record", {clip});
    EXPECT_GT(seen.clipRefsDuringCall, before);
  }
  EXPECT_EQ(clip->RefCount(), before);
  EXPECT_EQ(deletions, 0);
}

TEST_F(InvokeTest, FailuresArriveAsScriptErrors) {
  // The names come sorted, not in the order SetUp registered them.
  EXPECT_EQ(ScriptErrorOf([&] { env.Invoke("Missing", {clip}); }),
            "no function named \"Missing\"; registered functions: NoMemory, Other, Record");
  EXPECT_EQ(ScriptErrorOf([&] {
              env.Invoke("Record", {clip}, {{"N", "two"}});
            }),
            "Record: argument N expects an int, got \"two\"");
  EXPECT_EQ(ScriptErrorOf([&] { env.Invoke("Other", {clip}); }), "Other: boom");
  // Running out of memory is no script error: it reaches the caller as it was thrown.
  EXPECT_THROW(env.Invoke("NoMemory", {clip}), std::bad_alloc);
}

TEST(AddFunction, RefusesABadSignatureAndRegistersNothing) {
  ScriptEnvironment env;
  // The bracket is never closed; a failed registration must not leave the name findable.
  const std::string message = ScriptErrorOf([&] { env.AddFunction("Broken", "c[X", RecordCall, nullptr); });
  EXPECT_NE(message.find("Broken: bad signature"), std::string::npos) << message;
  EXPECT_EQ(env.Functions().Find("Broken"), nullptr);
  EXPECT_FALSE(ScriptErrorOf([&] { env.AddFunction(nullptr, "c", RecordCall, nullptr); }).empty());
  EXPECT_FALSE(ScriptErrorOf([&] { env.AddFunction("NoCallback", "c", nullptr, nullptr); }).empty());
}

}  // namespace
}  // namespace zelkor
