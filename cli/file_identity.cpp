#include "cli/file_identity.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "cli/command_error.h"

namespace zelkor {

namespace {

// What a path stands for: an existing file by device and inode, or the place a file would
// be created at.
struct Identity {
  bool exists = false;
  bool collides = false;  // anything but a device that takes every write, or one yet to be made
  mode_t type = 0;        // S_IFMT of an existing file
  dev_t device = 0;       // for a character device: the device itself, whichever node names it
  ino_t inode = 0;
  std::string place;  // canonical folder + "/" + name, for a file that does not exist
  bool operator==(const Identity& o) const {
    if (!collides || !o.collides || exists != o.exists) return false;
    return exists ? type == o.type && device == o.device && inode == o.inode : place == o.place;
  }
};

// /dev/null, /dev/zero, /dev/full and their kind (the memory devices, major 1) keep
// nothing between writes, so any number of files may be written to them.
bool TakesEveryWrite(const struct stat& st) { return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1; }

// /dev/tty names the controlling terminal, whichever that is: the terminal's own device,
// from the process's status (its tty_nr), or /dev/tty's when there is none.
dev_t DeviceOf(const struct stat& st) {
  if (!S_ISCHR(st.st_mode) || st.st_rdev != makedev(5, 0)) return st.st_rdev;
  std::ifstream status("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');  // the command name may hold spaces and parentheses
  unsigned long long ttyNr = 0;
  if (end == std::string::npos || std::sscanf(text.c_str() + end + 1, " %*c %*d %*d %*d %llu", &ttyNr) != 1 ||
      ttyNr == 0)
    return st.st_rdev;
  return makedev(static_cast<unsigned>((ttyNr >> 8) & 0xfff),
                 static_cast<unsigned>((ttyNr & 0xff) | ((ttyNr >> 12) & 0xfff00)));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

Identity IdentityOf(const CommandFile& file, bool written) {
  Identity id;
  struct stat st {};
  const bool standard = file.standardFd >= 0 && file.path == "-";
  if (standard ? fstat(file.standardFd, &st) == 0 : stat(file.path.c_str(), &st) == 0) {
    id.exists = true;
    // A pipe, a FIFO, a socket or a terminal written twice would mix two streams in one.
    id.collides = !TakesEveryWrite(st);
    id.type = st.st_mode & S_IFMT;
    id.device = S_ISCHR(st.st_mode) ? DeviceOf(st) : st.st_dev;
    id.inode = S_ISCHR(st.st_mode) ? 0 : st.st_ino;
    return id;
  }
  // A file to read that is not there collides with nothing: opening it fails.
  if (standard || !written) return id;
  // Not there yet: where would it be made? A dangling symbolic link makes its target.
  std::string path = file.path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    if (size <= 0) break;
    const std::string to(target, static_cast<size_t>(size));
    path = to[0] == '/' ? to : FolderOf(path) + "/" + to;
  }
  const std::optional<std::string> folder = Canonical(FolderOf(path));
  id.collides = true;
  id.place = (folder ? *folder : FolderOf(path)) + "/" + NameOf(path);
  return id;
}

// Standard input and output on one socket or terminal (a session's, inetd's) are its two
// directions, not one file written over another.
bool StandardStreamsOfOneStream(const CommandFile& a, const CommandFile& b, const Identity& id) {
  return (id.type == S_IFSOCK || id.type == S_IFCHR) && a.standardFd >= 0 && a.path == "-" &&
         b.standardFd >= 0 && b.path == "-";
}

std::string Named(const CommandFile& file) {
  if (file.standardFd == 0 && file.path == "-") return file.role + "- (standard input)";
  if (file.standardFd == 1 && file.path == "-") return file.role + "- (standard output)";
  return file.role + file.path;
}

}  // namespace

void RefuseUnwritablePaths(const std::vector<CommandFile>& written, const std::string& what) {
  for (const CommandFile& file : written) {
    if (file.standardFd >= 0 && file.path == "-") continue;
    struct stat st {};
    int error = 0;
    if (stat(file.path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode))
        error = EISDIR;
      else if (access(file.path.c_str(), W_OK) != 0)
        error = errno;
    } else if (errno != ENOENT) {
      error = errno;
    } else {
      // Not there yet: its folder must be one we may create it in (a dangling link's
      // target folder is checked when it is opened).
      struct stat folder {};
      const std::string parent = FolderOf(file.path);
      if (lstat(file.path.c_str(), &folder) == 0 && S_ISLNK(folder.st_mode)) continue;
      if (stat(parent.c_str(), &folder) != 0)
        error = errno;
      else if (!S_ISDIR(folder.st_mode))
        error = ENOTDIR;
      else if (access(parent.c_str(), W_OK | X_OK) != 0)
        error = errno;
    }
    if (error != 0)
      throw CommandError(FailureKind::kRuntime,
                         "cannot write " + what + " \"" + file.path + "\": " + std::strerror(error));
  }
}

void RefuseSharedFiles(const std::vector<CommandFile>& read, const std::vector<CommandFile>& written) {
  std::vector<Identity> readIds, writtenIds;
  for (const CommandFile& f : read) readIds.push_back(IdentityOf(f, false));
  for (const CommandFile& f : written) writtenIds.push_back(IdentityOf(f, true));
  for (size_t w = 0; w < written.size(); ++w) {
    for (size_t r = 0; r < read.size(); ++r)
      if (writtenIds[w] == readIds[r] && !StandardStreamsOfOneStream(written[w], read[r], writtenIds[w]))
        throw CommandError(FailureKind::kUsage, Named(written[w]) + " is the same file as " + Named(read[r]));
    for (size_t o = 0; o < w; ++o)
      if (writtenIds[w] == writtenIds[o])
        throw CommandError(FailureKind::kUsage,
                           Named(written[w]) + " is the same file as " + Named(written[o]));
  }
}

}  // namespace zelkor
