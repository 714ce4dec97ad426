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

// The command a first word that is no file was probably meant to be ("analyse" for
// analyze), or empty.
std::string LikelyCommand(const std::string& word);

// Throws std::invalid_argument for an INPUT that is no file but a mistyped command, and
// for the mistakes of order a NAME=VALUE shows: an INPUT that
// is no file but NAME=VALUE (the filter's arguments come after INPUT and OUTPUT), and an
// OUTPUT that is NAME=VALUE whose name `isArgument` knows (OUTPUT was forgotten). A path
// with a folder part ("./fx=12") is taken as given.
void RefuseArgumentsInPlaceOfFiles(const std::string& input, const std::string& output,
                                   const std::function<bool(const std::string&)>& isArgument);

}  // namespace zelkor
