// The plug-in's entry: registers the elements zelkor and zelkorsubtract.
#include <gst/gst.h>

#include "gst/spectral_element.h"
#include "gst/subtract_element.h"

#ifndef PACKAGE
#define PACKAGE "zelkor"
#endif

namespace {

gboolean RegisterElements(GstPlugin* plugin) {
  return gst_element_register(plugin, "zelkor", GST_RANK_NONE, GST_TYPE_ZELKOR) &&
         gst_element_register(plugin, "zelkorsubtract", GST_RANK_NONE, GST_TYPE_ZELKOR_SUBTRACT);
}

}  // namespace

// FFTW is GPL, so the plug-in as built is a combined work under the GPL.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zelkor,
                  "Removes periodic interference (herring-bone, moire, hum bars) from video",
                  RegisterElements, ZELKOR_VERSION, "GPL", "zelkor", "Zelkor")
