#include "platform/os/read_ahead.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/os/reading_threads.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorva::platform {
namespace {

// Thrown through read_whole_file when the read ahead is dropped while it waits for room.
struct Dropped {};

}  // namespace

void give_back_freed_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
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

ReadAhead::ReadAhead(std::vector<Path> order, Bounds bounds, Digest digest)
    : ReadAhead(std::make_shared<const std::vector<Path>>(std::move(order)), bounds,
                std::move(digest)) {}

ReadAhead::ReadAhead(std::shared_ptr<const std::vector<Path>> paths, Bounds bounds, Digest digest)
    : ReadAhead(paths->size(), path_in(paths), bounds, std::move(digest)) {}

ReadAhead::ReadAhead(std::size_t count, PathOf path_of, Bounds bounds, Digest digest)
    : count_(count),
      path_of_(std::move(path_of)),
      bounds_(bounds),
      digest_(std::move(digest)),
      slots_(std::max(bounds_.files, 1u)),
      threads_(std::make_unique<ReadingThreads>()) {
  // Where no thread can be made, the files are read in turn, when asked for.
  const std::size_t threads = std::min<std::size_t>(bounds_.reads, count_);
  for (std::size_t i = 0; i < threads; ++i)
    if (!threads_->start([this] { work(); })) break;
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  file_room_.notify_all();
  byte_room_.notify_all();
  threads_.reset();  // joins them
}

void ReadAhead::work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    // No further ahead than the reads in flight need to keep the caller from waiting: more
    // would cost memory and gain nothing.
    file_room_.wait(lock, [&] {
      return stopping_ || in_turn_ || next_start_ == count_ ||
             next_start_ - next_take_ < slots_.size();
    });
    if (stopping_ || in_turn_ || next_start_ == count_) return;
    const std::size_t i = next_start_++;
    lock.unlock();
    FileBytes bytes;
    std::exception_ptr failure;
    std::uint64_t charged = 0;
    bool in_turn = false;
    try {
      bytes = read_whole_file(path_of_(i), bounds_.file_bytes, [&](std::uint64_t size) {
        // Room for each buffer before it is made, a file that grows as it is read charged
        // again for its larger one: the one the caller takes next is always read, so that the
        // bound never holds the caller up.
        const std::uint64_t more = size > charged ? size - charged : 0;
        std::unique_lock room(mutex_);
        byte_room_.wait(
            room, [&] { return stopping_ || i == next_take_ || held_ + more <= bounds_.bytes; });
        if (stopping_) throw Dropped{};
        held_ += more;
        charged = size;
      });
      if (digest_) digest_(i, bytes);
    } catch (const Dropped&) {
      return;
    } catch (const OutOfDescriptors&) {
      // This file and every one not begun are left to the caller, who reads them in turn, as
      // without reading ahead: the descriptors the reads ahead would take are its.
      in_turn = true;
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    Slot& slot = slot_of(i);
    slot.bytes = std::move(bytes);
    slot.failure = failure;
    slot.charged = charged;
    slot.in_turn = in_turn;
    if (in_turn) in_turn_ = true;
    slot.done = true;
    lock.unlock();
    read_done_.notify_one();
  }
}

bool ReadAhead::would_wait() {
  const std::lock_guard lock(mutex_);
  return !threads_->empty() && next_take_ < count_ && next_take_ < next_start_ &&
         !slot_of(next_take_).done;
}

FileBytes ReadAhead::read_in_turn(std::size_t index) {
  FileBytes bytes = read_whole_file(path_of_(index), bounds_.file_bytes);
  if (digest_) digest_(index, bytes);
  return bytes;
}

FileBytes ReadAhead::next(const Path& path) {
  {
    const std::lock_guard lock(mutex_);
    if (next_take_ == count_ || path_of_(next_take_) != path)
      throw std::logic_error("a file read out of the order given: " + path.string());
  }
  return next(next_take_);
}

FileBytes ReadAhead::next(std::size_t index) {
  std::unique_lock lock(mutex_);
  if (index != next_take_ || index >= count_)
    throw std::logic_error("a file read out of the order given: " + std::to_string(index));
  // Without threads, or once they left the reads not begun to the caller.
  if (threads_->empty() || (in_turn_ && index >= next_start_)) {
    ++next_take_;
    lock.unlock();
    file_room_.notify_one();
    return read_in_turn(index);
  }
  Slot& slot = slot_of(next_take_);
  read_done_.wait(lock, [&] { return slot.done; });
  ++next_take_;
  held_ -= slot.charged;
  FileBytes bytes = std::move(slot.bytes);
  const std::exception_ptr failure = slot.failure;
  const bool in_turn = slot.in_turn;
  slot = Slot{};
  lock.unlock();
  file_room_.notify_one();
  byte_room_.notify_all();  // the bytes given back, and the next file is always read
  if (failure) std::rethrow_exception(failure);
  if (in_turn) return read_in_turn(index);
  return bytes;
}

}  // namespace zorva::platform
