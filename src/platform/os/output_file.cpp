#include "platform/os/output_file.h"

#include <mutex>

#include "platform/error.h"
#include "platform/os/termination_state.h"

namespace zorva::platform {

// The file is made to end after its last whole record. Where that is in the buffer, the bytes
// before it were appended before the commit that marked them: they stand, and flush, which
// changes them, waits for the lock the caller holds. Where a record longer than the buffer went
// to the file in pieces since, the file is cut back to that record's start. The run's thread
// changes the file no more, and the process ends.
void OutputFile::write_kept() {
  OutputFile* file = kept_on_termination.load();
  if (file == nullptr) return;
  file->end_at_last_commit();
  try {
    file->take_own_name();
  } catch (...) {  // the process ends now: nothing is left to tell
  }
}

void OutputFile::end_at_last_commit() {
  try {
    const std::uint64_t whole = whole_.load(std::memory_order_acquire);
    if (whole >= on_disk_)
      write_all(std::string_view(buffer_.data(), static_cast<std::size_t>(whole - on_disk_)));
    else
      truncate_handle(handle_, whole);
  } catch (...) {  // the failure that unwinds past the file, if any, is the one to report
  }
}

void OutputFile::take_own_name() {
  rename_over(part_, path_);
  named_ = true;
}

// Not closed, or closed but not named: a failure unwinds past it.
OutputFile::~OutputFile() {
  if (handle_ != -1) {
    if (mode_ != Mode::whole) {
      const std::lock_guard guard(termination_lock());
      end_at_last_commit();
    }
    close_handle(handle_);
    handle_ = -1;
    if (mode_ != Mode::whole) try {
        take_own_name();
      } catch (...) {
      }
  }
  if (mode_ == Mode::whole && !named_) {
    std::error_code ignored;
    std::filesystem::remove(part_, ignored);
  }
}

// Records are gathered into writes of buffer_size; the opening, the writes themselves and the
// closing are the platform's.
void OutputFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > buffer_size) flush();
  if (bytes.size() >= buffer_size) {
    const std::lock_guard guard(termination_lock());
    write_all(bytes);
    on_disk_ += bytes.size();
  } else {
    buffer_ += bytes;
  }
  size_ += bytes.size();
}

void OutputFile::flush() {
  const std::lock_guard guard(termination_lock());
  write_all(buffer_);
  on_disk_ += buffer_.size();
  buffer_.clear();
}

void write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  OutputFile file(path, OutputFile::Mode::whole);
  file.write(bytes);
  file.close();
}

}  // namespace zorva::platform
