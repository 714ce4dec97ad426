/*
 * Validates a clip's size and pixel type against default settings in which just the plane differs.
 */
#include "analysis/analyzed_geometry.h"

namespace zelkor {

ValidationResult AnalyzedPlaneGeometry(int plane, int width, int height, int pixelType) {
  FilterSettings settings = DefaultSettings();
  settings.plane = plane;
  return ValidateSettings(settings, width, height, pixelType);
}

}  // namespace zelkor
