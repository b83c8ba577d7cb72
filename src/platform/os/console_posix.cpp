#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/os/console.h"

namespace zorva::platform {

void prepare_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor: this one.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) ::_exit(1);
  }
  // A closed pipe (`| head`) then fails the write with EPIPE, which the run reports.
  std::signal(SIGPIPE, SIG_IGN);
}

std::string output_failure_cause(int error_number) {
  return std::strerror(error_number);
}

// A terminal is always the user's own: the program never opens a window of its own here.
bool console_is_own_window() {
  return false;
}

// A terminal's title is the terminal's own: a Linux run leaves it as it is.
CountInTitle::CountInTitle(std::uint64_t total) : total_(total) {}
CountInTitle::~CountInTitle() = default;
void CountInTitle::show(std::uint64_t) {}

}  // namespace zorva::platform
