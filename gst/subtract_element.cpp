#include "gst/subtract_element.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/failure.h"
#include "filters/wave/hum_setting.h"
#include "filters/wave/wave_filter.h"
#include "gst/element_base.h"
#include "gst/element_caps.h"

namespace zelkor {
namespace {

struct SubtractSettings {
  std::string waves;  // the --wave items, separated by spaces
  int plane = -1;     // where to look: 0..2, -1 every plane
  FieldsMode fields = FieldsMode::Auto;
  int threads = 0;
  std::string hum = "auto";  // as --hum takes it: auto, off or CYCLES[:RATE]
  bool operator==(const SubtractSettings& o) const {
    return waves == o.waves && plane == o.plane && fields == o.fields && threads == o.threads && hum == o.hum;
  }
};

// The wave filter's declaration for one engine's run of frames.
class SubtractRun : public FilterRun {
 public:
  explicit SubtractRun(WaveFilterOptions options) : filter_(std::move(options)) {}
  const FilterSpec& Spec() const override { return filter_.Spec(); }
  const std::vector<PlaneWave>& Waves() const { return filter_.Waves(); }

 private:
  WaveFilter filter_;
};

// The waves with their items as the user wrote them (the list's items are separated by
// single spaces), or as the list writes them.
std::vector<GivenWave> Given(const std::vector<PlaneWave>& waves, const std::string& text = "") {
  std::vector<std::string> items;
  for (size_t at = 0; !text.empty() && at <= text.size();) {
    const size_t space = std::min(text.find(' ', at), text.size());
    items.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  std::vector<GivenWave> given;
  for (size_t i = 0; i < waves.size(); ++i)
    given.push_back(
        GivenWave{items.size() == waves.size() ? items[i] : FormatWaveList({waves[i]}), waves[i]});
  return given;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

class SubtractCore : public ElementCore {
 public:
  explicit SubtractCore(GstElement* element) : element_(element) {}

  bool SettingsChanged() override { return !(Snapshot() == active_); }
  // A new format is searched again; a flush keeps what was decided.
  void FormatChanged() override { decided_.reset(); }

  void Open() override {
    const SubtractSettings snap = Snapshot();
    // A change of threads alone keeps the decision.
    const bool same =
        snap.waves == active_.waves && snap.plane == active_.plane && snap.fields == active_.fields;
    active_ = snap;
    std::vector<PlaneWave> waves;
    const std::string syntax = ParseWaveList(snap.waves, waves);
    if (!syntax.empty()) throw Failure(FailureKind::kUsage, "waves: " + syntax);
    HumSetting hum;
    const std::string humProblem = ParseHumSetting(snap.hum, hum);
    if (!humProblem.empty()) throw Failure(FailureKind::kUsage, "hum " + snap.hum + ": " + humProblem);
    options_ = WaveFilterOptions{};
    options_.hum = hum;
    options_.plane = snap.plane;
    options_.fields = snap.fields;
    StreamRequest request;
    if (!waves.empty()) {
      options_.waves = Given(waves, snap.waves);
      request.planFrames = 1;  // the first frame, on which the given waves are measured
    } else if (decided_ && same) {
      options_.waves = Given(*decided_);  // decided before a flush or a drain
    }
    // A search reads the frames around each frame (the filter's window), not a sample held
    // first: the window is the engine's, and its latency too.
    // The plan runs once per decision: searching, or measuring the given waves.
    request.plan = !(decided_ && same);
    request.make = [this] { return std::make_unique<SubtractRun>(options_); };
    request.instances = snap.threads;
    request.say = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(linesMutex_);
      lines_.push_back(line);
    };
    request.planned = [this] { Planned(); };
    s.stream.Open(std::move(request));
  }

  // The run's tallies, at the end of the stream.
  void Ended(GstElement* element) override {
    const std::string text = TakeLines();
    if (text.empty()) return;
    GstStructure* st =
        gst_structure_new("zelkor-summary", "text", G_TYPE_STRING, text.c_str(), "waves", G_TYPE_STRING,
                          decided_ ? FormatWaveList(*decided_).c_str() : "", nullptr);
    gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), st));
  }

