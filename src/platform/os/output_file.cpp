#include "platform/os/output_file.h"

namespace zorva::platform {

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
  write_all(buffer_);
  buffer_.clear();
}

}  // namespace zorva::platform
