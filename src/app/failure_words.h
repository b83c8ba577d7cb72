// The words a failure is told to the coordinator in: Czech without diacritics, what happened and
// what to do, the technical cause after them for whoever fixes the file.
#pragma once

#include <string>
#include <string_view>

namespace zorva {

/// The Czech words for a failure's cause: the class of the cause, and what to do about it.
/// `of_a_file` tells a cause no class names apart: of a form, it is damage; of the run, an
/// unexpected failure.
std::string_view failure_words(std::string_view cause, bool of_a_file);

/// The words and the cause as one ASCII text: "<words> (<cause>)", the cause escaped.
std::string told_cause(std::string_view cause, bool of_a_file);

}  // namespace zorva
