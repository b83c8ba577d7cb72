#include "platform/os/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/os/termination.h"
#include "platform/os/threads.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorva::platform {
namespace {

// Thrown through read_whole_file when the read ahead is dropped while it waits for room.
struct Dropped {};

}  // namespace

void ReadTimes::took(double ms) {
  average_ms_ = average_ms_ == 0 ? ms : 0.9 * average_ms_ + 0.1 * ms;
}

bool ReadTimes::one_more_read() {
  // Reads of forms that take longer than this, on average: a drive whose every request takes
  // 5 ms or more (a form's read is four or five of them), where more reads in flight help.
  constexpr double slow_read_ms = 15;
  // More reads in flight help only while each takes about as long as before: a drive whose
  // requests take long answers more at once in the same time. Where reads take longer the more
  // are in flight, the drive is busy, not far, and more would only queue (at 1 ms a request, 32
  // reads in flight read a tree slower than 8).
  constexpr double busy_drive = 1.25;
  if (average_ms_ <= slow_read_ms) return false;
  if (before_more_ms_ == 0) before_more_ms_ = average_ms_;
  return average_ms_ < busy_drive * before_more_ms_;
}

void give_back_freed_memory(std::uint64_t bytes) {
#if defined(__GLIBC__)
  constexpr std::uint64_t every = 64ull << 20;
  static std::atomic<std::uint64_t> taken{0};
  if (taken.fetch_add(bytes) + bytes < every) return;
  taken.store(0);  // two threads that pass it at once each give back: no harm
  ::malloc_trim(0);
#else
  (void)bytes;
#endif
}

void prepare_memory_for_reading_ahead() {
#if defined(__GLIBC__)
  // A file's buffer is made on a reading thread and freed on the caller's: from the threads'
  // own heaps glibc would keep them, some tens of MiB of large forms over the bound. Buffers of
  // a MiB and more are mapped and given back whole.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

namespace {

ReadAhead::PathOf path_in(std::shared_ptr<const std::vector<Path>> paths) {
  return [paths = std::move(paths)](std::size_t index) { return (*paths)[index]; };
}

}  // namespace

// What the reading threads share with the caller. A thread holds it for as long as it runs: one
// left in a read that never ends, past the caller's end, keeps it.
struct ReadAhead::State {
  struct Slot {
    bool done = false;
    FileBytes bytes;
    std::exception_ptr failure;
    std::uint64_t charged = 0;  // to held
    bool in_turn = false;       // no descriptor was free: the caller reads it
    bool reading = false;       // its read under way
  };
  State(std::size_t count, PathOf path_of, Bounds bounds, Digest digest, Reused reused)
      : count(count),
        path_of(std::move(path_of)),
        bounds(bounds),
        digest(std::move(digest)),
        reused(std::move(reused)),
        slots(in_flight(bounds)),
        files(std::max(bounds.files, 1u)) {}
  Slot& slot_of(std::size_t index) { return slots[index % slots.size()]; }

  const std::size_t count;
  const PathOf path_of;  // the caller's, as the digest is: used while the caller is there only
  const Bounds bounds;
  const Digest digest;
  const Reused reused;      // the caller's too
  std::vector<Slot> slots;  // a ring of the files in flight
  std::mutex mutex;
  // Each wakes only who may go on: a thread when a file is taken (one more may be read ahead),
  // threads waiting for room for their bytes when bytes are given back, the caller when a read
  // is done, and the caller's end when no thread uses what the caller owns.
  std::condition_variable file_room;
  std::condition_variable byte_room;
  std::condition_variable read_done;
  std::condition_variable callers_own_unused;
  std::size_t files;  // read ahead at most, not yet taken: grows with the threads
  unsigned threads = 0;
  std::size_t next_start = 0;
  std::size_t next_take = 0;
  std::uint64_t held = 0;
  bool stopping = false;
  bool in_turn = false;            // a read found no descriptor free: the caller reads the rest
  unsigned using_callers_own = 0;  // threads that make a path or digest a file
  ReadTimes read_times;
  unsigned reading = 0;  // threads in a read
};

ReadAhead::ReadAhead(std::vector<Path> order, Bounds bounds, Digest digest)
    : ReadAhead(std::make_shared<const std::vector<Path>>(std::move(order)), bounds,
                std::move(digest)) {}

ReadAhead::ReadAhead(std::shared_ptr<const std::vector<Path>> paths, Bounds bounds, Digest digest)
    : ReadAhead(paths->size(), path_in(paths), bounds, std::move(digest)) {}

ReadAhead::ReadAhead(std::size_t count, PathOf path_of, Bounds bounds, Digest digest, Reused reused)
    : state_(std::make_shared<State>(count, std::move(path_of), bounds, std::move(digest),
                                     std::move(reused))),
      threads_(std::make_unique<Threads>()),
      // A request to end the run wakes the caller's wait for a read.
      wake_([state = state_.get()] {
        { const std::lock_guard lock(state->mutex); }
        state->read_done.notify_all();
      }) {
  // Where no thread can be made, the files are read in turn, when asked for.
  const std::size_t threads = std::min<std::size_t>(bounds.reads, count);
  for (std::size_t i = 0; i < threads; ++i) {
    if (!threads_->start([state = state_] { work(state); })) break;
    ++state_->threads;
  }
}

ReadAhead::~ReadAhead() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->file_room.notify_all();
  state_->byte_room.notify_all();
  // A digest under way ends soon (its bounds are the file's): it uses what the caller owns.
  state_->callers_own_unused.wait(lock, [&] { return state_->using_callers_own == 0; });
  const bool reads_under_way = state_->reading > 0;
  lock.unlock();
  if (reads_under_way)
    threads_->leave();
  else
    threads_.reset();  // joins them: each ends at once
}

