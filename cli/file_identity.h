// Whether two paths a command reads or writes name the same file, decided before anything
// is opened for writing, so that no written file can destroy another or the input.
#pragma once

#include <string>
#include <vector>

namespace zelkor {

// A file a command reads or writes and the words that name it in a message, put before
// its path ("INPUT ", "--png 3:"). standardFd >= 0 makes the path "-" that standard stream.
struct CommandFile {
  std::string role;
  std::string path;
  int standardFd = -1;
};

// Throws CommandError (status 2) when a written file is a read one or another written one:
// the same device and inode (through any link, /proc/self/fd path or redirected standard
// stream) when both exist, for a pipe, a FIFO, a socket or a terminal (by the device,
// whichever node names it) as for a regular file; the same canonical folder and name when
// the written one does not exist yet (symbolic links to names that do not exist yet are
// followed). Only the memory devices (/dev/null, /dev/zero, /dev/full) may be named twice,
// and a socket or terminal may be both standard input and standard output.
void RefuseSharedFiles(const std::vector<CommandFile>& read, const std::vector<CommandFile>& written);

// Throws CommandError (status 1) with "cannot write WHAT "PATH": REASON" for a file that
// cannot be opened for writing, so that it fails before another file is truncated: a
// directory, a file or folder we may not write, a folder that is missing or not one.
void RefuseUnwritablePaths(const std::vector<CommandFile>& written, const std::string& what);

}  // namespace zelkor
