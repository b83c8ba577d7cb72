// The threads that read ahead, and the one that writes a table behind the run, started as the
// platform starts them.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace zorva::platform {

/// Threads of a small stack (a read needs little), each owning the work it runs. A signal to end
/// the run that one of them takes is only recorded as the run's request (termination.h), as on
/// any thread.
class Threads {
 public:
  Threads();
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
  /// Waits for each thread to end, unless they were left.
  ~Threads();
  /// Starts a thread that runs `work`; false where none can be made.
  bool start(std::function<void()> work);
  /// Starts a thread that runs `work`, made here; false where none can be made, nor the work
  /// (memory that runs out as it is copied): a caller that has started others goes on with them
  /// (an exception past it would leave them waiting for it).
  template <typename Work>
  requires(!std::is_same_v<std::decay_t<Work>, std::function<void()>>) bool start(Work&& work) {
    std::function<void()> made;
    try {
      made = std::forward<Work>(work);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return start(std::move(made));
  }
  bool empty() const;
  /// Lets the threads end by themselves, or with the process: each owns what it runs.
  void leave();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The cores this process may run on (its affinity mask, which taskset narrows: not every core
/// the machine has); at least 1.
unsigned usable_cores();

/// How many files reading threads may hold open at once, beyond those the run keeps for its own
/// (standard streams, a table, the reports, the libraries'): the process's limit of descriptors
/// less those, 0 under a limit as low as that (the files are then read in turn). Windows has no
/// such limit.
unsigned descriptors_for_reading();

}  // namespace zorva::platform
