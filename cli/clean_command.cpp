#include "cli/clean_command.h"

#include "cli/command_error.h"
#include "cli/filter_run.h"
#include "cli/run_request.h"
#include "cli/spectral_filter.h"

namespace zelkor {

int RunClean(const CleanOptions& options) {
  return ReportFailures([&] {
    const SpectralFilter filter({options.filterArguments, options.pluginPath, options.wisdom});
    return RunFilterCommand(RunOptionsFor(options), filter.Spec());
  });
}

}  // namespace zelkor
