#include <exception>
#include <new>
#include <string>

#include "app/failure_words.h"
#include "app/run.h"
#include "platform/error.h"
#include "platform/os/console.h"
#include "platform/os/fs.h"
#include "platform/os/local_date.h"
#include "platform/os/read_ahead.h"
#include "platform/text/byte_literal.h"

namespace {

// A window Windows opened for a double-click closes when the program ends: the lines of a
// failure would be gone before anyone could read them.
int failed() {
  if (zorva::platform::console_is_own_window()) {
    try {
      zorva::platform::write_out(zorva::enter_prompt);
      zorva::platform::wait_for_line();
    } catch (...) {  // a console that takes no more output: nothing left to wait for
    }
  }
  return 1;
}

}  // namespace

int main() {
  zorva::platform::prepare_standard_streams();
  zorva::platform::prepare_memory_for_reading_ahead();
  zorva::platform::take_time_zone_once();
  try {
    // A run that failed at forms has reported them all.
    return zorva::run() == 0 ? 0 : failed();
  } catch (const zorva::Error& error) {
    zorva::platform::write_error_line(zorva::failure_line(error));
  } catch (const std::bad_alloc&) {
    zorva::platform::write_error_line(
        "Chyba: " + zorva::told_cause(zorva::Failure::out_of_memory, zorva::out_of_memory));
  } catch (const std::exception& error) {
    zorva::platform::write_error_line("Chyba: " +
                                      zorva::told_cause(zorva::Failure::unexpected, error.what()));
  } catch (...) {
    zorva::platform::write_error_line(
        "Chyba: " + zorva::told_cause(zorva::Failure::unexpected, "unexpected failure"));
  }
  return failed();
}
