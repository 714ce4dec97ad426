#include "gst/subtract_element.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/failure.h"
#include "filters/hum/hum_setting.h"
#include "filters/wave/subtract_options.h"
#include "filters/wave/wave_filter.h"
#include "gst/element_base.h"
#include "gst/element_caps.h"

namespace zelkor {
namespace {

// The element's properties, by the rows of subtract's option table: each value as text, as
// the command would take it (a choice by its name, a count in digits).
struct SubtractSettings {
  std::vector<std::string> values;
  SubtractSettings() {
    for (const SubtractOption& o : SubtractOptionTable()) values.push_back(o.fallback);
  }
  const std::string& Of(const char* name) const { return values[IndexOf(name)]; }
  bool operator==(const SubtractSettings& o) const { return values == o.values; }
  // Whether the waves and where to look for them are the same: what the search decided holds.
  bool SameSearch(const SubtractSettings& o) const {
    return Of("wave") == o.Of("wave") && Of("plane") == o.Of("plane") && Of("fields") == o.Of("fields");
  }
  static size_t IndexOf(const char* name) {
    return static_cast<size_t>(&SubtractOptionNamed(name) - SubtractOptionTable().data());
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
  // Cuts the text at each space. "3:4 5:6:1" gives "3:4" from position 0, then "5:6:1" from
  // position 4; an empty text gives no items.
  std::vector<std::string> items;
  for (size_t at = 0; !text.empty() && at <= text.size();) {
    // After the last space find returns npos, which min turns into the end of the text; at then
    // becomes size + 1 and ends the loop.
    const size_t space = std::min(text.find(' ', at), text.size());
    items.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  std::vector<GivenWave> given;
  // The user's wording is kept only if there is one item per wave. A doubled or trailing space
  // adds an empty item, the counts differ, and FormatWaveList then writes each wave instead of
  // texts being paired with the wrong ones.
  for (size_t i = 0; i < waves.size(); ++i)
    given.push_back(
        GivenWave{items.size() == waves.size() ? items[i] : FormatWaveList({waves[i]}), waves[i]});
  return given;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // The newline goes before a line once there is text, so none trails, and an empty list gives the
  // empty text by which Ended knows there is nothing to post.
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

// A repeatable option's items, separated by spaces; any other option's one value.
std::vector<std::string> Items(const SubtractOption& option, const std::string& text) {
  if (!option.repeatable) return {text};
  std::vector<std::string> items;
  for (size_t at = 0; at < text.size();) {
    const size_t space = std::min(text.find(' ', at), text.size());
    if (space > at) items.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return items;
}

class SubtractCore : public ElementCore {
 public:
  explicit SubtractCore(GstElement* element) : element_(element) {}

  // Compares with what the last Open took, so a property changed and set back between two checks
  // counts as unchanged.
  bool SettingsChanged() override { return !(Snapshot() == active_); }
  // A new format is searched again; a flush keeps what was decided.
  void FormatChanged() override { decided_.reset(); }

  void Open() override {
    const SubtractSettings snap = Snapshot();
    // A change of threads alone keeps the decision.
    const bool same = snap.SameSearch(active_);
    active_ = snap;
    options_ = WaveFilterOptions{};
    const std::vector<SubtractOption>& table = SubtractOptionTable();
    for (size_t i = 0; i < table.size(); ++i) {
      const SubtractOption& o = table[i];
      if (!(o.hosts & kElementProperty) || !o.read) continue;
      for (const std::string& value : Items(o, snap.values[i])) {
        const std::string problem = o.read(value, options_);
        if (!problem.empty())
          throw Failure(FailureKind::kUsage, std::string(o.property) + " " + value + ": " + problem);
      }
    }
    StreamRequest request;
    if (!options_.waves.empty()) {
      request.planFrames = 1;  // the first frame, on which the given waves are measured
    } else if (decided_ && same) {
      options_.waves = Given(*decided_);  // decided before a flush or a drain
    }
    // A search reads the frames around each frame (the filter's window), not a sample held
    // first: the window is the engine's, and its latency too.
    // The plan runs once per decision: searching, or measuring the given waves.
    request.plan = !(decided_ && same);
    request.make = [this] { return std::make_unique<SubtractRun>(options_); };
    request.instances = std::stoi(snap.Of("threads"));
    request.say = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(linesMutex_);
      lines_.push_back(line);
    };
    request.planned = [this] { Planned(); };
    s.stream.Open(std::move(request));
  }

  // The run's tallies, at the end of the stream.
  void Ended(GstElement* element) override {
    // Taking the lines also clears them, so a second end with nothing new said posts no message.
    const std::string text = TakeLines();
    if (text.empty()) return;
    // The structure copies its strings, so the temporary from FormatWaveList has to last only
    // until the end of this statement.
    GstStructure* st =
        gst_structure_new("zelkor-summary", "text", G_TYPE_STRING, text.c_str(), "waves", G_TYPE_STRING,
                          decided_ ? FormatWaveList(*decided_).c_str() : "", nullptr);
    // The message takes over st, and posting takes over the message, so neither is freed here.
    gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), st));
  }

