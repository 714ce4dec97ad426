#include "gst/subtract_element.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "frameserver/pixel_format.h"
#include "gst/element_base.h"
#include "gst/element_threads.h"
#include "gst/subtract_search.h"

namespace zelkor {
namespace {

enum class Fields { kAuto = 0, kOn = 1, kOff = 2 };

struct SubtractSettings {
  std::string waves;  // the --wave items, separated by spaces
  int plane = -1;     // where to look: 0..2, -1 every plane
  Fields fields = Fields::kAuto;
  int threads = 0;
  bool operator==(const SubtractSettings& o) const {
    return waves == o.waves && plane == o.plane && fields == o.fields && threads == o.threads;
  }
};

bool FieldsFor(Fields mode, const GstVideoInfo& info) {
  if (mode != Fields::kAuto) return mode == Fields::kOn;
  const GstVideoInterlaceMode m = GST_VIDEO_INFO_INTERLACE_MODE(&info);
  return m == GST_VIDEO_INTERLACE_MODE_INTERLEAVED || m == GST_VIDEO_INTERLACE_MODE_MIXED;
}

std::string Cycles(const WaveFrequency& f) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f:%.2f", f.cyclesX, f.cyclesY);
  return text;
}

class SubtractCore : public ElementCore {
 public:
  explicit SubtractCore(GstElement* element) : element_(element) { RegisterWaveSubtract(&env_); }

  bool SettingsChanged() override { return !(Snapshot() == active_); }
  // A new format is searched again; a flush keeps what was decided.
  void FormatChanged() override { decided_.reset(); }

  void Open() override {
    const SubtractSettings snap = Snapshot();
    active_ = snap;
    const VideoInfo& vi = s.stream.Clip();
    const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
    if (!format) throw std::runtime_error("zelkor: subtract cannot take this format");
    const bool fields = FieldsFor(snap.fields, s.stream.Info());
    std::vector<PlaneWave> given;
    const std::string syntax = ParseWaveList(snap.waves, given);
    if (!syntax.empty()) throw std::runtime_error("zelkor: waves: " + syntax);
    if (snap.plane >= format->PlaneCount())
      throw std::runtime_error(std::string("zelkor: plane ") + WavePlaneName(snap.plane) + ": the " +
                               format->Name() + " input has no such plane");
    for (const PlaneWave& w : given) {
      const std::string problem = WaveProblem(w, *format, vi.width, vi.height, fields);
      if (!problem.empty())
        throw std::runtime_error(std::string("zelkor: wave ") + WavePlaneName(w.plane) + " " +
                                 Cycles(w.frequency) + ": " + problem);
    }
    if (!given.empty()) return OpenWith(given, fields, snap.threads);
    if (decided_ && decidedFields_ == fields && decidedPlane_ == snap.plane)
      return OpenWith(*decided_, fields, snap.threads);
    const int instances = InstancesFor(snap.threads);
    s.stream.HoldFirst(SearchFramesFor(vi), instances > 1 ? instances + 2 : 0,
                       [this, snap, fields](const std::vector<PVideoFrame>& frames) {
                         std::vector<FoundWave> found;
                         {
                           std::lock_guard<std::mutex> planner(PlannerMutex());  // the finders plan FFTs
                           found = FindWaves(frames, s.stream.Clip(), snap.plane, fields);
                         }
                         std::vector<PlaneWave> waves;
                         for (const FoundWave& f : found) waves.push_back(f.wave);
                         decided_ = waves;
                         decidedFields_ = fields;
                         decidedPlane_ = snap.plane;
                         {
                           std::lock_guard<std::mutex> lock(mutex_);
                           foundText_ = FormatWaveList(waves);
                         }
                         PostSearch(found, static_cast<int>(frames.size()), fields);
                         OpenWith(waves, fields, snap.threads);
                       });
  }

  void Ended(GstElement* element) override { PostSummary(element); }

  SubtractSettings Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }

  std::mutex mutex_;  // guards settings_ and foundText_ against the application's threads
  SubtractSettings settings_;
  std::string foundText_;

 private:
  void OpenWith(const std::vector<PlaneWave>& waves, bool fields, int threads) {
    waves_ = waves;
    const std::string list = FormatWaveList(waves);
    s.stream.Open([&](const VideoInfo& vi, FrameRunner::Sink sink) {
      const int count = InstancesFor(threads);
      std::vector<RunnerInstance> instances;
      for (int i = 0; i < count; ++i) {
        FeedSlot* feed = nullptr;
        const PClip source = MakeFeedSlot(vi, feed);
        const AVSValue made =
            env_.InvokeValues(kSubtractFunction, {AVSValue(source)},
                              {{"waves", AVSValue(list.c_str())}, {"fields", AVSValue(fields)}});
        instances.push_back(RunnerInstance{feed, made.AsClip()});
      }
      return std::make_unique<FrameRunner>(std::move(instances), &env_, std::move(sink), count + 2);
    });
  }

