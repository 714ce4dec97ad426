/*
 * Builds the plug-in filter from the options and runs it inside ReportFailures, so an exception
 * during its setup also becomes a message and an exit status.
 */
#include "cli/clean_command.h"

#include "cli/command_error.h"
#include "cli/filter_run.h"
#include "cli/plugin_filter.h"
#include "cli/run_request.h"

namespace zelkor {

int RunClean(const CleanOptions& options) {
  return ReportFailures([&] {
    const PluginFilter filter({options.filterArguments, options.pluginPath, options.wisdom});
    return RunFilterCommand(RunOptionsFor(options), filter.Spec());
  });
}

}  // namespace zelkor
