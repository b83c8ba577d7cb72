#include <windows.h>

#include "platform/os/local_date.h"

namespace zorva::platform {

// The machine's local time as Windows keeps it, not the C runtime's idea of the time zone.
LocalDate today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalDate{now.wDay, now.wMonth, now.wYear};
}

}  // namespace zorva::platform
