#include <ctime>

#include "platform/os/local_date.h"

namespace zorva::platform {

LocalDate today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return LocalDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

}  // namespace zorva::platform
