/*
 * Takes the extension off an output path and compares it, in lower case, with a fixed list of
 * container extensions.
 */
#include "io/container_name.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace zelkor {

std::string NameExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/clip" gives an empty extension,
  // "a/clip.MKV" gives "mkv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsContainerName(const std::string& path) {
  static const char* const kExtensions[] = {"mkv", "mp4", "mov", "avi", "dv", "nut"};
  const std::string ext = NameExtension(path);
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

}  // namespace zelkor
