// The FFTW wisdom cache, so the measuring planner costs its time once per machine and size,
// and so that runs on one machine, also concurrent ones, plan alike and give the same bytes.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace zelkor {

// $XDG_CACHE_HOME/zelkor/wisdom, else $HOME/.cache/zelkor/wisdom; a relative value counts as
// unset. Empty when neither is known.
std::string WisdomPath();

// The file's text: a first line "zelkor-wisdom v1 <checksum> <length>", then FFTW's own
// text, of which the checksum (FNV-1a, 64 bits, in hex) and the length are taken.
std::string SealWisdom(const std::string& fftwText);
// FFTW's text when the seal holds, else false.
bool UnsealWisdom(const std::string& fileText, std::string& fftwText);

// Whether FFTW's wisdom (as imported) already holds measured plans for the spectral
// filter's transforms of a plane of `rows` x `columns` samples, so that making them plans
// nothing.
bool WisdomHoldsTransforms(int rows, int columns);

// The cache for one run: the constructor opens the folder (made if missing, refusing one
// that is not ours or is reached through a symbolic link below the base, then running
// without the cache) and imports the wisdom, which a save replaces whole by a rename and
// so is read without a lock. When `planned` says the run plans nothing more, that is all:
// no lock, nothing saved. Otherwise it takes the cache's lock, so that processes planning
// for the same size wait for one another and share one plan: while another holds it, it
// waits for at most kLockWaitSeconds (saying so on a terminal), and goes on as soon as the other's saved wisdom holds what `planned` asks
// for; a lock still held then (by a zelkor stopped with Ctrl-Z) costs the cache: the run
// plans with what it imported and saves nothing, and says so. Whatever cannot be used is
// ignored with a one-line warning on stderr. Save() exports the wisdom, when it changed,
// through a fresh temporary file and a rename; the lock is held until Save() or the
// destructor.
class WisdomCache {
 public:
  static constexpr int kLockWaitSeconds = 10;

  // An empty path is no cache: nothing is read, locked or written. An empty `planned`
  // counts as planning needed.
  explicit WisdomCache(const std::string& path, std::function<bool()> planned = nullptr);
  ~WisdomCache();
  WisdomCache(const WisdomCache&) = delete;
  WisdomCache& operator=(const WisdomCache&) = delete;

  // A failure is only warned about: the run itself has succeeded.
  void Save();

 private:
  bool OpenFolder();
  bool OpenLock();
  // False when the lock stayed with another process for the whole wait.
  bool WaitForLock(const std::function<bool()>& planned);
  void Import();
  // Whether the wisdom file is another than the one last imported (a save replaced it).
  bool FileReplaced() const;
  void Release();

  std::string path_, folder_;
  int folderFd_ = -1, lockFd_ = -1;
  bool importedIntact_ = false;
  std::string imported_;  // FFTW's text as read, to skip saving what did not change
  struct stat importedFile_ {};
};

}  // namespace zelkor
