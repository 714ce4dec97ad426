/*
 * Keeps the table of option rows and the readers that turn an option's text into
 * WaveFilterOptions. A row with a reader is used by calling it with the text: an empty result
 * means the value was taken, anything else is the reason for refusing it. The readers for choices
 * look up their own row by name, so the words they accept are the words the table lists. Help,
 * blurbs and the Markdown table are built from the same rows. The last three functions run the
 * same checks for callers that want an exception instead of a string.
 */
#include "filters/wave/subtract_options.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "filters/hum/hum_setting.h"
#include "filters/wave/wave_list.h"

namespace zelkor {

namespace {

// A band constant along each row has no independent basis as a wave; it is a hum bar.
std::string HumAsWaveProblem(const PlaneWave& wave) {
  // The test on cyclesX is exact, so 0.01:2 passes as a wave while 0:2 and 0:-2 are both refused.
  // The two limits themselves count as hum; a band slower or faster than them passes.
  const WaveFrequency& f = wave.frequency;
  if (f.cyclesX != 0.0 || std::fabs(f.cyclesY) < kHumMinCycles || std::fabs(f.cyclesY) > kHumMaxCycles)
    return "";
  // %g writes at most six significant digits, so 32 chars are enough. The sign is dropped: 0:-2 is
  // answered with --hum 2.
  char cycles[32];
  std::snprintf(cycles, sizeof cycles, "%g", std::fabs(f.cyclesY));
  return std::string("a band constant along each row is a hum bar, which a wave cannot fit; give it with --hum ") +
         cycles;
}

// Appends, so each repeat of the option adds a wave. The list is touched only after both checks
// pass, and the typed text is kept beside the parsed wave for later messages such as the one in
// RefuseHumAsWave.
std::string ReadWave(const std::string& text, WaveFilterOptions& options) {
  GivenWave given{text, {}};
  std::string problem = ParseWave(text, given.wave);
  if (problem.empty()) problem = HumAsWaveProblem(given.wave);
  if (problem.empty()) options.waves.push_back(given);
  return problem;
}

std::string ReadPlane(const std::string& text, WaveFilterOptions& options) {
  // Names match exactly, case included. An unknown one returns before the options change.
  const SubtractChoice* choice = FindChoice(SubtractOptionNamed("plane"), text);
  if (!choice) return "not y, u, v or all";
  options.plane = choice->value;
  return "";
}

std::string ReadFields(const std::string& text, WaveFilterOptions& options) {
  const SubtractChoice* choice = FindChoice(SubtractOptionNamed("fields"), text);
  if (!choice) return "not on, off or auto";
  // The cast ties the numbers in the fields row to the enumerators of FieldsMode: renumbering one
  // without the other compiles but changes what a setting does.
  options.fields = static_cast<FieldsMode>(choice->value);
  return "";
}

std::string ReadHum(const std::string& text, WaveFilterOptions& options) {
  return ParseHumSetting(text, options.hum);
}

// A kind added without a case here is shown as text.
const char* KindName(const SubtractOption& o) {
  switch (o.kind) {
    case SubtractOptionKind::Choice:
      return "choice";
    case SubtractOptionKind::Count:
      return "int";
    default:
      return "text";
  }
}

}  // namespace

// Built on the first call and kept until the program ends, so references to rows and pointers to
// their choices stay valid. The initialisers are positional: the two numbers after the choices are
// min and max, and a new field in SubtractOption must be placed in every row too.
const std::vector<SubtractOption>& SubtractOptionTable() {
  static const std::vector<SubtractOption> table = {
      {"wave", "waves", SubtractOptionKind::Text, "", {}, 0, 0, kCommandOption | kElementProperty, true, true,
       "the waves to remove, each CX:CY[:PLANE]: cycles across the width and the height (fractions allowed, CY "
       "negative for the other diagonal) on plane y, u or v (default y), at most 8 per plane; none: find the "
       "waves on every frame",
       ReadWave},
      {"plane",
       "plane",
       SubtractOptionKind::Choice,
       "all",
       {{-1, "all", "every plane"}, {0, "y", "luma (Y)"}, {1, "u", "Cb (U)"}, {2, "v", "Cr (V)"}},
       0,
       0,
       kCommandOption | kElementProperty,
       false,
       true,
       "where to look for waves when none are given",
       ReadPlane},
      {"fields",
       "fields",
       SubtractOptionKind::Choice,
       "auto",
       {{0, "auto", "from the stream's interlacing"},
        {1, "on", "fit the even and the odd rows apart"},
        {2, "off", "fit whole frames"}},
       0,
       0,
       kCommandOption | kElementProperty,
       false,
       true,
       "fit the two fields of an interlaced picture apart",
       ReadFields},
      {"hum", "hum", SubtractOptionKind::Text, "auto", {}, 0, 0, kCommandOption | kElementProperty, false, false,
       "rolling hum bars: auto (look for them), off, or CYCLES[:RATE] (cycles over the height, rate in cycles "
       "a frame)",
       ReadHum},
      {"threads", "threads", SubtractOptionKind::Count, "0", {}, 0, 1024, kElementProperty, false, false,
       "instances removing waves side by side (0: one per core, less one above 4 cores)", nullptr},
      {"removed", "", SubtractOptionKind::Text, "", {}, 0, 0, kCommandOption, false, false,
       "write the signal removed from each frame, offset to mid-grey, as a Y4M clip of the input's format to "
       "FILE (- for standard output)",
       nullptr},
      {"timeline", "", SubtractOptionKind::Text, "", {}, 0, 0, kCommandOption, false, false,
       "draw each removed wave's and hum's amplitude and frequency against the frame number as a PNG to FILE",
       nullptr},
      {"log", "", SubtractOptionKind::Text, "", {}, 0, 0, kCommandOption, false, false,
       "write what was decided on each frame, plane and wave as JSON Lines to FILE (- for standard output)",
       nullptr},
  };
  return table;
}

const SubtractOption& SubtractOptionNamed(const std::string& name) {
  for (const SubtractOption& o : SubtractOptionTable())
    if (name == o.name) return o;
  // A name without a row is a mistake in the calling code, hence logic_error; bad text from a user
  // is reported as a returned string or as invalid_argument.
  throw std::logic_error("no subtract option " + name);
}

// The pointer leads into the option's own choices, so it lives as long as that option does. An
// option that is not a choice has an empty list and gives null.
const SubtractChoice* FindChoice(const SubtractOption& option, const std::string& name) {
  for (const SubtractChoice& c : option.choices)
    if (name == c.name) return &c;
  return nullptr;
}

// For plane this gives "where to look for waves when none are given: all (every plane), y (luma
// (Y)), u (Cb (U)), v (Cr (V)); default all".
std::string CommandHelp(const SubtractOption& o) {
  std::string help = o.help;
  if (o.kind == SubtractOptionKind::Choice) {
    help += ": ";
    for (size_t i = 0; i < o.choices.size(); ++i)
      help += std::string(i ? ", " : "") + o.choices[i].name + " (" + o.choices[i].meaning + ")";
  }
  // The first character tells whether there is a default, so fallback must be "" and not null when
  // there is none. Text options leave it out: hum does not show its auto here, a count shows its
  // number.
  if (*o.fallback && o.kind != SubtractOptionKind::Text) help += "; default " + std::string(o.fallback);
  if (o.repeatable) help += "; repeatable";
  return help;
}

std::string PropertyBlurb(const SubtractOption& o) {
  std::string blurb = o.help;
  if (o.repeatable) blurb += " (items separated by spaces, as zelkor subtract --" + std::string(o.name) + " takes them)";
  // toupper is undefined for a negative char, hence the cast to unsigned char first.
  if (!blurb.empty()) blurb[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(blurb[0])));
  return blurb;
}

