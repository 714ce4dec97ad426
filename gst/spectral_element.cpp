/*
 * Holds the element's settings, turns them into requests for its frame stream, and registers the
 * GObject type around them. Property calls write into settings_ under a mutex, on whatever thread
 * the application uses. Open copies them into a snapshot, remembers it as active_ and builds the
 * request from that copy, so SettingsChanged can later tell whether the instances are out of date.
 * The class setup ties the shared stream methods to this element's core, which is created in
 * instance init and deleted in finalize.
 */
#include "gst/spectral_element.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "gst/element_base.h"
#include "gst/element_caps.h"
#include "gst/spectral_properties.h"
#include "gst/spectral_run.h"

namespace zelkor {
namespace {

struct SpectralSnapshot {
  std::vector<AVSValue> values;  // in signature order
  int threads = 0;
  bool wisdom = true;
  bool operator==(const SpectralSnapshot& o) const {
    // The sizes are compared first, so that indexing o.values in the loop stays in range.
    if (threads != o.threads || wisdom != o.wisdom || values.size() != o.values.size()) return false;
    for (size_t i = 0; i < values.size(); ++i) {
      const AVSValue &a = values[i], &b = o.values[i];
      if (a.Type() != b.Type() || a.AsBool() != b.AsBool() || a.AsInt() != b.AsInt()) return false;
      // Compared as bits, so that a NaN setting counts as unchanged.
      const float fa = static_cast<float>(a.AsFloat()), fb = static_cast<float>(b.AsFloat());
      // Bitwise, 0.0 and -0.0 differ, so changing one to the other counts as a change.
      if (std::memcmp(&fa, &fb, sizeof fa) != 0) return false;
    }
    return true;
  }
};

class SpectralCore : public ElementCore {
 public:
  // Starts with one default per table entry, in table order. The property functions index values
  // by position, so its length and order must not change afterwards.
  explicit SpectralCore(GstElement* element) : element_(element) {
    for (const SettingProperty& p : SpectralSettingProperties()) settings_.values.push_back(p.fallback);
  }

  // Before the first Open, active_ holds no values, so the sizes differ and this is true for any
  // nonempty table.
  bool SettingsChanged() override { return !(Snapshot() == active_); }

  // Works from a single snapshot. A property set while this runs is missing from both active_ and
  // the request, so the next SettingsChanged reports it.
  void Open() override {
    const SpectralSnapshot snap = Snapshot();
    active_ = snap;
    const auto& props = SpectralSettingProperties();
    std::vector<NamedValue> named;
    for (size_t i = 0; i < props.size(); ++i) named.emplace_back(props[i].name, snap.values[i]);
    StreamRequest request;
    const bool wisdom = snap.wisdom;
    // The values are captured by copy because the maker is called again after every drain: each
    // new run gets the settings of this Open, not whatever the properties hold by then.
    request.make = [named, wisdom] { return std::make_unique<SpectralRun>(named, wisdom); };
    request.instances = snap.threads;
    request.say = [this](const std::string& line) { PostNote(element_, line); };
    s.stream.Open(std::move(request));
  }

  // Returns a copy, so the lock is held just for the copying and callers can compare or convert
  // the values without it.
  SpectralSnapshot Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }

  // The application's threads set and get the properties.
  std::mutex mutex_;
  // Guarded by mutex_, which the property functions below lock themselves; take it for every
  // access.
  SpectralSnapshot settings_;

 private:
  // Not owned: the element owns this core, so no reference is taken, which would keep the element
  // from being finalized.
  GstElement* element_;
  SpectralSnapshot active_;  // what the instances were made with
};

constexpr guint kFirstSetting = 1;
// The settings take ids from 1, since GObject reserves 0, and the two extra properties follow.
// With 20 settings they would have ids 1 to 20, threads 21 and wisdom 22.
guint ThreadsId() { return kFirstSetting + static_cast<guint>(SpectralSettingProperties().size()); }
guint WisdomId() { return ThreadsId() + 1; }

}  // namespace
}  // namespace zelkor

struct _GstZelkor {
  GstVideoFilter parent;
  zelkor::SpectralCore* core;
};

G_DEFINE_TYPE(GstZelkor, gst_zelkor, GST_TYPE_VIDEO_FILTER)

