#include "platform/console.h"

namespace zorva::platform {

// A terminal is always the user's own: the program never opens a window of its own here.
bool console_is_own_window() {
  return false;
}

}  // namespace zorva::platform
