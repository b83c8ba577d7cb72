// Temporary trees of files for the tests, and the committed files they read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorva::test {

/// A fresh folder, removed with its content at the end of the test.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes the file, making its folders.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);

/// The folder of the committed test files.
std::filesystem::path test_data();
/// The shared corpus of real-world spreadsheets; empty when it is not there.
std::filesystem::path corpus();

}  // namespace zorva::test
