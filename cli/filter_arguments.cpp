#include "cli/filter_arguments.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "frameserver/names.h"

namespace zelkor {

namespace {

const std::string* ValueOf(const std::vector<NamedText>& arguments, const char* name) {
  for (const NamedText& a : arguments)
    if (SameName(a.first, name)) return &a.second;
  return nullptr;
}

std::optional<long> IntOf(const std::vector<NamedText>& arguments, const char* name) {
  const std::string* text = ValueOf(arguments, name);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

std::optional<bool> BoolOf(const std::vector<NamedText>& arguments, const char* name) {
  const std::string* text = ValueOf(arguments, name);
  if (!text) return std::nullopt;
  const std::string lower = LowerAscii(*text);
  if (lower == "true" || lower == "1") return true;
  if (lower == "false" || lower == "0") return false;
  return std::nullopt;
}

}  // namespace

bool AccumulatesOverFrames(const std::vector<NamedText>& arguments) {
  return IntOf(arguments, "SHOW") == 2L;
}

bool PlannerMeasures(const std::vector<NamedText>& arguments) {
  return BoolOf(arguments, "MEASURE").value_or(true) && !BoolOf(arguments, "INFO").value_or(false) &&
         IntOf(arguments, "SHOW").value_or(0) == 0;
}

}  // namespace zelkor
