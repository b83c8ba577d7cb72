// The threads that read ahead, and the one that writes a table behind the run, started as the
// platform starts them.
#pragma once

#include <functional>
#include <memory>

namespace zorva::platform {

/// Threads of a small stack (a read needs little), which never take the signals that end a run.
class ReadingThreads {
 public:
  ReadingThreads();
  ReadingThreads(const ReadingThreads&) = delete;
  ReadingThreads& operator=(const ReadingThreads&) = delete;
  /// Waits for each thread to end, unless they were left.
  ~ReadingThreads();
  /// Starts a thread that runs `work`; false where none can be made.
  bool start(std::function<void()> work);
  bool empty() const;
  /// Lets the threads end by themselves, or with the process: each owns what it runs.
  void leave();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorva::platform
