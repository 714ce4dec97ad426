// The FFTW wisdom cache, so the measuring planner costs its time once per machine and size,
// and so that runs on one machine, also concurrent ones, plan alike and give the same bytes.
#pragma once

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

// The cache for one run: the constructor makes the folder (refusing one that is not ours,
// then running without the cache), waits for the cache's lock while another process plans,
// and imports the wisdom. Whatever cannot be used is ignored with a one-line warning on
// stderr. Save() exports the wisdom, when it changed, through a fresh temporary file and a
// rename; the lock is held from the constructor until Save() or the destructor, so
// processes that plan for the same size wait for one another and share one plan.
class WisdomCache {
 public:
  // An empty path is no cache: nothing is read, locked or written.
  explicit WisdomCache(const std::string& path);
  ~WisdomCache();
  WisdomCache(const WisdomCache&) = delete;
  WisdomCache& operator=(const WisdomCache&) = delete;

  // A failure is only warned about: the run itself has succeeded.
  void Save();

 private:
  bool OpenFolder();
  void Import();
  void Release();

  std::string path_, folder_;
  int folderFd_ = -1, lockFd_ = -1;
  bool importedIntact_ = false;
  std::string imported_;  // FFTW's text as read, to skip saving what did not change
};

}  // namespace zelkor
