#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace zorva {

/// The cause of every failure for want of memory: a failure of the run, whatever file it names.
inline constexpr const char* out_of_memory = "out of memory";

/// The one failure of a run: the file it concerns, when known, and the cause in plain words.
class Error : public std::exception {
 public:
  explicit Error(std::string cause) : cause_(std::move(cause)) {}
  Error(std::filesystem::path file, std::string cause)
      : file_(std::move(file)), cause_(std::move(cause)) {}

  const char* what() const noexcept override { return cause_.c_str(); }
  const std::string& cause() const { return cause_; }
  const std::optional<std::filesystem::path>& file() const { return file_; }

  /// Names the file, unless a deeper layer named one already.
  void set_file_if_unset(const std::filesystem::path& file) {
    if (!file_) file_ = file;
  }

 private:
  std::optional<std::filesystem::path> file_;
  std::string cause_;
};

}  // namespace zorva
