#include "support/run_program.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>

namespace zorva::test {
namespace {

// The words as execvp takes them; they live as long as `words`.
std::vector<char*> argv_of(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& command, const std::filesystem::path& cwd,
                          std::string_view input, bool unprivileged) {
  TempDir io;
  std::vector<std::string> words = command;
  const bool drop_root = unprivileged && ::geteuid() == 0;
  TempDir bin;
  if (drop_root) {
    // The program may live where nobody cannot reach it (a clone in a folder of mode 0700): the
    // unprivileged run gets a copy in a folder of its own.
    namespace fs = std::filesystem;
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
    const fs::path copy = bin.path() / fs::path(words[0]).filename();
    fs::copy_file(words[0], copy);
    fs::permissions(copy, readable);
    fs::permissions(bin.path(), readable);
    words[0] = copy.string();
  }
  std::vector<char*> argv = argv_of(words);
  write_bytes(io.path() / "in", input);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open((io.path() / "in").c_str(), O_RDONLY);
    const int out = ::open((io.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((io.path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    if (drop_root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  ProgramResult result;
  result.peak_rss_kib = usage.ru_maxrss;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_bytes(io.path() / "out");
  result.err = read_bytes(io.path() / "err");
  return result;
}

ProgramResult run_with_closed_output(const std::vector<std::string>& command,
                                     const std::filesystem::path& cwd) {
  TempDir io;
  std::vector<char*> argv = argv_of(command);
  int output[2];
  if (::pipe(output) != 0) return {};
  ::close(output[0]);  // nobody reads: every write to the pipe fails
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open((io.path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(output[1], 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.err = read_bytes(io.path() / "err");
  return result;
}

ProgramResult run_killed_after_lines(const std::vector<std::string>& command,
                                     const std::filesystem::path& cwd, int lines, int signal,
                                     const std::function<void()>& then, int thread) {
  std::vector<char*> argv = argv_of(command);
  int output[2], input[2], error[2];
  if (::pipe(output) != 0 || ::pipe(input) != 0 || ::pipe(error) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Standard input stays open and empty: at its end the program waits for Enter.
    if (::dup2(input[0], 0) < 0 || ::dup2(output[1], 1) < 0 || ::dup2(error[1], 2) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    for (int fd : {output[0], output[1], input[0], input[1], error[0], error[1]}) ::close(fd);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(input[0]);
  ::close(error[1]);
  ProgramResult result;
  char ch = 0;
  while (lines > 0 && ::read(output[0], &ch, 1) == 1) {
    result.out += ch;
    if (ch == '\n') --lines;
  }
  then();
  if (thread < 0) {
    ::kill(pid, signal);
  } else {
    pid_t target = pid;
    if (thread == 1) {
      for (const auto& task : std::filesystem::directory_iterator(std::filesystem::path("/proc") /
                                                                  std::to_string(pid) / "task")) {
        const pid_t tid = std::stoi(task.path().filename().string());
        if (tid != pid && (target == pid || tid > target)) target = tid;
      }
    }
    ::syscall(SYS_tgkill, pid, target, signal);
  }
  // Standard output read on to the program's end, so that no write of it waits for the pipe.
  ::fcntl(output[0], F_SETFL, O_NONBLOCK);
  char buffer[4096];
  int status = 0;
  // A program that goes on after the signal (one it lost) waits for Enter at its end: ended
  // outright after a minute, which a program that ends by the signal never takes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal that lands on a thread until that thread's next call into
  // it, and loses it where the thread ends first (a table's writer): under it, the signal is
  // sent again every tenth of a second (a second signal asks the run nothing new), before a run
  // of a second could end first. Its run is for the races of the threads; whether a signal is
  // ever lost, the other builds tell.
  auto again = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
#endif
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) ::kill(pid, SIGKILL);
#if defined(__SANITIZE_THREAD__)
    if (std::chrono::steady_clock::now() > again) {
      ::kill(pid, signal);
      again += std::chrono::milliseconds(100);
    }
#endif
    pollfd ready{output[0], POLLIN, 0};
    ::poll(&ready, 1, 20);
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
      result.out.append(buffer, static_cast<std::size_t>(n));
  }
  // What the program wrote to standard error, to its end (a process it left, wineserver, may
  // keep the pipe open: what came by the program's end is read, no more).
  ::fcntl(error[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = ::read(error[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, n);
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  ::close(output[0]);
  ::close(input[1]);
  ::close(error[0]);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProgramResult run_on_terminal(const std::vector<std::string>& command,
                              const std::filesystem::path& cwd) {
  std::vector<char*> argv = argv_of(command);
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ProgramResult result;
  if (pid < 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::string shown;
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, ended ? 0 : 200) > 0) {
      char chunk[4096];
      const ssize_t got = ::read(terminal, chunk, sizeof chunk);
      if (got > 0) {
        shown.append(chunk, static_cast<std::size_t>(got));
        continue;
      }
      break;  // every process has let go of the terminal
    }
    if (ended) break;
    // Helpers of the program (Wine's) may keep the terminal open after it ended.
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    // Enter, in a raw terminal as in a cooked one; a terminal set up anew may drop what was
    // typed before, so it is pressed again and again.
    if (!ended && ::write(terminal, "\r", 1) < 0) break;
    if (!ended && std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
  }
  if (!ended) ::waitpid(pid, &status, 0);
  ::close(terminal);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = terminal_text(shown);
  return result;
}

std::string terminal_text(std::string_view shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char ch = shown[i];
    if (ch == '\r') continue;
    if (ch != '\x1b' || i + 1 == shown.size()) {
      text += ch;
      continue;
    }
    if (shown[i + 1] == '[') {  // CSI: parameters, then one final byte
      std::size_t end = i + 2;
      while (end < shown.size() && (shown[end] < 0x40 || shown[end] > 0x7e)) ++end;
      if (end < shown.size() && shown[end] == 'C') {
        const std::string_view count = shown.substr(i + 2, end - i - 2);
        text.append(count.empty() ? 1 : std::stoul(std::string(count)), ' ');
      }
      i = end;
    } else if (shown[i + 1] == ']') {  // OSC (a window title): up to BEL or ESC backslash
      std::size_t end = i + 2;
      while (end < shown.size() && shown[end] != '\a' && shown[end] != '\x1b') ++end;
      i = end < shown.size() && shown[end] == '\x1b' ? end + 1 : end;
    } else {
      ++i;  // a two-byte escape
    }
  }
  return text;
}

std::string today_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d-%m-%Y", &local);
  return text;
}

}  // namespace zorva::test
