#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "collect/prefix_types.h"

namespace zorva {

/// The run's totals, which info.txt tells: files handled, and files that yielded a body row.
struct Stats {
  long long total_files = 0;
  long long total_aggregated = 0;
};

/// The summary text, lines ended by line_end.
std::string summary_text(const Stats& stats, const PrefixTypes& prefix_types,
                         std::string_view line_end);

/// Writes "info.txt" into the output folder, under its ".part" name; `succeed` is handed what
/// gives it its own name, the run's last step (where it is not run, no info.txt is left).
void write_summary(
    const std::filesystem::path& folder, const Stats& stats, const PrefixTypes& prefix_types,
    const std::function<void(const std::function<void()>& name)>& succeed =
        [](const std::function<void()>& name) { name(); });

}  // namespace zorva
