#include "platform/os/record_file.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/os/termination_state.h"
#include "platform/os/threads.h"

namespace zorva::platform {

// The writer behind the caller: one buffer handed over at a time, written on a thread of its
// own under the termination lock, as the caller's own writes are.
struct RecordFile::Behind {
  enum class State { free, waiting, writing };
  std::mutex mutex;  // taken after the termination lock, never before it
  std::condition_variable changed;
  std::string pending;  // handed over: the file's bytes after on_disk_, while waiting or writing
  std::uint64_t pending_whole = 0;  // the file's bytes of whole records as they were handed over
  State state = State::free;
  std::exception_ptr failure;  // of a write behind, thrown to the caller
  bool stopping = false;
  bool running = false;
  std::unique_ptr<Threads> thread;  // one, of a small stack
};

RecordFile::RecordFile(const Path& path, bool append)
    : file_(path, append ? OutputFile::Mode::append : OutputFile::Mode::replace) {
  const std::uint64_t size = file_.size_at_open();
  size_ = size;
  on_disk_ = size;
  whole_on_disk_ = size;
  whole_ = size;
  buffer_.reserve(buffer_size);
  behind_ = std::make_shared<Behind>();
  behind_->thread = std::make_unique<Threads>();
  behind_->running = behind_->thread->start([this] { write_behind(); });
}

void RecordFile::write_behind() {
  Behind& b = *behind_;
  for (;;) {
    {
      std::unique_lock lock(b.mutex);
      b.changed.wait(lock, [&] { return b.stopping || b.state == Behind::State::waiting; });
      if (b.state != Behind::State::waiting) return;  // stopping, with nothing to write
    }
    const std::lock_guard writing(termination_lock());
    std::unique_lock lock(b.mutex);
    if (b.state != Behind::State::waiting) continue;  // the kept records were written meanwhile
    b.state = Behind::State::writing;
    lock.unlock();
    std::exception_ptr failure;
    try {
      write_out(b.pending, b.pending_whole);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    b.pending.clear();
    // Moved, not copied: the last owner of the failure is the run's thread, which reads it
    // (ThreadSanitizer cannot see the library's count of an exception's owners).
    if (failure) b.failure = std::move(failure);
    b.state = Behind::State::free;
    lock.unlock();
    b.changed.notify_all();
  }
}

void RecordFile::hand_over(bool wait) {
  if (!behind_->running) {
    const std::lock_guard guard(termination_lock());
    write_out(buffer_, whole_.load(std::memory_order_relaxed));
    buffer_.clear();
    return;
  }
  Behind& b = *behind_;
  {
    std::unique_lock lock(b.mutex);
    if (wait)
      wait_for_writer(lock);
    else if (b.failure)
      std::rethrow_exception(b.failure);
    if (b.state != Behind::State::free || buffer_.empty()) return;
    // The watch reads the buffer under this lock: it sees the bytes either here or there.
    b.pending.swap(buffer_);
    b.pending_whole = whole_.load(std::memory_order_relaxed);
    buffer_.reserve(buffer_size);  // never reallocated as it is appended to
    b.state = Behind::State::waiting;
  }
  b.changed.notify_all();
}

void RecordFile::wait_for_writer(std::unique_lock<std::mutex>& lock) {
  behind_->changed.wait(lock, [&] { return behind_->state == Behind::State::free; });
  if (behind_->failure) std::rethrow_exception(behind_->failure);
}

void RecordFile::stop_writing_behind() {
  if (!behind_->running) return;
  Behind& b = *behind_;
  {
    const std::lock_guard lock(b.mutex);
    b.stopping = true;
  }
  b.changed.notify_all();
  b.thread.reset();  // joined once what was handed over is written
  b.running = false;
  if (b.failure) std::rethrow_exception(b.failure);
}

// The file is made to end after its last whole record: what was handed over and not yet
// written, then the buffer, as far as the last commit. Where that is in the buffer, the bytes
// before it were appended before the commit that marked them: they stand, and the hand-over,
// which moves them, waits for the writer's lock, held here. Where a record longer than the
// buffer went to the file in pieces since, the file is cut back to that record's start. The run's
// thread changes the file no more, and the process ends.
void RecordFile::write_kept() {
  end_at_last_commit();
  file_.end_named();
}

void RecordFile::end_at_last_commit() {
  const std::unique_lock behind(behind_->mutex);
  std::string_view pending;
  if (behind_->state == Behind::State::waiting) pending = behind_->pending;
  // After a write that failed, what follows the bytes on the disk is unknown: nothing more is
  // written after it.
  if (!cut_) {
    try {
      const std::uint64_t whole = whole_.load(std::memory_order_acquire);
      if (whole >= on_disk_) {
        const auto committed = static_cast<std::size_t>(whole - on_disk_);
        file_.write_through(pending.substr(0, committed));
        if (committed > pending.size())
          file_.write_through(std::string_view(buffer_.data(), committed - pending.size()));
      } else {
        file_.cut_to(whole);
      }
    } catch (...) {  // the failure that unwinds past the file, if any, is the one to report
      cut_ = true;
    }
  }
  if (cut_) file_.cut_to(whole_on_disk_);
  if (!pending.empty()) {  // written here: never again behind
    behind_->pending.clear();
    behind_->state = Behind::State::free;
  }
}

void RecordFile::write_out(std::string_view bytes, std::uint64_t whole) {
  try {
    file_.write_through(bytes);
  } catch (...) {
    cut_ = true;
    throw;
  }
  on_disk_ += bytes.size();
  whole_on_disk_ = whole;
}

// Not closed: a failure or a signal unwinds past it. The file ends after its last whole record
// and takes its name.
RecordFile::~RecordFile() {
  if (closed_) return;
  try {
    stop_writing_behind();
  } catch (...) {  // the failure that unwinds past us is the one to report
  }
  {
    const std::lock_guard guard(termination_lock());
    end_at_last_commit();
  }
  file_.end_named();
}

// Records are gathered into writes of buffer_size.
void RecordFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > buffer_size) hand_over(true);
  if (bytes.size() >= buffer_size) {
    // After what was handed over: written here, behind nothing.
    if (behind_->running) {
      std::unique_lock lock(behind_->mutex);
      wait_for_writer(lock);
    }
    const std::lock_guard guard(termination_lock());
    write_out(bytes, whole_.load(std::memory_order_relaxed));
  } else {
    buffer_ += bytes;
  }
  size_ += bytes.size();
}

void RecordFile::flush() {
  hand_over(false);
}

void RecordFile::close() {
  stop_writing_behind();
  hand_over(true);  // the rest, here
  // Whatever the close gives: a file whose close failed stays under its name in part.
  closed_ = true;
  file_.close();
}

}  // namespace zorva::platform
