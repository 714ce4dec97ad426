#include "cli/plugin_formats.h"

#include "cli/command_error.h"

namespace zelkor {

void RequireSpectralFormat(const Y4mHeader& header) {
  const bool taken =
      header.bitsPerSample == 8 && (header.chroma == Sampling::k420 || header.chroma == Sampling::k422);
  if (taken) return;
  throw CommandError(kExitRuntime, "the input is " + header.FormatName() +
                                       "; the spectral filter takes 8-bit 4:2:0 and 4:2:2 only"
                                       "; zelkor subtract cleans every planar format");
}

}  // namespace zelkor
