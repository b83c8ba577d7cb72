#pragma once

#include <filesystem>

#include "app/run.h"
#include "collect/prefix_types.h"

namespace zorva {

/// The summary text, lines ended by line_end.
std::string summary_text(const Stats& stats, const PrefixTypes& prefix_types,
                         std::string_view line_end);

/// Writes "info.txt" into the output folder.
void write_summary(const std::filesystem::path& folder, const Stats& stats,
                   const PrefixTypes& prefix_types);

}  // namespace zorva
