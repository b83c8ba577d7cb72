#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/os/fs.h"
#include "platform/os/termination.h"
#include "platform/os/threads.h"

namespace zorva::platform {

/// How long reads take, and from that whether one more read in flight would help a caller that
/// waits for one: on a drive whose every request takes long (a share over a VPN), not on one that
/// is busy (where reads take longer the more are in flight).
class ReadTimes {
 public:
  /// A read took `ms`: an average that follows the last reads.
  void took(double ms);
  /// Whether to keep one more read in flight, the caller waiting for one; the first yes sets the
  /// read time the later ones are held against.
  bool one_more_read();

 private:
  double average_ms_ = 0;
  double before_more_ms_ = 0;  // the average when the first read more was kept in flight
};

/// Reads files ahead of their turn, several at once, on threads of its own, and hands each
/// file's bytes (or the failure of its read) to the caller in the order it was given. On a
/// network drive the round trips of the reads then overlap each other and the caller's work.
/// The caller sees what read_whole_file gives (within bounds.file_bytes), only sooner: each file is
/// read once per place in the order, whole, by one read_whole_file.
class ReadAhead {
 public:
  struct Bounds {
    unsigned reads = 8;                       // reads in flight at once
    unsigned files = 16;                      // files read (or being read) and not yet taken
    std::uint64_t bytes = 64ull << 20;        // their bytes
    std::uint64_t file_bytes = 256ull << 20;  // of one file: a larger one is refused unread
    // Reads in flight at most, where the caller waits long for reads (a drive whose every
    // request takes long): one more each time, and two more files not yet taken with it.
    unsigned most_reads = 0;
  };

  /// What is made of a file's bytes on the thread that read them, before the caller takes it
  /// (the `index` of the file in the order): the caller's own work, done ahead, its failure the
  /// file's, thrown at next(). Where there are no threads it runs in next(), on the caller's.
  using Digest = std::function<void(std::size_t index, FileBytes& bytes)>;

  /// The path of the file at `index` of the order, made when it is read: an order of a hundred
  /// thousand forms holds no path of its own for each.
  using PathOf = std::function<Path(std::size_t index)>;

  /// Whether the place at `index` of the order is the file of the place before it, whose bytes
  /// the caller keeps from then: it is not read again, and next() gives no bytes for it.
  using Reused = std::function<bool(std::size_t index)>;

  /// Starts reading the `count` files of the order, in that order; a file may come more than
  /// once.
  ReadAhead(std::size_t count, PathOf path_of, Bounds bounds, Digest digest = {},
            Reused reused = {});
  /// The same over a list of paths.
  ReadAhead(std::vector<Path> order, Bounds bounds, Digest digest = {});
  explicit ReadAhead(std::vector<Path> order) : ReadAhead(std::move(order), Bounds{}) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  /// Drops the reads not begun, and waits for the digests under way. A read under way is not
  /// waited for (a drive that stopped answering may never end it): its thread is left to end
  /// with it, or with the process, and then touches nothing of the caller's.
  ~ReadAhead();

  /// Whether next() would wait for a reading thread: the next file's read (and digest) is not
  /// done yet.
  bool would_wait();
  /// The bytes of the next file of the order, which must be `path`; the Error of its read is
  /// thrown here, and EndRequested where a request to end the run comes while it waits.
  FileBytes next(const Path& path);
  /// The bytes of the next file of the order, which must be the one at `index`.
  FileBytes next(std::size_t index);
  /// How many files are read ahead at most, not yet taken: the file at `index` of the order is
  /// in flight with no other of the same `index % in_flight(bounds)`.
  static std::size_t in_flight(const Bounds& bounds);
  /// How many reading threads there are: `bounds.reads`, and more where reads were waited for.
  std::size_t threads() const;

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state);
  ReadAhead(std::shared_ptr<const std::vector<Path>> paths, Bounds bounds, Digest digest);
  FileBytes read_in_turn(std::size_t index);

  std::shared_ptr<State> state_;  // shared with the reading threads, which may outlive this
  std::unique_ptr<Threads> threads_;
  WakeOnEndRequest wake_;
};

/// How many reads a run keeps in flight, given the cores it may run on: each reading thread
/// parses what it read too, so one a core, and never fewer than 8, since on a network drive the
/// reads' round trips, not the cores, bound how many are worth having; at most 16.
constexpr unsigned reads_in_flight(unsigned usable_cores) {
  return usable_cores < 8 ? 8 : usable_cores > 16 ? 16 : usable_cores;
}

/// After a large parse on a reading thread that took about `bytes`: once such parses took 64 MiB
/// together since the last time, the memory they freed goes back to the system. Each thread
/// allocates from a heap of its own; what one parse freed would otherwise stay in its thread's
/// heap while the next parse, on another thread, takes as much again (a form of 300,000 XML names
/// costs 20 MiB twice). Giving back walks every heap and hands its pages to the system, which the
/// next parses fault in again: after every large form, it was a third of a run's time on real
/// forms; so, a cost that does not grow with the forms, and no more than 64 MiB held for it.
void give_back_freed_memory(std::uint64_t bytes);

/// Once, as the process starts: the buffers that reading threads make and the caller frees are
/// given back to the system, not kept in the threads' heaps.
void prepare_memory_for_reading_ahead();

}  // namespace zorva::platform
