/*
 * Makes a path's folders one prefix at a time, parents first: for /a/b it makes /a, then /a/b.
 */
#include "spectrum/directories.h"

#include <sys/stat.h>

#include <cerrno>

namespace zelkor {

bool MakeDirectories(const std::string& dir) {
  for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
    const std::string part = dir.substr(0, pos);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) return true;
  }
}

}  // namespace zelkor
