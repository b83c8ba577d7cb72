// The kind of failure an error of expat's is.
#pragma once

#include <expat.h>

#include "platform/error.h"

namespace zorva::platform {

/// Memory that ran out in the parser is the run's own failure; any other error of expat's is
/// damage of the part it parses.
inline Failure xml_failure(XML_Error code) {
  return code == XML_ERROR_NO_MEMORY ? Failure::out_of_memory : Failure::damaged;
}

}  // namespace zorva::platform
