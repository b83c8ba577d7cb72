// The words a failure is told to the coordinator in: what happened and what to do, chosen by its
// kind; the technical cause after them for whoever fixes the file.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace zorva {

/// Whether a failure of this kind is a form's own (its file cannot be opened or read as a form),
/// after which the run checks the other forms, rather than the run's own, which ends it at once.
bool is_a_forms_failure(Failure kind);

/// The Czech words for a failure of this kind: without diacritics for the console (ASCII), with
/// them for kontrola.txt.
std::string_view failure_words(Failure kind, bool with_diacritics = false);

/// The words and the cause as one ASCII text, as the console tells it: "<words> (<cause>)", the
/// cause escaped.
std::string told_cause(Failure kind, std::string_view cause);

/// The same as kontrola.txt holds it: the words with their diacritics, the cause as its
/// characters (but for those that could turn a line round, escaped).
std::string reported_cause(Failure kind, std::string_view cause);

}  // namespace zorva