namespace {

using zelkor::SpectralCore;

SpectralCore& CoreOf(gpointer object) { return *GST_ZELKOR(object)->core; }
GstBaseTransformClass* Parent() { return GST_BASE_TRANSFORM_CLASS(gst_zelkor_parent_class); }

void SetPropertyOf(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  SpectralCore& core = CoreOf(object);
  const auto& props = zelkor::SpectralSettingProperties();
  std::lock_guard<std::mutex> lock(core.mutex_);
  if (id >= zelkor::kFirstSetting && id < zelkor::ThreadsId()) {
    // The id maps straight to the table position: id 3 is values[2]. This relies on the properties
    // being installed in table order without gaps.
    const size_t i = id - zelkor::kFirstSetting;
    core.settings_.values[i] = zelkor::ValueOf(value, props[i].type);
  } else if (id == zelkor::ThreadsId()) {
    core.settings_.threads = g_value_get_int(value);
  } else if (id == zelkor::WisdomId()) {
    core.settings_.wisdom = g_value_get_boolean(value) != FALSE;
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
  }
}

void GetPropertyOf(GObject* object, guint id, GValue* value, GParamSpec* param) {
  SpectralCore& core = CoreOf(object);
  const auto& props = zelkor::SpectralSettingProperties();
  std::lock_guard<std::mutex> lock(core.mutex_);
  if (id >= zelkor::kFirstSetting && id < zelkor::ThreadsId()) {
    const size_t i = id - zelkor::kFirstSetting;
    zelkor::StoreValue(core.settings_.values[i], props[i].type, value);
  } else if (id == zelkor::ThreadsId()) {
    g_value_set_int(value, core.settings_.threads);
  } else if (id == zelkor::WisdomId()) {
    g_value_set_boolean(value, core.settings_.wisdom ? TRUE : FALSE);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
  }
}

// GLib calls this from C code, which a C++ exception must not unwind through; the same holds for
// the getter and finalize.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  zelkor::WithoutExceptions(object, [&] { SetPropertyOf(object, id, value, param); });
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
  zelkor::WithoutExceptions(object, [&] { GetPropertyOf(object, id, value, param); });
}

void Finalize(GObject* object) {
  zelkor::WithoutExceptions(object, [&] { delete GST_ZELKOR(object)->core; });
  // The parent class must still finalize its own part of the object, and it comes after the core
  // is deleted, while the element's fields are still valid.
  G_OBJECT_CLASS(gst_zelkor_parent_class)->finalize(object);
}

}  // namespace

static void gst_zelkor_class_init(GstZelkorClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  // The accessors are set before any property is installed, because GObject refuses a readable or
  // writable property on a class that lacks them.
  object->set_property = SetProperty;
  object->get_property = GetProperty;
  object->finalize = Finalize;
  zelkor::InstallSettingProperties(object, zelkor::SpectralSettingProperties(), zelkor::kFirstSetting);
  // Unlike the filter's settings, these two are not marked as controllable or as changeable while
  // playing.
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object, zelkor::ThreadsId(),
      g_param_spec_int("threads", "threads",
                       "Instances filtering frames side by side (0: one per core, "
                       "less one above 4 cores); show=2 always runs one",
                       0, 1024, 0, flags));
  g_object_class_install_property(
      object, zelkor::WisdomId(),
      g_param_spec_boolean("wisdom", "wisdom",
                           "Plan with the command's FFTW wisdom cache ($XDG_CACHE_HOME/zelkor/wisdom)", TRUE,
                           flags));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Zelkor spectral filter", "Filter/Effect/Video",
      "Removes periodic interference by suppressing its peaks in the spectrum", "The Zelkor developers");
  GstCaps* caps = zelkor::ElementCaps({GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_YUY2});
  gst_element_class_add_pad_template(element,
                                     gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  // Each pad template holds its own reference to the caps, so the one obtained here is released.
  gst_caps_unref(caps);

  GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
  zelkor::InstallStreamMethods<zelkor::SpectralCore, CoreOf, Parent>(trans, GST_VIDEO_FILTER_CLASS(klass));
}

static void gst_zelkor_init(GstZelkor* self) {
  // Instance init runs before GObject sets any property, so CoreOf, which dereferences the pointer
  // unchecked, finds a core from the first call on.
  self->core = new SpectralCore(GST_ELEMENT(self));
  zelkor::WatchRefusedCaps(GST_BASE_TRANSFORM(self), *self->core);
  // Every frame is filtered and passed on, never dropped for lateness.
  gst_base_transform_set_qos_enabled(GST_BASE_TRANSFORM(self), FALSE);
}
