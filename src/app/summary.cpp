/*
 * Builds the text of info.txt from the run's totals and the count of each form type, writes it in
 * one piece and leaves the closing of the file to the caller's callback.
 */
#include "app/summary.h"

#include "platform/os/fs.h"
#include "platform/os/output_file.h"

namespace zorva {

std::string summary_text(const Stats& stats, const PrefixTypes& prefix_types,
                         std::string_view line_end) {
  std::string text = "Bylo nalezeno celkem " + std::to_string(stats.total_files) +
                     " cílových souborů, přičemž pro agregaci bylo použito " +
                     std::to_string(stats.total_aggregated) + " z nich.";
  text += line_end;
  text += line_end;
  text += "Souhrnné počty dle jednotlivých typů formulářů:";
  text += line_end;
  for (const auto& [key, type] : prefix_types) {
    text += type.name + ": " + std::to_string(type.count);
    text += line_end;
  }
  return text;
}

void write_summary(const std::filesystem::path& folder, const Stats& stats,
                   const PrefixTypes& prefix_types,
                   const std::function<void(const std::function<void()>& name)>& succeed) {
  platform::OutputFile file(folder / platform::path_from_bytes("info.txt"),
                            platform::OutputFile::Mode::whole);
  file.write(summary_text(stats, prefix_types, platform::text_line_end));
  // The lambda refers to the local file, so succeed must call it before it returns and not keep it
  // for later.
  succeed([&] { file.close(); });
}

}  // namespace zorva
