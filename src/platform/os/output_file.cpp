#include "platform/os/output_file.h"

#include <mutex>

#include "platform/error.h"
#include "platform/os/termination_state.h"

namespace zorva::platform {

// The file is made to end after its last whole record. Where that is in the buffer, the bytes
// before it were appended before the commit that marked them: they stand, and flush, which
// changes them, waits for the lock the caller holds. Where a record longer than the buffer went
// to the file in pieces since, the file is cut back to that record's start.
void OutputFile::write_kept() {
  OutputFile* file = kept_on_termination.load();
  if (file == nullptr) return;
  try {
    const std::uint64_t whole = file->whole_.load(std::memory_order_acquire);
    if (whole >= file->on_disk_)
      file->write_all(
          std::string_view(file->buffer_.data(), static_cast<std::size_t>(whole - file->on_disk_)));
    else
      truncate_handle(file->handle_, whole);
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
  std::filesystem::path part = path;
  part += ".part";
  try {
    OutputFile file(part, OutputFile::Mode::replace);
    file.write(bytes);
    file.close();
    OutputFile::rename_over(part, path);
  } catch (const Error& error) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw Error(path, error.cause());  // the user knows the file by its own name
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw;
  }
}

}  // namespace zorva::platform
