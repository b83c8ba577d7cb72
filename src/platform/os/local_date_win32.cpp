#include <windows.h>

#include "platform/os/local_date.h"

namespace zorva::platform {

// The machine's local time as Windows keeps it, not the C runtime's idea of the time zone.
LocalDate today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalDate{now.wDay, now.wMonth, now.wYear};
}

// The C runtime's mktime looks at no file per call.
void take_time_zone_once() {}

}  // namespace zorva::platform
