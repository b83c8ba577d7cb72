#include "collect/discovery.h"

#include "platform/os/fs.h"
#include "platform/sheets/file_names.h"

namespace zorva {

std::optional<std::string> form_prefix(std::string_view file_name, const PrefixTypes& types) {
  if (!platform::spreadsheet_name(file_name)) return std::nullopt;
  const std::string_view prefix = file_name.substr(0, file_name.find('-'));
  if (!types.contains(lowered_prefix(prefix))) return std::nullopt;
  return std::string(prefix);
}

Forms discover(const std::filesystem::path& cwd, const PrefixTypes& types) {
  Forms forms;
  platform::walk_files(cwd, [&](const std::filesystem::path& file) {
    const auto key = form_prefix(platform::file_name_bytes(file), types);
    if (!key) return;
    for (FormGroup& group : forms) {
      if (group.key == *key) {
        group.paths.push_back(file.native());
        return;
      }
    }
    forms.push_back({*key, {file.native()}});
  });
  return forms;
}

}  // namespace zorva
