// The answer every subcommand gives to what parsing its command line throws, so help,
// version and usage errors read the same everywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace zelkor {

// Runs `parse` (the app's parse and the checks that follow it). Help goes to standard
// output with status 0, --version likewise; a refused line gives its one-line message,
// for CLI11's own refusals the hint "Run '<usage> --help' for usage.", and kExitUsage.
// Empty when the command goes on.
std::optional<int> ParseCommandLine(const CLI::App& app, const std::string& usage,
                                    const std::function<void()>& parse);

}  // namespace zelkor
