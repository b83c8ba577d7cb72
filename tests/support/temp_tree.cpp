/*
 * Gives tests a scratch folder that lives as long as its TempDir, whole-file reads and writes that
 * throw on failure, and the folders of test data fixed at build time.
 */
#include "support/temp_tree.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zorva::test {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("zorva-test-" + std::to_string(random()));
    // False means the name is already taken, so another number is tried; other errors throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Access is restored first, since a test may have restricted the folder. Errors go to ec because
  // a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::all, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::filesystem::path test_data() {
  return ZORVA_TEST_DATA;
}

std::filesystem::path corpus() {
  const std::filesystem::path path = ZORVA_CORPUS;
  return std::filesystem::is_directory(path) ? path : std::filesystem::path();
}

}  // namespace zorva::test
