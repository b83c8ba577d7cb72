#include <exception>
#include <new>
#include <string>

#include "app/run.h"
#include "platform/error.h"
#include "platform/os/console.h"
#include "platform/os/fs.h"
#include "platform/os/read_ahead.h"
#include "platform/text/byte_literal.h"

namespace {

// The one line on standard error: "Chyba: ", the file as a progress line shows it, the cause.
void report(const zorva::Error& error) {
  std::string line = "Chyba: ";
  if (error.file()) {
    line += zorva::platform::byte_literal(zorva::platform::path_bytes(*error.file()));
    line += ": ";
  }
  line += zorva::platform::ascii_escaped(error.cause());
  zorva::platform::write_error_line(line);
}

}  // namespace

int main() {
  zorva::platform::prepare_standard_streams();
  zorva::platform::prepare_memory_for_reading_ahead();
  try {
    return zorva::run();
  } catch (const zorva::Error& error) {
    report(error);
  } catch (const std::bad_alloc&) {
    zorva::platform::write_error_line("Chyba: out of memory");
  } catch (const std::exception& error) {
    zorva::platform::write_error_line("Chyba: " + zorva::platform::ascii_escaped(error.what()));
  } catch (...) {
    zorva::platform::write_error_line("Chyba: unexpected failure");
  }
  // A window Windows opened for a double-click closes when the program ends: the line would be
  // gone before anyone could read it.
  if (zorva::platform::console_is_own_window()) {
    try {
      zorva::platform::write_out(zorva::enter_prompt);
      zorva::platform::wait_for_line();
    } catch (...) {  // a console that takes no more output: nothing left to wait for
    }
  }
  return 1;
}
