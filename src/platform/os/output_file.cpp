#include "platform/os/output_file.h"

#include <mutex>

#include "platform/os/termination.h"

namespace zorva::platform {

std::atomic<OutputFile*> kept_on_termination = nullptr;

std::mutex& termination_lock() {
  static std::mutex lock;
  return lock;
}

// The buffer is read where it stands: it never grows past its reserve.
void OutputFile::write_kept() {
  const OutputFile* file = kept_on_termination.load();
  if (file == nullptr) return;
  write_raw(file->handle_, std::string_view(file->buffer_.data(),
                                            file->committed_.load(std::memory_order_relaxed)));
}

void OutputFile::let_go() {
  OutputFile* self = this;
  kept_on_termination.compare_exchange_strong(self, nullptr);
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
  // Nothing is committed while it is written: a handler that comes in between writes no record
  // twice.
  committed_.store(0, std::memory_order_relaxed);
  write_all(buffer_);
  buffer_.clear();
}

}  // namespace zorva::platform
