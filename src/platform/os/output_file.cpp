#include "platform/os/output_file.h"

#include <mutex>

#include "platform/os/termination_state.h"

namespace zorva::platform {

// The bytes up to the mark were written before it was set: they stand, and flush, which
// changes them, waits for the lock that the caller holds.
void OutputFile::write_kept() {
  OutputFile* file = kept_on_termination.load();
  if (file == nullptr) return;
  try {
    file->write_all(
        std::string_view(file->buffer_.data(), file->committed_.load(std::memory_order_acquire)));
  } catch (...) {  // the process ends now: nothing is left to tell
  }
}

OutputFile::~OutputFile() {
  if (handle_ == -1) return;
  try {
    flush();
  } catch (...) {  // the failure that unwinds past us is the one to report
  }
  close_handle(handle_);
}

// Records are gathered into writes of buffer_size; the opening, the writes themselves and the
// closing are the platform's.
void OutputFile::write(std::string_view bytes) {
  size_ += bytes.size();
  if (buffer_.size() + bytes.size() > buffer_size) flush();
  if (bytes.size() >= buffer_size)
    write_all(bytes);
  else
    buffer_ += bytes;
}

void OutputFile::flush() {
  const std::lock_guard guard(termination_lock());
  // Nothing is committed while it is written: a kept write that comes after writes no record
  // twice.
  committed_.store(0, std::memory_order_relaxed);
  write_all(buffer_);
  buffer_.clear();
}

}  // namespace zorva::platform