  SubtractSettings Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }

  std::mutex mutex_;  // guards settings_ against the application's threads
  SubtractSettings settings_;

 private:
  // The waves the plan decided are those of every later run until the format changes.
  void Planned() {
    const auto* run = static_cast<const SubtractRun*>(s.stream.Filter());
    decided_ = run->Waves();
    options_.waves = Given(*decided_);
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
  // Empty until a plan finishes. A present but empty list means that the plan ended with no waves,
  // which is a decision too: Open does not plan again while the settings that led to it stay the
  // same.
  std::optional<std::vector<PlaneWave>> decided_;
  std::mutex linesMutex_;
  std::vector<std::string> lines_;  // what the filter said since the last message
};

// Property ids: the table's row plus one.
guint PropertyId(size_t row) { return static_cast<guint>(row + 1); }


}  // namespace
}  // namespace zelkor

// GObject allocates this struct as zeroed memory and runs no C++ constructor on it, so the core is
// a plain pointer, created in init and deleted in Finalize.
struct _GstZelkorSubtract {
  GstVideoFilter parent;
  zelkor::SubtractCore* core;
};

G_DEFINE_TYPE(GstZelkorSubtract, gst_zelkor_subtract, GST_TYPE_VIDEO_FILTER)

namespace {

// An enum type whose values are a choice of the table, registered once under this name.
GType ChoiceType(const char* typeName, const char* option) {
  const zelkor::SubtractOption& o = zelkor::SubtractOptionNamed(option);
  // GObject keeps the values for the life of the process.
  auto* values = new GEnumValue[o.choices.size() + 1];
  for (size_t i = 0; i < o.choices.size(); ++i)
    values[i] = GEnumValue{o.choices[i].value, o.choices[i].meaning, o.choices[i].name};
  values[o.choices.size()] = GEnumValue{0, nullptr, nullptr};
  return g_enum_register_static(typeName, values);
}

}  // namespace

GType gst_zelkor_subtract_plane_get_type(void) {
  static GType type = 0;
  if (g_once_init_enter(&type)) g_once_init_leave(&type, ChoiceType("GstZelkorSubtractPlane", "plane"));
  return type;
}

GType gst_zelkor_subtract_fields_get_type(void) {
  static GType type = 0;
  if (g_once_init_enter(&type)) g_once_init_leave(&type, ChoiceType("GstZelkorSubtractFields", "fields"));
  return type;
}