  SubtractSettings Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }

  std::mutex mutex_;  // guards settings_ and foundText_ against the application's threads
  SubtractSettings settings_;
  std::string foundText_;

 private:
  // The waves the plan decided are those of every later run until the format changes.
  void Planned() {
    const auto* run = static_cast<const SubtractRun*>(s.stream.Filter());
    decided_ = run->Waves();
    options_.waves = Given(*decided_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      foundText_ = FormatWaveList(*decided_);
    }
    const std::string text = TakeLines();
    GstStructure* st = gst_structure_new("zelkor-search", "text", G_TYPE_STRING, text.c_str(), "waves",
                                         G_TYPE_STRING, FormatWaveList(*decided_).c_str(), "count",
                                         G_TYPE_INT, static_cast<int>(decided_->size()), nullptr);
    gst_element_post_message(element_, gst_message_new_element(GST_OBJECT(element_), st));
    // The frames held waited for the search's work too.
    gst_element_post_message(element_, gst_message_new_latency(GST_OBJECT(element_)));
  }

  std::string TakeLines() {
    std::lock_guard<std::mutex> lock(linesMutex_);
    std::string text = Joined(lines_);
    lines_.clear();
    return text;
  }

  GstElement* element_;
  SubtractSettings active_;
  WaveFilterOptions options_;  // of the next run
  std::optional<std::vector<PlaneWave>> decided_;
  std::mutex linesMutex_;
  std::vector<std::string> lines_;  // what the filter said since the last message
};

enum : guint { kWaves = 1, kPlane, kFields, kThreads, kFoundWaves, kHum };

}  // namespace
}  // namespace zelkor

struct _GstZelkorSubtract {
  GstVideoFilter parent;
  zelkor::SubtractCore* core;
};

G_DEFINE_TYPE(GstZelkorSubtract, gst_zelkor_subtract, GST_TYPE_VIDEO_FILTER)

GType gst_zelkor_subtract_plane_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {{-1, "Every plane", "all"},
                                      {0, "Luma (Y)", "y"},
                                      {1, "Cb (U)", "u"},
                                      {2, "Cr (V)", "v"},
                                      {0, nullptr, nullptr}};
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstZelkorSubtractPlane", values));
  return type;
}

GType gst_zelkor_subtract_fields_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {{0, "From the stream's interlace mode", "auto"},
                                      {1, "Fit the even and the odd rows apart", "on"},
                                      {2, "Fit whole frames", "off"},
                                      {0, nullptr, nullptr}};
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstZelkorSubtractFields", values));
  return type;
}

