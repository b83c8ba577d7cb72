#pragma once

#include <string>
#include <string_view>

#include "platform/os/local_date.h"

namespace zorva {

/// The run's totals: files handled, and files that yielded a body row.
struct Stats {
  long long total_files = 0;
  long long total_aggregated = 0;
};

/// The prompt before the program waits for Enter.
inline constexpr std::string_view enter_prompt = "Pro ukonceni stistknete klavesu ENTER";

/// The output folder's name for a day: "zorva-agregace-DD-MM-YYYY".
std::string output_folder_name(const platform::LocalDate& date);

/// The whole run in the working directory: the tables, the summary, the closing lines and the
/// prompt. Returns the exit status; throws Error when a step fails.
int run();

}  // namespace zorva
