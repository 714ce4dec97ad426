/*
 * Both checks share one refusal: the Y4M overload judges the header's own fields and calls the
 * VideoInfo one just to throw.
 */
#include "cli/plugin_formats.h"

#include <optional>

#include "core/failure.h"
#include "core/pixel_format.h"

namespace zelkor {

void RequireSpectralFormat(const VideoInfo& vi, const std::string& formatName) {
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  // A pixel type that DescribePixelType cannot name leaves `format` empty, and is refused like an
  // unsuitable one.
  const bool taken = format && format->bitsPerSample == 8 &&
                     (format->sampling == Sampling::k420 || format->sampling == Sampling::k422);
  if (taken) return;
  throw Failure(FailureKind::kRuntime, "the input is " + formatName +
                                           "; the spectral filter takes 8-bit 4:2:0 and 4:2:2 only"
                                           "; zelkor subtract cleans every planar format");
}

void RequireSpectralFormat(const Y4mHeader& header) {
  const bool taken =
      header.bitsPerSample == 8 && (header.chroma == Sampling::k420 || header.chroma == Sampling::k422);
  // Relies on a default VideoInfo not describing an accepted format, or this call would return.
  if (!taken) RequireSpectralFormat(VideoInfo{}, header.FormatName());
}

}  // namespace zelkor
