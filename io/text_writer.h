// Writes text (a log of JSON lines) to a file, a pipe, a FIFO, a socket or a terminal, in
// pieces, so that an output that takes nothing never holds the writer past a stop signal:
// everything but a regular file is written without blocking (a description of its own set
// non-blocking, a socket with MSG_DONTWAIT, standard output's pipe a page at a time once
// it polls ready) and waited on as an OutputWait says. Every write is checked; a failure
// throws IoError with the system's reason.
#pragma once

#include <signal.h>

#include <atomic>
#include <string>

#include "io/output_wait.h"

namespace zelkor {

class TextWriter {
 public:
  // Creates or truncates the file; "-" is standard output. A FIFO without a reader blocks
  // the open until one comes or a signal interrupts it (an IoError then).
  explicit TextWriter(const std::string& path);
  // Writes out what is buffered but cannot report a failure: call Close() for that.
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Once `stop` is set, an output that takes nothing for a second is given up (IoError);
  // the signals of `letIn` are let in while waiting for it.
  void GiveUpOnStall(const std::atomic<bool>* stop, const sigset_t& letIn) {
    wait_ = OutputWait(stop, letIn);
  }
  // Appends text; it goes out once enough has gathered.
  void Write(const std::string& text);
  // Writes out the rest and closes what the writer opened, reporting any failure; after a
  // failure has been reported once, further calls do nothing.
  void Close();

 private:
  void Flush();
  [[noreturn]] void Fail(const std::string& reason);

  int fd_ = -1;
  bool ownsFd_ = false;
  bool isSocket_ = false;
  bool sharedPipe_ = false;  // standard output's pipe, whose description is not ours
  bool failed_ = false;
  bool closed_ = false;
  OutputWait wait_;
  std::string buffer_;
};

}  // namespace zelkor
