#include <cstdio>

#include "platform/console.h"

namespace zorva::platform {

// Standard output and error stay in text mode: on Windows that ends each "\n" as CR LF, as
// the console expects, and elsewhere leaves it alone.
void write_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void flush_out() {
  std::fflush(stdout);
}

void write_error_line(std::string_view line) {
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void wait_for_line() {
  std::fflush(stdout);
  for (int ch = std::getchar(); ch != EOF && ch != '\n';) ch = std::getchar();
}

}  // namespace zorva::platform