std::size_t ReadAhead::in_flight(const Bounds& bounds) {
  return std::max({bounds.files, 2 * bounds.most_reads, 1u});
}

std::size_t ReadAhead::threads() const {
  const std::lock_guard lock(state_->mutex);
  return state_->threads;
}

void ReadAhead::work(const std::shared_ptr<State>& state) {
  State& s = *state;
  for (;;) {
    std::unique_lock lock(s.mutex);
    // No further ahead than the reads in flight need to keep the caller from waiting: more
    // would cost memory and gain nothing.
    s.file_room.wait(lock, [&] {
      return s.stopping || s.in_turn || s.next_start == s.count ||
             s.next_start - s.next_take < s.files;
    });
    if (s.stopping || s.in_turn || s.next_start == s.count) return;
    const std::size_t i = s.next_start++;
    if (s.reused && s.reused(i)) {  // the caller has its bytes: done at once
      s.slot_of(i).done = true;
      lock.unlock();
      s.read_done.notify_one();
      continue;
    }
    ++s.reading;
    s.slot_of(i).reading = true;
    // Made under the lock, as the caller's own (its paths share their folders); memory that runs
    // out here is the file's failure, not the thread's end.
    std::optional<Path> path;
    std::exception_ptr failure;
    try {
      path = s.path_of(i);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.unlock();
    FileBytes bytes;
    std::uint64_t charged = 0;
    bool in_turn = false;
    bool read = false;
    const auto read_started = std::chrono::steady_clock::now();
    try {
      if (failure) std::rethrow_exception(failure);
      bytes = read_whole_file(*path, s.bounds.file_bytes, [&](std::uint64_t size) {
        // Room for each buffer before it is made, a file that grows as it is read charged
        // again for its larger one: the one the caller takes next is always read, so that the
        // bound never holds the caller up.
        const std::uint64_t more = size > charged ? size - charged : 0;
        std::unique_lock room(s.mutex);
        s.byte_room.wait(room, [&] {
          return s.stopping || i == s.next_take || s.held + more <= s.bounds.bytes;
        });
        if (s.stopping) throw Dropped{};
        s.held += more;
        charged = size;
      });
      lock.lock();
      --s.reading;
      s.slot_of(i).reading = false;
      const double took =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - read_started)
              .count();
      s.read_times.took(took);
      if (s.stopping) return;  // the caller is gone, or going: nothing of its own is touched
      read = true;
      ++s.using_callers_own;
      lock.unlock();
      if (s.digest) s.digest(i, bytes);
    } catch (const Dropped&) {
    } catch (const OutOfDescriptors&) {
      // This file and every one not begun are left to the caller, who reads them in turn, as
      // without reading ahead: the descriptors the reads ahead would take are its.
      in_turn = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!lock.owns_lock()) lock.lock();
    if (read) {
      --s.using_callers_own;
    } else if (s.slot_of(i).reading) {  // the read failed
      --s.reading;
      s.slot_of(i).reading = false;
    }
    if (s.stopping) {
      s.callers_own_unused.notify_all();
      return;
    }
    State::Slot& slot = s.slot_of(i);
    slot.bytes = std::move(bytes);
    // Moved, not copied: the caller, which reads the failure, is its last owner (ThreadSanitizer
    // cannot see the library's count of an exception's owners).
    slot.failure = std::move(failure);
    slot.charged = charged;
    slot.in_turn = in_turn;
    if (in_turn) s.in_turn = true;
    slot.done = true;
    lock.unlock();
    s.read_done.notify_one();
  }
}