namespace {

using zelkor::SubtractCore;

SubtractCore& CoreOf(gpointer object) { return *GST_ZELKOR_SUBTRACT(object)->core; }
GstBaseTransformClass* Parent() { return GST_BASE_TRANSFORM_CLASS(gst_zelkor_subtract_parent_class); }

void SetPropertyOf(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  SubtractCore& core = CoreOf(object);
  std::lock_guard<std::mutex> lock(core.mutex_);
  switch (id) {
    case zelkor::kWaves: {
      const char* text = g_value_get_string(value);
      core.settings_.waves = text ? text : "";
      break;
    }
    case zelkor::kPlane:
      core.settings_.plane = g_value_get_enum(value);
      break;
    case zelkor::kFields:
      core.settings_.fields = static_cast<zelkor::FieldsMode>(g_value_get_enum(value));
      break;
    case zelkor::kThreads:
      core.settings_.threads = g_value_get_int(value);
      break;
    case zelkor::kHum: {
      const char* text = g_value_get_string(value);
      core.settings_.hum = text ? text : "auto";
      break;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void GetPropertyOf(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  SubtractCore& core = CoreOf(object);
  std::lock_guard<std::mutex> lock(core.mutex_);
  switch (id) {
    case zelkor::kWaves:
      g_value_set_string(value, core.settings_.waves.c_str());
      break;
    case zelkor::kPlane:
      g_value_set_enum(value, core.settings_.plane);
      break;
    case zelkor::kFields:
      g_value_set_enum(value, static_cast<int>(core.settings_.fields));
      break;
    case zelkor::kThreads:
      g_value_set_int(value, core.settings_.threads);
      break;
    case zelkor::kFoundWaves:
      g_value_set_string(value, core.foundText_.c_str());
      break;
    case zelkor::kHum:
      g_value_set_string(value, core.settings_.hum.c_str());
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  zelkor::WithoutExceptions(object, [&] { SetPropertyOf(object, id, value, pspec); });
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  zelkor::WithoutExceptions(object, [&] { GetPropertyOf(object, id, value, pspec); });
}

void Finalize(GObject* object) {
  zelkor::WithoutExceptions(object, [&] { delete GST_ZELKOR_SUBTRACT(object)->core; });
  G_OBJECT_CLASS(gst_zelkor_subtract_parent_class)->finalize(object);
}

}  // namespace

static void gst_zelkor_subtract_class_init(GstZelkorSubtractClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->set_property = SetProperty;
  object->get_property = GetProperty;
  object->finalize = Finalize;
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  const auto controllable =
      static_cast<GParamFlags>(flags | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);
  g_object_class_install_property(
      object, zelkor::kWaves,
      g_param_spec_string("waves", "waves",
                          "The waves to remove, CX:CY[:PLANE] items separated by spaces (as zelkor subtract "
                          "--wave takes them); empty: look for them in the frames around each frame, as zelkor "
                          "subtract does without --wave",
                          "", controllable));
  g_object_class_install_property(object, zelkor::kPlane,
                                  g_param_spec_enum("plane", "plane", "Where to look for waves",
                                                    GST_TYPE_ZELKOR_SUBTRACT_PLANE, -1, controllable));
  g_object_class_install_property(
      object, zelkor::kFields,
      g_param_spec_enum("fields", "fields", "Fit the fields apart (auto: when the stream is interlaced)",
                        GST_TYPE_ZELKOR_SUBTRACT_FIELDS, 0, controllable));
  g_object_class_install_property(
      object, zelkor::kThreads,
      g_param_spec_int("threads", "threads",
                       "Instances removing waves side by side (0: one per core, less one above 4 cores)", 0,
                       1024, 0, flags));
  g_object_class_install_property(
      object, zelkor::kHum,
      g_param_spec_string("hum", "hum",
                          "Rolling hum bars, as zelkor subtract --hum takes them: auto (look for them), off, "
                          "or CYCLES[:RATE] (cycles over the height, rolling in cycles a frame)",
                          "auto", flags));
  g_object_class_install_property(
      object, zelkor::kFoundWaves,
      g_param_spec_string("found-waves", "found-waves", "The waves the search found, in the syntax of waves",
                          "", static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Zelkor wave remover", "Filter/Effect/Video",
      "Removes periodic interference by fitting each wave and subtracting it", "The Zelkor developers");
  GstCaps* caps = zelkor::ElementCaps(
      {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_Y41B, GST_VIDEO_FORMAT_Y42B,
       GST_VIDEO_FORMAT_Y444, GST_VIDEO_FORMAT_GRAY8, GST_VIDEO_FORMAT_I420_10LE, GST_VIDEO_FORMAT_I420_12LE,
       GST_VIDEO_FORMAT_I422_10LE, GST_VIDEO_FORMAT_I422_12LE, GST_VIDEO_FORMAT_Y444_10LE,
       GST_VIDEO_FORMAT_Y444_12LE, GST_VIDEO_FORMAT_Y444_16LE, GST_VIDEO_FORMAT_GRAY16_LE});
  gst_element_class_add_pad_template(element,
                                     gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);

  GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
  zelkor::InstallStreamMethods<zelkor::SubtractCore, CoreOf, Parent>(trans, GST_VIDEO_FILTER_CLASS(klass));
}

static void gst_zelkor_subtract_init(GstZelkorSubtract* self) {
  self->core = new SubtractCore(GST_ELEMENT(self));
  zelkor::WatchRefusedCaps(GST_BASE_TRANSFORM(self), *self->core);
  gst_base_transform_set_qos_enabled(GST_BASE_TRANSFORM(self), FALSE);
}
