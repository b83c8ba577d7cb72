#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/os/local_date.h"

namespace zorva {

/// The prompt before the program waits for Enter.
inline constexpr std::string_view enter_prompt = "Pro ukonceni stistknete klavesu ENTER";

/// The output folder's name for a day: "zorva-agregace-DD-MM-YYYY".
std::string output_folder_name(const platform::LocalDate& date);

/// The line on standard error for a failure: "Chyba: ", the file as a progress line shows it,
/// the cause.
std::string failure_line(const Error& error);

/// The whole run in the working directory: the tables, the summary, the closing lines and the
/// prompt. Returns the exit status: 1 when forms could not be read (each named on standard error
/// and in kontrola.txt). Throws Error when a step of the run itself fails.
int run();

}  // namespace zorva
