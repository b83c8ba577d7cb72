#pragma once

namespace zorva::platform {

/// A day of the local calendar.
struct LocalDate {
  int day;
  int month;
  int year;
};

/// Today on the machine's local calendar.
LocalDate today();

}  // namespace zorva::platform
