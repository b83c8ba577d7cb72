// The built program run as a user runs it: in a folder, with standard input, on a terminal of
// its own, or killed in the middle of a run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

/// Runs the command in the folder with its standard output a pipe that nobody reads (closed at
/// its other end, as `| head` leaves it), and standard input at its end.
ProgramResult run_with_closed_output(const std::vector<std::string>& command,
                                     const std::filesystem::path& cwd);

/// Runs the command in the folder with its standard output a pipe; once `lines` lines came
/// through it, calls `then` and sends the program `signal` (SIGTERM, a closed terminal's SIGHUP,
/// Ctrl+C's SIGINT, or SIGKILL), as a user ends a run, and waits for its end. `out` is what
/// came through the pipe by then: those lines and any the program wrote after them.
/// Where `thread` is set, the signal goes to one thread of the program only (tgkill, as a
/// debugger or a library's raise sends it): its first (the run's own) where `thread` is 0, its
/// newest other thread where it is 1.
ProgramResult run_killed_after_lines(
    const std::vector<std::string>& command, const std::filesystem::path& cwd, int lines,
    int signal, const std::function<void()>& then = [] {}, int thread = -1);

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
