/*
 * Keeps FFTW's measured plans in one sealed file so that later runs reuse them. Constructing the
 * cache opens the folder, imports the file into FFTW's process-wide wisdom and, if planning is
 * still needed, takes a separate lock file; the caller then plans, and Save writes a new file and
 * renames it over the old. Two descriptors carry the state: a folder descriptor of -1 means no
 * cache in use, a lock descriptor of -1 that nothing may be saved. A failure costs at most a
 * warning, and the run plans for itself.
 */
#include "spectrum/wisdom.h"

#include "spectrum/directories.h"
#include "spectrum/fftw_planner_lock.h"

#include <fcntl.h>
#include <fftw3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace zelkor {

namespace {

// Part of the header that UnsealWisdom compares, so a file written under another tag counts as
// damaged and is ignored until a save replaces it.
constexpr const char* kSealTag = "zelkor-wisdom v1";
constexpr const char* kFileName = "wisdom";
// A file of its own, because a save gives the wisdom a new inode: a lock on the replaced file
// would not stop a process that opens the new one.
constexpr const char* kLockName = "wisdom.lock";
// Wisdom for a handful of sizes is a few kilobytes; anything far larger is not ours.
constexpr off_t kMaxFileBytes = 16 << 20;

uint64_t Fnv1a64(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

void Warn(const std::string& message) { std::fprintf(stderr, "zelkor: warning: %s\n", message.c_str()); }

// Closes the descriptor it holds when it goes.
struct Descriptor {
  // -1 after a failed open, which the destructor leaves alone. A copy would close the descriptor
  // twice.
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Goes on after short writes and EINTR. A write of 0 bytes sets EIO, since Save takes the reason
// from errno and would otherwise find a stale one.
bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads a regular file of at most kMaxFileBytes without ever blocking on it: a FIFO, a
// device or a symbolic link planted in its place is refused before it is opened.
enum class ReadOutcome { kMissing, kRead, kNotRegular, kTooLarge, kFailed };
ReadOutcome ReadRegularFile(int folderFd, const char* name, std::string& bytes) {
  struct stat st {};
  if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  if (!S_ISREG(st.st_mode)) return ReadOutcome::kNotRegular;
  // The name may have changed hands since the check above, so the opened file is checked again;
  // O_NONBLOCK keeps the open itself from hanging on a FIFO.
  const Descriptor file{openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  if (fstat(file.fd, &st) != 0) return ReadOutcome::kFailed;
  if (!S_ISREG(st.st_mode)) return ReadOutcome::kNotRegular;
  if (st.st_size > kMaxFileBytes) return ReadOutcome::kTooLarge;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadOutcome::kFailed;
    if (n == 0) return ReadOutcome::kRead;
    bytes.append(buffer, static_cast<size_t>(n));
    // The file may have grown since fstat, so the limit is also kept while reading, overshot by
    // one buffer at most.
    if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) return ReadOutcome::kTooLarge;
  }
}

// FFTW exports its entries in the order of its hash table, which an import reshuffles.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    // A last line without a newline makes find return npos, which min cuts to the end. "b\na\n"
    // gives {"a", "b"}, with no empty third line.
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string TemporaryName() {
  static std::random_device device;
  char name[64];
  std::snprintf(name, sizeof name, "wisdom.tmp.%08x%08x", device(), device());
  return name;
}

}  // namespace

std::string WisdomPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string dir;
  if (cache && *cache == '/') {
    dir = cache;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    dir = std::string(home) + "/.cache";
  }
  return dir + "/zelkor/" + kFileName;
}

std::string SealWisdom(const std::string& fftwText) {
  // The longest header is 16 + 1 + 16 + 1 + 20 + 1 = 55 characters, so it is never cut short.
  char line[96];
  std::snprintf(line, sizeof line, "%s %016" PRIx64 " %zu\n", kSealTag, Fnv1a64(fftwText), fftwText.size());
  return line + fftwText;
}

// Seals the text anew and compares only the header line, which checks tag, checksum and length at
// once. `fftwText` is set only on success.
bool UnsealWisdom(const std::string& fileText, std::string& fftwText) {
  const size_t end = fileText.find('\n');
  if (end == std::string::npos) return false;
  std::string text = fileText.substr(end + 1);
  // The text goes to FFTW as a C string, so it may hold no NUL.
  if (fileText.compare(0, end + 1, SealWisdom(text), 0, end + 1) != 0 || text.find('\0') != std::string::npos)
    return false;
  fftwText = std::move(text);
  return true;
}

