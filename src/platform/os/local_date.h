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

/// Takes the machine's time zone once, as the process starts: the zip library converts each
/// member's time with mktime, which would otherwise look at the zone's file again each call
/// (Linux: /etc/localtime, a stat each time, dozens a form). A zone the environment sets stays.
void take_time_zone_once();

}  // namespace zorva::platform
