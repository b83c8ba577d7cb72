#include <cstdlib>
#include <ctime>

#include "platform/os/local_date.h"

namespace zorva::platform {

LocalDate today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return LocalDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

void take_time_zone_once() {
  // glibc reads the zone named by a TZ it has seen before only once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

}  // namespace zorva::platform