// Asks for both plans with FFTW_WISDOM_ONLY, which yields null where FFTW would have to measure.
// Both directions must be held, as one missing plan already means planning. For 480 x 720 the half
// spectrum has 480 * 361 = 173280 cells.
bool WisdomHoldsTransforms(int rows, int columns) {
  if (rows <= 0 || columns <= 0) return false;
  const size_t samples = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  const size_t cells = static_cast<size_t>(rows) * (static_cast<size_t>(columns) / 2 + 1);
  // The arrays are never touched: a plan from wisdom alone neither measures nor runs.
  float* real = static_cast<float*>(fftwf_malloc(samples * sizeof(float)));
  fftwf_complex* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(cells * sizeof(fftwf_complex)));
  bool held = false;
  if (real && spectrum) {
    const FftwPlannerLock planner;
    const unsigned flags = FFTW_MEASURE | FFTW_WISDOM_ONLY;
    fftwf_plan forward = fftwf_plan_dft_r2c_2d(rows, columns, real, spectrum, flags);
    fftwf_plan inverse = fftwf_plan_dft_c2r_2d(rows, columns, spectrum, real, flags);
    held = forward && inverse;
    if (forward) fftwf_destroy_plan(forward);
    if (inverse) fftwf_destroy_plan(inverse);
  }
  fftwf_free(real);
  fftwf_free(spectrum);
  return held;
}

// The import comes before `planned`, which asks about the imported wisdom, and before the lock, so
// a run with nothing left to plan never waits.
WisdomCache::WisdomCache(const std::string& path, std::function<bool()> planned) : path_(path) {
  if (path_.empty()) return;
  folder_ = path_.substr(0, path_.rfind('/'));
  if (!OpenFolder()) return;
  Import();
  if (planned && importedIntact_ && planned()) return;
  if (!OpenLock()) return;
  // WaitForLock may also succeed without keeping the lock, hence the test of lockFd_ below.
  if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0 || WaitForLock(planned)) {
    // Another run may have saved since the import.
    if (lockFd_ >= 0 && FileReplaced()) Import();
    return;
  }
}

