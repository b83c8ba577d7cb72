#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::test {

/// A zip archive of the given members (name, content), deflated, in memory.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& members);

/// A workbook package whose one sheet, "data" unless named otherwise, has this sheetData
/// content; shared strings (the <si> items) and styles (the whole styleSheet content) when given.
std::string make_workbook(std::string_view sheet_data, std::string_view shared_items = {},
                          std::string_view style_sheet = {}, std::string_view sheet_name = "data",
                          std::string_view workbook_pr = {});

/// The parts (name, content) of the workbook make_workbook zips.
std::vector<std::pair<std::string, std::string>> workbook_parts(
    std::string_view sheet_data, std::string_view shared_items = {},
    std::string_view style_sheet = {}, std::string_view sheet_name = "data",
    std::string_view workbook_pr = {});

/// An OpenDocument package whose content.xml has this office:spreadsheet content.
std::string make_opendocument(std::string_view spreadsheet);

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

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);

/// The folder of the committed test files.
std::filesystem::path test_data();
/// The shared corpus of real-world spreadsheets; empty when it is not beside the repository.
std::filesystem::path corpus();

}  // namespace zorva::test

namespace zorva::test {

/// What a run of a program gave.
struct ProgramResult {
  int exit_status = -1;
  std::string out;
  std::string err;
  long peak_rss_kib = 0;
};

/// Runs the command in the folder with this standard input (then its end); as an ordinary user
/// (nobody) when the tests run as root and `unprivileged` is set.
ProgramResult run_program(const std::vector<std::string>& command, const std::filesystem::path& cwd,
                          std::string_view input, bool unprivileged = false);

/// Runs the command in the folder with its standard output a pipe; once `lines` lines came
/// through it, calls `then` and kills the program (SIGKILL), as a user ends a run. `out` is
/// those lines.
ProgramResult run_killed_after_lines(const std::vector<std::string>& command,
                                     const std::filesystem::path& cwd, int lines,
                                     const std::function<void()>& then);

/// Runs the command in the folder on a terminal of its own (a new pseudo-terminal as its
/// standard input, output and error), pressing Enter every fifth of a second until it ends;
/// `out` is the text the terminal showed (see terminal_text).
ProgramResult run_on_terminal(const std::vector<std::string>& command,
                              const std::filesystem::path& cwd);

/// The text of what a program wrote to a terminal: carriage returns and control sequences
/// dropped, cursor moves to the right read as spaces (Wine's console draws spaces so).
std::string terminal_text(std::string_view shown);

/// Today on the local calendar as the output folder names it: DD-MM-YYYY.
std::string today_text();

}  // namespace zorva::test

namespace zorva::test {

/// One member of a zip archive written byte by byte, for archives no zip library would write.
struct RawMember {
  std::string name;
  std::string data;              ///< as stored: already compressed when method is 8
  std::uint16_t method = 0;      ///< 0 stored, 8 deflated
  std::uint32_t crc = 0;         ///< 0: the CRC-32 of data (stored members only)
  std::uint64_t size = 0;        ///< inflated size; 0: the size of data
  bool data_descriptor = false;  ///< sizes and CRC after the data, not in the local header
};

/// A zip archive of the members in this order.
std::string make_raw_zip(const std::vector<RawMember>& members);

/// Raw deflate data that inflates to `count` times `block`, built without compressing it all.
RawMember deflated_repeat(std::string name, std::string_view prefix, std::string_view block,
                          std::uint64_t count, std::string_view suffix);

}  // namespace zorva::test