  // The command's plan lines, as an element message.
  void PostSearch(const std::vector<FoundWave>& found, int frames, bool fields) {
    std::string text;
    if (found.empty()) {
      text =
          "no interference found in " + std::to_string(frames) + " frames searched; the output is the input";
    } else {
      text = "removing " + std::to_string(found.size()) + (found.size() == 1 ? " wave" : " waves") +
             " found in " + std::to_string(frames) + " frames" + (fields ? " (fields fitted apart)" : "") +
             ":";
      for (const FoundWave& f : found) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "\n  plane %s, cycles %s, amplitude %.2f (removed in %d of %d trial frames)",
                      WavePlaneName(f.wave.plane), Cycles(f.wave.frequency).c_str(), f.found.amplitude,
                      f.found.framesRemoved, f.found.framesTried);
        text += line;
      }
    }
    std::vector<PlaneWave> waves;
    for (const FoundWave& f : found) waves.push_back(f.wave);
    GstStructure* st = gst_structure_new("zelkor-search", "frames", G_TYPE_INT, frames, "waves",
                                         G_TYPE_STRING, FormatWaveList(waves).c_str(), "count", G_TYPE_INT,
                                         static_cast<int>(found.size()), "fields", G_TYPE_BOOLEAN,
                                         fields ? TRUE : FALSE, "text", G_TYPE_STRING, text.c_str(), nullptr);
    gst_element_post_message(element_, gst_message_new_element(GST_OBJECT(element_), st));
  }

  // Per wave, summed over the instances: the command's closing lines.
  void PostSummary(GstElement* element) {
    const FrameRunner* runner = s.stream.Runner();
    if (!runner || waves_.empty()) return;
    std::string text;
    for (size_t k = 0; k < waves_.size(); ++k) {
      WaveTally total;
      for (const RunnerInstance& i : runner->Instances()) {
        const auto* clip = dynamic_cast<const WaveSubtractClip*>(i.filter.get());
        if (!clip || k >= clip->Tallies().size()) continue;
        const WaveTally& t = clip->Tallies()[k];
        total.frames += t.frames;
        total.removed += t.removed;
        total.removedAmplitude += t.removedAmplitude;
      }
      char line[200];
      std::snprintf(line, sizeof line, "%swave %s %s found and removed in %lld of %lld frames", k ? "\n" : "",
                    WavePlaneName(waves_[k].plane), Cycles(waves_[k].frequency).c_str(),
                    static_cast<long long>(total.removed), static_cast<long long>(total.frames));
      text += line;
      if (total.removed > 0) {
        std::snprintf(line, sizeof line, ", mean amplitude %.2f", total.removedAmplitude / total.removed);
        text += line;
      }
    }
    GstStructure* st =
        gst_structure_new("zelkor-summary", "waves", G_TYPE_STRING, FormatWaveList(waves_).c_str(), "text",
                          G_TYPE_STRING, text.c_str(), nullptr);
    gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), st));
  }

  GstElement* element_;
  ScriptEnvironment env_;
  SubtractSettings active_;
  std::vector<PlaneWave> waves_;  // those the instances remove
  std::optional<std::vector<PlaneWave>> decided_;
  bool decidedFields_ = false;
  int decidedPlane_ = -1;
};

enum : guint { kWaves = 1, kPlane, kFields, kThreads, kFoundWaves };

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

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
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
      core.settings_.fields = static_cast<zelkor::Fields>(g_value_get_enum(value));
      break;
    case zelkor::kThreads:
      core.settings_.threads = g_value_get_int(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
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
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void Finalize(GObject* object) {
  delete GST_ZELKOR_SUBTRACT(object)->core;
  G_OBJECT_CLASS(gst_zelkor_subtract_parent_class)->finalize(object);
}

gboolean Start(GstBaseTransform* trans) { return zelkor::CoreStart(CoreOf(trans)); }
gboolean Stop(GstBaseTransform* trans) { return zelkor::CoreStop(CoreOf(trans)); }
gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
  return zelkor::CoreSetInfo(filter, CoreOf(filter), in);
}
GstFlowReturn Submit(GstBaseTransform* trans, gboolean discont, GstBuffer* input) {
  return zelkor::CoreSubmit(trans, Parent(), CoreOf(trans), discont, input);
}
GstFlowReturn Generate(GstBaseTransform* trans, GstBuffer** output) {
  return zelkor::CoreGenerate(CoreOf(trans), output);
}
gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
  return zelkor::CoreSinkEvent(trans, Parent(), CoreOf(trans), event);
}
gboolean Query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
  return zelkor::CoreQuery(trans, Parent(), CoreOf(trans), direction, query);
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
                          "--wave takes them); empty: find them on the first frames",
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
      object, zelkor::kFoundWaves,
      g_param_spec_string("found-waves", "found-waves", "The waves the search found, in the syntax of waves",
                          "", static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Zelkor wave remover", "Filter/Effect/Video",
      "Removes periodic interference by fitting each wave and subtracting it", "The Zelkor developers");
  GstCaps* caps = gst_caps_from_string(GST_VIDEO_CAPS_MAKE(
      "{ I420, YV12, Y41B, Y42B, Y444, GRAY8, I420_10LE, I420_12LE, I422_10LE, I422_12LE, Y444_10LE, "
      "Y444_12LE, Y444_16LE, GRAY16_LE }"));
  gst_element_class_add_pad_template(element,
                                     gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);

  GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
  trans->start = Start;
  trans->stop = Stop;
  trans->submit_input_buffer = Submit;
  trans->generate_output = Generate;
  trans->sink_event = SinkEvent;
  trans->query = Query;
  GST_VIDEO_FILTER_CLASS(klass)->set_info = SetInfo;
}

static void gst_zelkor_subtract_init(GstZelkorSubtract* self) {
  self->core = new SubtractCore(GST_ELEMENT(self));
  gst_base_transform_set_qos_enabled(GST_BASE_TRANSFORM(self), FALSE);
}
