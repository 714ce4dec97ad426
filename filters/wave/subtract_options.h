// subtract's options, once: from this table come the command's options and its --help, the
// element's properties and their blurbs, and the table in the docs. A new option is one row
// here plus the code that reads it.
#pragma once

#include <string>
#include <vector>

#include "filters/wave/wave_filter.h"

namespace zelkor {

// Where an option is offered.
enum SubtractOptionHosts : unsigned { kCommandOption = 1, kElementProperty = 2 };

enum class SubtractOptionKind { Text, Choice, Count };

// One value of a choice: its number (the element's enum value), its name as both hosts take
// it, and what it means.
struct SubtractChoice {
  int value;
  const char* name;
  const char* meaning;
};

struct SubtractOption {
  const char* name;         // the command's --NAME
  const char* property;     // the element's property
  SubtractOptionKind kind;
  const char* fallback;     // the default, as text ("" for none)
  std::vector<SubtractChoice> choices;  // a choice's values
  int min, max;             // a count's range
  unsigned hosts;
  bool repeatable;          // the command takes it more than once, the element space-separated items
  bool whilePlaying;        // the element takes a change while it plays
  const char* help;         // one sentence, without the host's own words
  // Reads one value into the options; returns what is wrong with it (the host names the
  // option and the value before it), empty when it takes it.
  // Null for an option a host reads itself (a file the command writes, the element's threads).
  std::string (*read)(const std::string& text, WaveFilterOptions& options);
};

const std::vector<SubtractOption>& SubtractOptionTable();
const SubtractOption& SubtractOptionNamed(const std::string& name);

// The choice of this name; null when there is none.
const SubtractChoice* FindChoice(const SubtractOption& option, const std::string& name);
// The option's help as a host shows it: the choices and the default spelled out, and how a
// repeatable option is given there.
std::string CommandHelp(const SubtractOption& option);
std::string PropertyBlurb(const SubtractOption& option);
// The docs' table of every option: name, type, default, values, meaning.
std::string SubtractOptionsMarkdown();

// "--wave TEXT: reason" for a wave that is not CX:CY[:PLANE], or a hum bar given as a wave
// (no horizontal cycles, 0.5 to 4 over the height), which points to --hum; throws
// std::invalid_argument.
GivenWave ParseGivenWave(const std::string& text);
void RefuseHumAsWave(const GivenWave& given);
// "--hum TEXT: reason" for a setting that is not off, auto or CYCLES[:RATE]; throws
// std::invalid_argument.
HumSetting ParseHumOption(const std::string& text);

}  // namespace zelkor