std::string SubtractOptionsMarkdown() {
  std::string table = "| option | property | type | default | values | meaning |\n|---|---|---|---|---|---|\n";
  for (const SubtractOption& o : SubtractOptionTable()) {
    // An option that a host does not offer leaves its cell empty: threads has no command, removed
    // has no property.
    const std::string command = (o.hosts & kCommandOption) ? "`--" + std::string(o.name) + "`" : "";
    const std::string property = (o.hosts & kElementProperty) ? "`" + std::string(o.property) + "`" : "";
    std::string values;
    if (o.kind == SubtractOptionKind::Choice)
      for (const SubtractChoice& c : o.choices)
        values += (values.empty() ? "`" : ", `") + std::string(c.name) + "` " + c.meaning;
    if (o.kind == SubtractOptionKind::Count) values = std::to_string(o.min) + "..." + std::to_string(o.max);
    // The texts go in as they are, so a help or a meaning must hold no | or line break, which
    // would split the row.
    table += "| " + command + " | " + property + " | " + KindName(o) + " | " + (*o.fallback ? o.fallback : "") +
             " | " + values + " | " + o.help + (o.repeatable ? "; repeatable" : "") + " |\n";
  }
  return table;
}

// Runs the table's reader on throwaway options; on success exactly one wave was added, so back()
// is the one just read.
GivenWave ParseGivenWave(const std::string& text) {
  WaveFilterOptions options;
  const std::string problem = ReadWave(text, options);
  if (!problem.empty()) throw std::invalid_argument("--wave " + text + ": " + problem);
  return options.waves.back();
}

// For a wave that is already parsed: repeats only the hum check and returns silently when it
// passes.
void RefuseHumAsWave(const GivenWave& given) {
  const std::string problem = HumAsWaveProblem(given.wave);
  if (!problem.empty()) throw std::invalid_argument("--wave " + given.text + ": " + problem);
}

HumSetting ParseHumOption(const std::string& text) {
  HumSetting setting;
  const std::string problem = ParseHumSetting(text, setting);
  if (!problem.empty()) throw std::invalid_argument("--hum " + text + ": " + problem);
  return setting;
}

}  // namespace zelkor