bool WisdomCache::OpenLock() {
  lockFd_ = openat(folderFd_, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat st {};
  if (lockFd_ >= 0 && fstat(lockFd_, &st) == 0 && S_ISREG(st.st_mode)) return true;
  Warn("not using the FFTW wisdom cache in " + folder_ + ": cannot open its lock " + folder_ + "/" +
       kLockName + ": " + (lockFd_ < 0 ? std::strerror(errno) : "not a regular file"));
  Release();
  return false;
}

// Polls every 50 ms, so about 200 times at most. True means that the lock is held or, with lockFd_
// at -1, that the holder's saved plans are enough. False means that both descriptors are closed;
// wisdom already imported stays in FFTW.
bool WisdomCache::WaitForLock(const std::function<bool()>& planned) {
  using Clock = std::chrono::steady_clock;
  // Another run measuring the same plans takes a few seconds, which a log need not hear of:
  // a terminal is told at once, a log only when the wait is given up.
  const auto giveUpAt = Clock::now() + std::chrono::seconds(kLockWaitSeconds);
  // Starts as true when stderr is no terminal, which keeps the waiting message out of logs.
  bool said = isatty(STDERR_FILENO) != 1;
  for (;;) {
    if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      Warn("not using the FFTW wisdom cache in " + folder_ + ": cannot lock " + folder_ + "/" + kLockName +
           ": " + std::strerror(errno));
      Release();
      return false;
    }
    // The holder's saved plans may be all this run needs.
    if (planned && FileReplaced()) {
      Import();
      if (importedIntact_ && planned()) {
        // Nothing is left to plan, so the next waiter may have the lock at once; Save sees -1 and
        // writes nothing.
        close(lockFd_);
        lockFd_ = -1;
        return true;
      }
    }
    const auto now = Clock::now();
    if (now >= giveUpAt) break;
    if (!said) {
      std::fprintf(stderr, "zelkor: waiting up to %d s for another zelkor that plans its FFTs (%s/%s)\n",
                   kLockWaitSeconds, folder_.c_str(), kLockName);
      said = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Warn("not saving to the FFTW wisdom cache in " + folder_ + ": its lock " + folder_ + "/" + kLockName +
       " is still held after " + std::to_string(kLockWaitSeconds) +
       " s (by a zelkor that is stopped?); planning without waiting for it");
  close(lockFd_);
  lockFd_ = -1;
  close(folderFd_);
  folderFd_ = -1;
  return false;
}

// A rename brings another inode, and size and time tell files apart when an inode number is
// reused. After an import that found no file the record is all zero, so a file that appears later
// counts as replaced.
bool WisdomCache::FileReplaced() const {
  struct stat st {};
  if (fstatat(folderFd_, kFileName, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return st.st_ino != importedFile_.st_ino || st.st_dev != importedFile_.st_dev ||
         st.st_size != importedFile_.st_size || st.st_mtim.tv_sec != importedFile_.st_mtim.tv_sec ||
         st.st_mtim.tv_nsec != importedFile_.st_mtim.tv_nsec;
}

WisdomCache::~WisdomCache() { Release(); }

bool WisdomCache::OpenFolder() {
  // The base ($XDG_CACHE_HOME or ~/.cache) is the user's to place; below it each folder is
  // opened without following a link, so nobody who may write the base can redirect it.
  const std::string base = folder_.substr(0, folder_.rfind('/'));
  const std::string name = folder_.substr(folder_.rfind('/') + 1);
  const Descriptor baseFd{(!base.empty() && !MakeDirectories(base))
                              ? -1
                              : open(base.empty() ? "/" : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (baseFd.fd < 0 || (mkdirat(baseFd.fd, name.c_str(), 0700) != 0 && errno != EEXIST)) {
    Warn("could not save FFTW wisdom to " + path_ + ": " + std::strerror(errno));
    return false;
  }
  // The checks below look at the opened folder, not its name, so they hold for each later call
  // through folderFd_ even if the name is moved.
  folderFd_ = openat(baseFd.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  const char* refusal = nullptr;
  if (folderFd_ < 0) {
    const bool link = fstatat(baseFd.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    refusal = link ? "it is a symbolic link" : std::strerror(errno);
  } else if (fstat(folderFd_, &st) != 0) {
    refusal = std::strerror(errno);
  } else if (st.st_uid != geteuid()) {
    refusal = "it belongs to another user";
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    refusal = "others may write into it";
  }
  if (!refusal) return true;
  Warn("not using the FFTW wisdom cache in " + folder_ + ": " + refusal);
  Release();
  return false;
}

void WisdomCache::Import() {
  importedIntact_ = false;
  // Recorded before the read: a save in between leaves the record older than the text, which costs
  // a second import. The other order could miss that save.
  if (fstatat(folderFd_, kFileName, &importedFile_, AT_SYMLINK_NOFOLLOW) != 0) importedFile_ = {};
  std::string bytes;
  switch (ReadRegularFile(folderFd_, kFileName, bytes)) {
    case ReadOutcome::kMissing:
      return;
    case ReadOutcome::kNotRegular:
      Warn("ignoring FFTW wisdom file " + path_ + ": not a regular file");
      return;
    case ReadOutcome::kFailed:
      Warn("ignoring FFTW wisdom file " + path_ + ": " + std::strerror(errno));
      return;
    case ReadOutcome::kTooLarge:
    case ReadOutcome::kRead:
      break;
  }
  std::string text;
  // A file refused for its size by fstat leaves `bytes` empty, which has no newline and fails the
  // seal; one that outgrew the limit fails the size test.
  const bool sealed = bytes.size() <= static_cast<size_t>(kMaxFileBytes) && UnsealWisdom(bytes, text);
  bool imported = false;
  {
    const FftwPlannerLock planner;
    imported = sealed && fftwf_import_wisdom_from_string(text.c_str()) != 0;
    // Drops all wisdom FFTW holds, an earlier import included, so nothing from a partly read text
    // can shape the plans.
    if (!imported) fftwf_forget_wisdom();
  }
  if (imported) {
    importedIntact_ = true;
    imported_ = std::move(text);
    return;
  }
  Warn("ignoring damaged FFTW wisdom file " + path_);
}

// Each way out goes through Release, so waiting processes can go on and a second Save does
// nothing.
void WisdomCache::Save() {
  // Without the lock the run planned nothing new, or may not replace the file.
  if (folderFd_ < 0 || lockFd_ < 0) {
    Release();
    return;
  }
  char* exported = nullptr;
  {
    const FftwPlannerLock planner;
    exported = fftwf_export_wisdom_to_string();
  }
  if (!exported) {
    Warn("could not save FFTW wisdom to " + path_ + ": FFTW exported nothing");
    Release();
    return;
  }
  const std::string text = exported;
  std::free(exported);
  // Without an intact import the file is written in any case, which replaces a damaged one.
  if (importedIntact_ && SortedLines(text) == SortedLines(imported_)) {
    Release();
    return;
  }
  // A fresh name that nobody could have planted, in a folder only we may write.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = TemporaryName();
    fd = openat(folderFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another try.
    if (fd < 0 && errno != EEXIST) break;
  }
  int failure = 0;
  // Stops at the first failing step, whose errno is kept. The data is on disk before the rename,
  // so a crash cannot leave the final name on a half-written file.
  if (fd < 0 || !WriteAll(fd, SealWisdom(text)) || fsync(fd) != 0) failure = errno;
  if (fd >= 0 && close(fd) != 0 && !failure) failure = errno;
  if (!failure && renameat(folderFd_, temp.c_str(), folderFd_, kFileName) != 0) failure = errno;
  if (failure) {
    Warn("could not save FFTW wisdom to " + path_ + ": " + std::strerror(failure));
    if (fd >= 0) unlinkat(folderFd_, temp.c_str(), 0);
  } else {
    fsync(folderFd_);  // the rename itself survives a crash
  }
  Release();
}

// Resetting both to -1 lets the destructor follow Save without closing numbers that may by then
// belong to other files.
void WisdomCache::Release() {
  if (lockFd_ >= 0) close(lockFd_);  // also releases the lock
  if (folderFd_ >= 0) close(folderFd_);
  lockFd_ = folderFd_ = -1;
}

}  // namespace zelkor
