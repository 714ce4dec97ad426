/*
 * Builds the plug-in's path from the running executable's own, which Linux gives through the link
 * /proc/self/exe.
 */
#include "cli/plugin_path.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace zelkor {

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  // readlink adds no terminating null, so the string below is built from the returned length; a
  // failed read falls back to ".".
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  const std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DefaultPluginPath() {
  const std::string dir = ExecutableDirectory();
  const std::vector<std::string> candidates = {dir + "/libzelkor.so", dir + "/../lib/zelkor/libzelkor.so",
                                               dir + "/../lib64/zelkor/libzelkor.so",
                                               dir + "/../lib/x86_64-linux-gnu/zelkor/libzelkor.so"};
  // List order is preference: the first readable file wins, and whether it loads is not tested
  // here.
  for (const std::string& c : candidates)
    if (access(c.c_str(), R_OK) == 0) return c;
  return candidates.front();
}

}  // namespace zelkor
