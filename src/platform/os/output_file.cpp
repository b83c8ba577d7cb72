#include "platform/os/output_file.h"

#include <cstdio>
#include <random>
#include <system_error>

namespace zorva::platform {
namespace {

// This run's own mark in the names it writes under: a random number, so that two runs at once in
// one folder (two users on one share) never write under one name.
const std::string& run_mark() {
  static const std::string mark = [] {
    std::random_device random;
    const std::uint64_t bits = (std::uint64_t{random()} << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(text);
  }();
  return mark;
}

}  // namespace

Path OutputFile::part_name(const Path& path) {
  Path part = path;
  part += "." + run_mark() + ".part";
  return part;
}

std::optional<std::string_view> OutputFile::written_under(std::string_view name) {
  // NAME, a dot, 16 hexadecimal digits and ".part"; or NAME.part, as runs before named them.
  if (!name.ends_with(".part")) return std::nullopt;
  name.remove_suffix(5);
  constexpr std::size_t mark = 17;
  if (name.size() > mark && name[name.size() - mark] == '.' &&
      name.substr(name.size() - mark + 1).find_first_not_of("0123456789abcdef") ==
          std::string_view::npos)
    name.remove_suffix(mark);
  if (name.empty()) return std::nullopt;
  return name;
}

void OutputFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > buffer_size) {
    write_all(buffer_);
    buffer_.clear();
  }
  if (bytes.size() >= buffer_size)
    write_all(bytes);
  else
    buffer_ += bytes;
}

void OutputFile::write_through(std::string_view bytes) {
  write_all(bytes);
}

void OutputFile::close() {
  if (handle_ != -1) {
    write_all(buffer_);
    buffer_.clear();
    close_handle();
  }
  take_own_name();
}

void OutputFile::hand_over() {
  if (handle_ == -1) return;
  write_all(buffer_);
  buffer_.clear();
  close_handle();
}

void OutputFile::take_back() {
  if (handle_ == -1) open_again();
}

void OutputFile::end_named() noexcept {
  try {
    if (handle_ != -1) close_handle();
  } catch (...) {  // what was written stands as far as it got
  }
  try {
    take_own_name();
  } catch (...) {  // left under its name in part: the truth about it
  }
}

OutputFile::~OutputFile() {
  try {
    if (handle_ != -1) close_handle();
  } catch (...) {  // the failure that unwinds past it, if any, is the one to report
  }
  if (mode_ == Mode::whole && !named_) {
    std::error_code ignored;
    std::filesystem::remove(part_, ignored);
  }
}

void write_whole_file(const Path& path, std::string_view bytes) {
  OutputFile file(path, OutputFile::Mode::whole);
  file.write(bytes);
  file.close();
}

}  // namespace zorva::platform
