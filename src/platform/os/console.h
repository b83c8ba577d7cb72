#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorva::platform {

/// Writes text to standard output; "\n" ends a line as the console expects.
void write_out(std::string_view text);

/// Gives standard input, output and error the null device where they are closed, so that no
/// file the run opens takes their place, and makes a write to a pipe nobody reads a failed
/// write (reported as such) rather than the silent end of the process. Called first.
void prepare_standard_streams();

/// Sends what standard output holds on, so that a line shows before a slow step; throws Error
/// when it cannot be written.
void flush_out();

/// The words for a failed write to standard output, given the C library's errno: a pipe that
/// nobody reads any more is "Broken pipe" on every platform.
std::string output_failure_cause(int error_number);

/// Writes one line to standard error, after what standard output holds so far.
void write_error_line(std::string_view line);

/// Sends what standard output holds on (see flush_out), then waits for a line on standard
/// input; returns at its end too.
void wait_for_line();

/// Whether the console is a window the program was given for itself (started by a double-click
/// on Windows), which closes as soon as the program ends.
bool console_is_own_window();

/// While it lives, the console window's title shows how many of `total` forms the run has read
/// (Windows, see count_title; elsewhere nothing), and the title it had comes back at its end.
class CountInTitle {
 public:
  explicit CountInTitle(std::uint64_t total);
  CountInTitle(const CountInTitle&) = delete;
  CountInTitle& operator=(const CountInTitle&) = delete;
  ~CountInTitle();
  /// `read` forms are read, or being read.
  void show(std::uint64_t read);

 private:
  [[maybe_unused]] std::uint64_t total_;  // of the Windows title only
  std::wstring before_;  // the title before; empty where there is none to give back
};

}  // namespace zorva::platform
