/*
 * Turns the outcome of parsing into messages and exit statuses, and catches command lines whose
 * words stand in the wrong place. ParseCommandLine runs the caller's function, so what
 * RefuseArgumentsInPlaceOfFiles throws from inside it comes out as a usage error. The guesses rest
 * on two tests, the spelling distance to a known command and the shape NAME=VALUE, and an INPUT
 * that exists is accepted whatever its name.
 */
#include "cli/command_line.h"

#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "cli/command_error.h"
#include "cli/version.h"

namespace zelkor {

std::optional<int> ParseCommandLine(const CLI::App& app, const std::string& usage,
                                    const std::function<void()>& parse) {
  // CLI11 derives its help and version exceptions from ParseError, so they must be caught first,
  // or asking for help would end as a usage error.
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

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The edits (insert, delete, replace, swap of neighbours) that make one word the other.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      // d[i][j] is the cost of turning the first i letters of a into the first j of b, so a cell
      // needs its upper, left and diagonal neighbours filled in before it.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // A swap of neighbours costs one edit instead of two: for dmeo and demo, i = 3 and j = 3
      // take d[1][1] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The name part of NAME=VALUE (a letter, then letters, digits or underscores), or empty.
std::string ArgumentName(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return "";
  for (size_t i = 0; i < eq; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return "";
  return text.substr(0, eq);
}

}  // namespace

std::string LikelyCommand(const std::string& word) {
  if (word.empty() || word.find_first_of("/.=-") != std::string::npos || Exists(word)) return "";
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Short names get less slack: mix reaches mux with the one edit allowed, while names longer than
  // four letters allow two. The first command within reach wins, not the nearest.
  for (const char* command : {"analyze", "subtract", "demo", "info", "mux"})
    if (EditDistance(lower, command) <= (std::string(command).size() > 4 ? 2u : 1u)) return command;
  return "";
}

void RefuseArgumentsInPlaceOfFiles(const std::string& input, const std::string& output,
                                   const std::function<bool(const std::string&)>& isArgument) {
  const std::string command = LikelyCommand(input);
  if (!command.empty())
    throw std::invalid_argument("\"" + input + "\" is neither a command nor a file; did you mean zelkor " +
                                command + "?");
  if (!ArgumentName(input).empty() && !Exists(input))
    throw std::invalid_argument("INPUT \"" + input +
                                "\" is no file but looks like a filter argument: INPUT and OUTPUT come "
                                "first (zelkor INPUT OUTPUT NAME=VALUE ...)");
  const std::string name = ArgumentName(output);
  // An output name is refused only when isArgument accepts it, so other names holding an equals
  // sign stay usable; unlike for INPUT, whether the file exists is not asked.
  if (!name.empty() && isArgument(name))
    throw std::invalid_argument("OUTPUT \"" + output + "\" looks like the filter argument " + name +
                                "; name the output file before it (zelkor INPUT OUTPUT NAME=VALUE ...), "
                                "or write ./" +
                                output + " for a file of that name");
}

}  // namespace zelkor