bool ReadAhead::would_wait() {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  return !threads_->empty() && s.next_take < s.count && s.next_take < s.next_start &&
         !s.slot_of(s.next_take).done;
}

FileBytes ReadAhead::read_in_turn(std::size_t index) {
  if (state_->reused && state_->reused(index)) return FileBytes();
  FileBytes bytes = read_whole_file(state_->path_of(index), state_->bounds.file_bytes);
  if (state_->digest) state_->digest(index, bytes);
  return bytes;
}

FileBytes ReadAhead::next(const Path& path) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->next_take == state_->count || state_->path_of(state_->next_take) != path)
      throw std::logic_error("a file read out of the order given: " + path.string());
  }
  return next(state_->next_take);
}

FileBytes ReadAhead::next(std::size_t index) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (index != s.next_take || index >= s.count)
    throw std::logic_error("a file read out of the order given: " + std::to_string(index));
  // Without threads, or once they left the reads not begun to the caller.
  if (threads_->empty() || (s.in_turn && index >= s.next_start)) {
    ++s.next_take;
    lock.unlock();
    s.file_room.notify_one();
    return read_in_turn(index);
  }
  State::Slot& slot = s.slot_of(s.next_take);
  // Waiting for a read while reads take long (the drive's every request does): reads are what
  // holds the caller up, and more of them in flight help, while they take no longer for it.
  // One more, up to the most.
  if (!slot.done && slot.reading && s.threads < s.bounds.most_reads &&
      s.read_times.one_more_read()) {
    ++s.threads;
    s.files = std::max<std::size_t>(s.files, 2 * s.threads);
    lock.unlock();
    const bool started = threads_->start([state = state_] { work(state); });
    lock.lock();
    if (!started) --s.threads;
    s.file_room.notify_all();
  }
  s.read_done.wait(lock, [&] { return slot.done || RunEnding::requested(); });
  if (!slot.done) throw EndRequested{};  // the read is left as at the end: dropped when done
  ++s.next_take;
  s.held -= slot.charged;
  FileBytes bytes = std::move(slot.bytes);
  const std::exception_ptr failure = slot.failure;
  const bool in_turn = slot.in_turn;
  slot = State::Slot{};
  lock.unlock();
  s.file_room.notify_one();
  s.byte_room.notify_all();  // the bytes given back, and the next file is always read
  if (failure) std::rethrow_exception(failure);
  if (in_turn) return read_in_turn(index);
  return bytes;
}

}  // namespace zorva::platform
