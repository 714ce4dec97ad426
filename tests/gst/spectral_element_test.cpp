// The element zelkor against the plug-in's own recorded output, its properties, and its
// refusal of settings with the filter's own message.
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>

#include <cctype>
#include <string>
#include <vector>

#include "filters/spectral/settings.h"
#include "tests/gst/gst_test_support.h"
#include "tests/plugin/whole_output_cases.h"

namespace zelkor {
namespace {

using gst_test::Harness;
using gst_test::Properties;

std::string Lower(std::string text) {
  // std::tolower is defined only for EOF and values an unsigned char can hold, so a char that may
  // be negative goes through unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Harness sets these in list order, so a value in named, or one a caller appends, replaces an
// earlier entry of the same name. measure=false keeps the measuring planner out, whose choice of
// plan can change from run to run, while the outputs here are compared byte for byte.
Properties PropertiesOf(const std::vector<NamedText>& named, int threads) {
  Properties p{{"measure", "false"}, {"threads", std::to_string(threads)}};
  for (const auto& [name, value] : named) p.emplace_back(Lower(name), value);
  return p;
}

// I420 at one thread and YV12 at eight: both 4:2:0 layouts, inline and side by side.
TEST(SpectralElement, GivesThePluginsRecordedOutputAtOneAndEightThreads) {
  for (const whole_output::Case& c : whole_output::Cases()) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      // YV12 stores V before U, but BufferOf and BytesOf go by component and not by position in
      // memory, so the same pictures and the same expected hashes serve both layouts. A YUY2 case
      // keeps its format at both thread counts.
      const GstVideoFormat format = c.yuy2         ? GST_VIDEO_FORMAT_YUY2
                                    : threads == 1 ? GST_VIDEO_FORMAT_I420
                                                   : GST_VIDEO_FORMAT_YV12;
      const GstVideoInfo info = gst_test::InfoOf(format, c.width, c.height);
      std::vector<FrameBytes> frames;
      for (int f = 0; f < c.frames; ++f)
        frames.push_back(whole_output::Picture(c.yuy2, c.width, c.height, f));
      const std::vector<FrameBytes> out =
          gst_test::RunFrames("zelkor", PropertiesOf(c.named, threads), info, frames);
      // One flat list in frame order: one hash a frame for YUY2, else three (Y, U, V), so two
      // 4:2:0 frames give six entries. A lost or extra frame therefore fails the comparison by
      // length alone.
      std::vector<uint64_t> got;
      for (const FrameBytes& f : out)
        for (uint64_t h : gst_test::Fingerprints(f, c.yuy2)) got.push_back(h);
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(SpectralElement, HasEverySettingAsALowerCasePropertyOfItsTypeWithTheFiltersDefault) {
  gst_test::InitGst();
  GstElement* element = gst_element_factory_make("zelkor", nullptr);
  ASSERT_NE(element, nullptr);
  GObjectClass* klass = G_OBJECT_GET_CLASS(element);
  const FilterSettings d = DefaultSettings();
  // A float or an int fits a double exactly, so one column serves the three types and EXPECT_EQ
  // can compare without a tolerance.
  struct Expect {
    const char* name;
    GType type;
    double value;
  };
  const Expect table[] = {{"fx", G_TYPE_FLOAT, d.peaks[0].fx},
                          {"fy", G_TYPE_FLOAT, d.peaks[0].fy},
                          {"dx", G_TYPE_FLOAT, d.peaks[0].dx},
                          {"dy", G_TYPE_FLOAT, d.peaks[0].dy},
                          {"sharp", G_TYPE_FLOAT, d.peaks[0].sharp},
                          {"fx4", G_TYPE_FLOAT, d.peaks[3].fx},
                          {"sharp4", G_TYPE_FLOAT, d.peaks[3].sharp},
                          {"cutx", G_TYPE_FLOAT, d.cutx},
                          {"cuty", G_TYPE_FLOAT, d.cuty},
                          {"plane", G_TYPE_INT, 0},
                          {"show", G_TYPE_INT, 0},
                          {"info", G_TYPE_BOOLEAN, 0},
                          {"measure", G_TYPE_BOOLEAN, 1}};
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    GParamSpec* spec = g_object_class_find_property(klass, e.name);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->value_type, e.type);
    // Without this flag no control binding can drive the property, which
    // AControlSourceSwitchesTheSettingAtItsFrame needs for cutx.
    EXPECT_TRUE(spec->flags & GST_PARAM_CONTROLLABLE);
    // The GValue must carry the property's type before it is read into, and is unset at the end of
    // each round so that the next can start from a fresh one.
    GValue v = G_VALUE_INIT;
    g_value_init(&v, e.type);
    g_object_get_property(G_OBJECT(element), e.name, &v);
    const double got = e.type == G_TYPE_FLOAT ? g_value_get_float(&v)
                       : e.type == G_TYPE_INT ? g_value_get_int(&v)
                                              : g_value_get_boolean(&v);
    EXPECT_EQ(got, e.value);
    g_value_unset(&v);
  }
  // Only the count is wanted. The returned array belongs to the caller and is freed at once; the
  // specs it points to stay with the class.
  guint count = 0;
  g_free(g_object_class_list_properties(klass, &count));
  // name, parent and qos from the base classes, 26 settings, threads and wisdom.
  EXPECT_EQ(count, 3u + 26u + 2u);
  // Property lookup is case-sensitive, so the capitalised spelling must find nothing.
  EXPECT_EQ(g_object_class_find_property(klass, "Plane"), nullptr);
  // Nothing but the filter judges a value: a value out of any sensible range is kept.
  g_object_set(element, "plane", 5, "fx", -1e30f, nullptr);
  int plane = 0;
  float fx = 0;
  g_object_get(element, "plane", &plane, "fx", &fx, nullptr);
  // GObject clamps a value to the range in the property's spec, so reading back exactly what was
  // set shows that the spec's range is wide enough to let both through.
  EXPECT_EQ(plane, 5);
  EXPECT_EQ(fx, -1e30f);
  gst_object_unref(element);
}

// The expected text comes from the filter's own check, for the 64x48 4:2:0 picture that the
// pipeline below negotiates, so a reworded message needs no change here.
std::string Refusal(FilterSettings s) { return ValidateSettings(s, 64, 48, kPixelYV12).message; }

TEST(SpectralElement, ABadSettingFailsThePipelineWithOneErrorCarryingTheFiltersMessage) {
  FilterSettings fx = DefaultSettings(), plane = DefaultSettings(), cut = DefaultSettings();
  fx.peaks[0].fx = 500;
  plane.plane = 5;
  cut.cutx = -3;
  const struct {
    const char* setting;
    std::string message;
  } cases[] = {{"fx=500", Refusal(fx)}, {"plane=5", Refusal(plane)}, {"cutx=-3", Refusal(cut)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // An empty message would mean that the filter accepts the setting, and the case would then
    // have no refusal to look for.
    ASSERT_FALSE(c.message.empty());
    const gst_test::PipelineRun run = gst_test::RunPipeline(
        std::string(
            "videotestsrc num-buffers=5 ! video/x-raw,format=I420,width=64,height=48 ! zelkor name=z ") +
        c.setting + " ! fakesink");
    EXPECT_FALSE(run.reachedEos);
    // The source can post an error of its own when the stream stops, so only those from the
    // element named z are counted. RunPipeline goes on collecting after the first error, so a
    // second one from z would show here.
    int ours = 0;
    for (const auto& [element, text] : run.errors)
      if (element == "z") {
        ++ours;
        EXPECT_EQ(text, c.message);
      }
    EXPECT_EQ(ours, 1);
  }
}

// Frames of the luma-peak case, more of them.
std::vector<FrameBytes> Frames(int n) {
  std::vector<FrameBytes> frames;
  // Picture f must not depend on n: Part filters a run of its own length and its frames are
  // compared with those of a longer run.
  for (int f = 0; f < n; ++f) frames.push_back(whole_output::Picture(false, 64, 48, f));
  return frames;
}

// A cut along rows is ready; cutx turns it on.
Properties Peak(int threads) {
  Properties p = PropertiesOf(whole_output::LumaPeak(64, 48), threads);
  p.emplace_back("cuty", "60");
  return p;
}

// Frames [from, to) of a run with the given properties throughout.
std::vector<FrameBytes> Part(Properties p, int from, int to) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  // The run starts at frame 0 even when from is later, and the frames before it are cut off
  // afterwards: Part(cut, 4, 8) filters eight frames and returns the last four.
  std::vector<FrameBytes> all = gst_test::RunFrames("zelkor", p, info, Frames(to));
  return std::vector<FrameBytes>(all.begin() + from, all.end());
}

bool Same(const std::vector<FrameBytes>& a, const std::vector<FrameBytes>& b) {
  // The sizes go first: a missing frame makes the runs differ, and the loop can then index b by
  // a's length.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].y != b[i].y || a[i].u != b[i].u || a[i].v != b[i].v) return false;
  return true;
}

TEST(SpectralElement, APropertySetBetweenFramesTakesEffectFromTheNextFrame) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  const std::vector<FrameBytes> frames = Frames(8);
  Harness h("zelkor", Peak(4));
  h.Caps(info);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(h.Push(frames[i], i), GST_FLOW_OK);
  // With four threads some of frames 0 to 3 may still be inside the element at this point. They
  // must come out with the old setting all the same, so a setting has to stay with the frame it
  // was pushed under.
  h.Set("cutx", "40");
  for (int i = 4; i < 8; ++i) ASSERT_EQ(h.Push(frames[i], i), GST_FLOW_OK);
  ASSERT_TRUE(h.Eos());
  const std::vector<FrameBytes> out = h.PullBytes(info);
  ASSERT_EQ(out.size(), 8u);
  // The references run on one thread and the tested element on four, so the comparison also
  // demands that the thread count leaves the picture alone.
  Properties cut = Peak(1);
  cut.emplace_back("cutx", "40");
  const std::vector<FrameBytes> before = Part(Peak(1), 0, 4), after = Part(cut, 4, 8);
  EXPECT_TRUE(Same({out.begin(), out.begin() + 4}, before));
  EXPECT_TRUE(Same({out.begin() + 4, out.end()}, after));
  EXPECT_FALSE(Same(before, Part(cut, 0, 4)));  // the change is visible at all
}

TEST(SpectralElement, AControlSourceSwitchesTheSettingAtItsFrame) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  const std::vector<FrameBytes> frames = Frames(8);
  Harness h("zelkor", Peak(4));
  GstControlSource* source = gst_interpolation_control_source_new();
  // This mode holds each point's value until the next point instead of ramping between them: cutx
  // stays 0 for frames 0 to 4 and is 40 from frame 5, at 200 ms.
  g_object_set(source, "mode", GST_INTERPOLATION_MODE_NONE, nullptr);
  auto* timed = GST_TIMED_VALUE_CONTROL_SOURCE(source);
  gst_timed_value_control_source_set(timed, 0, 0.0);
  gst_timed_value_control_source_set(timed, gst_test::FrameTime(5), 40.0);
  // The absolute binding hands 40.0 over as it is; the plain direct binding would take values from
  // 0 to 1 and scale them to the property's range.
  gst_object_add_control_binding(GST_OBJECT(h.Element()), gst_direct_control_binding_new_absolute(
                                                              GST_OBJECT(h.Element()), "cutx", source));
  h.Caps(info);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(h.Push(frames[i], i), GST_FLOW_OK);
  ASSERT_TRUE(h.Eos());
  const std::vector<FrameBytes> out = h.PullBytes(info);
  // This drops the test's own reference; the binding holds another for as long as the element
  // keeps it.
  gst_object_unref(source);
  ASSERT_EQ(out.size(), 8u);
  Properties cut = Peak(1);
  cut.emplace_back("cutx", "40");
  // Peak leaves cutx at its default, so a controlled value of 0 must give the same picture as that
  // default.
  EXPECT_TRUE(Same({out.begin(), out.begin() + 5}, Part(Peak(1), 0, 5)));
  EXPECT_TRUE(Same({out.begin() + 5, out.end()}, Part(cut, 5, 8)));
}

}  // namespace
}  // namespace zelkor