namespace {

using zelkor::SubtractCore;

SubtractCore& CoreOf(gpointer object) { return *GST_ZELKOR_SUBTRACT(object)->core; }
GstBaseTransformClass* Parent() { return GST_BASE_TRANSFORM_CLASS(gst_zelkor_subtract_parent_class); }

// The row of the table a property id names; null for another id.
const zelkor::SubtractOption* RowOf(guint id, size_t& row) {
  const std::vector<zelkor::SubtractOption>& table = zelkor::SubtractOptionTable();
  if (id < 1 || id > table.size()) return nullptr;
  row = id - 1;
  return &table[row];
}

void SetPropertyOf(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  SubtractCore& core = CoreOf(object);
  std::lock_guard<std::mutex> lock(core.mutex_);
  size_t row = 0;
  const zelkor::SubtractOption* o = RowOf(id, row);
  if (!o) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  std::string& text = core.settings_.values[row];
  switch (o->kind) {
    case zelkor::SubtractOptionKind::Text: {
      const char* given = g_value_get_string(value);
      text = given ? given : o->fallback;
      break;
    }
    case zelkor::SubtractOptionKind::Choice: {
      GEnumClass* type = static_cast<GEnumClass*>(g_type_class_ref(G_PARAM_SPEC_VALUE_TYPE(param)));
      const GEnumValue* chosen = g_enum_get_value(type, g_value_get_enum(value));
      if (chosen) text = chosen->value_nick;
      g_type_class_unref(type);
      break;
    }
    case zelkor::SubtractOptionKind::Count:
      text = std::to_string(g_value_get_int(value));
      break;
  }
}

void GetPropertyOf(GObject* object, guint id, GValue* value, GParamSpec* param) {
  SubtractCore& core = CoreOf(object);
  std::lock_guard<std::mutex> lock(core.mutex_);
  size_t row = 0;
  const zelkor::SubtractOption* o = RowOf(id, row);
  if (!o) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  const std::string& text = core.settings_.values[row];
  switch (o->kind) {
    case zelkor::SubtractOptionKind::Text:
      g_value_set_string(value, text.c_str());
      break;
    case zelkor::SubtractOptionKind::Choice:
      g_value_set_enum(value, zelkor::FindChoice(*o, text)->value);
      break;
    case zelkor::SubtractOptionKind::Count:
      g_value_set_int(value, std::stoi(text));
      break;
  }
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  zelkor::WithoutExceptions(object, [&] { SetPropertyOf(object, id, value, param); });
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
  zelkor::WithoutExceptions(object, [&] { GetPropertyOf(object, id, value, param); });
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
  // Names and blurbs live as long as the table; GObject copies neither.
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_NAME | G_PARAM_STATIC_NICK);
  const auto controllable =
      static_cast<GParamFlags>(flags | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);
  const std::vector<zelkor::SubtractOption>& table = zelkor::SubtractOptionTable();
  for (size_t row = 0; row < table.size(); ++row) {
    const zelkor::SubtractOption& o = table[row];
    if (!(o.hosts & zelkor::kElementProperty)) continue;
    const std::string blurb = zelkor::PropertyBlurb(o);
    const GParamFlags f = o.whilePlaying ? controllable : flags;
    GParamSpec* param = nullptr;
    switch (o.kind) {
      case zelkor::SubtractOptionKind::Text:
        param = g_param_spec_string(o.property, o.property, blurb.c_str(), o.fallback, f);
        break;
      case zelkor::SubtractOptionKind::Choice: {
        const GType type = std::string(o.name) == "plane" ? GST_TYPE_ZELKOR_SUBTRACT_PLANE
                                                          : GST_TYPE_ZELKOR_SUBTRACT_FIELDS;
        param = g_param_spec_enum(o.property, o.property, blurb.c_str(), type, zelkor::FindChoice(o, o.fallback)->value, f);
        break;
      }
      case zelkor::SubtractOptionKind::Count:
        param = g_param_spec_int(o.property, o.property, blurb.c_str(), o.min, o.max, std::stoi(o.fallback), f);
        break;
    }
    g_object_class_install_property(object, zelkor::PropertyId(row), param);
  }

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
