#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/os/console.h"

namespace zorva::platform {

// Standard output and error stay in text mode: on Windows that ends each "\n" as CR LF, as
// the console expects, and elsewhere leaves it alone.
void write_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void flush_out() {
  // Lines that cannot be shown (a full disk, a closed pipe) are a failure, not a success over
  // unshown lines.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    std::clearerr(stdout);
    throw Error(Failure::output_failed,
                "cannot write to standard output (" + output_failure_cause(error) + ")");
  }
}

void write_error_line(std::string_view line) {
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void wait_for_line() {
  flush_out();
  for (int ch = std::getchar(); ch != EOF && ch != '\n';) ch = std::getchar();
}

}  // namespace zorva::platform
