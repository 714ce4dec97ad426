#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <stdexcept>

#include "cli/command_error.h"
#include "cli/version.h"

namespace zelkor {

std::optional<int> ParseCommandLine(const CLI::App& app, const std::string& usage,
                                    const std::function<void()>& parse) {
  try {
    parse();
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("zelkor %s\n", kVersion);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "zelkor: %s\nRun '%s --help' for usage.\n", e.what(), usage.c_str());
    return kExitUsage;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "zelkor: %s\n", e.what());
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace zelkor
