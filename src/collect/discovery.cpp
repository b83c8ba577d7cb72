/*
 * Walks a folder tree once and sorts its files by name alone into groups of forms, names that come
 * close to a form's, and the rest, which is dropped. discover asks form_prefix first and
 * near_miss_name only about what it turns down; both compare lowered text with the lower-case keys
 * of PrefixTypes.
 */
#include "collect/discovery.h"

#include <algorithm>

#include "platform/os/fs.h"
#include "platform/sheets/file_names.h"
#include "platform/text/ascii.h"

namespace zorva {

std::optional<std::string> form_prefix(std::string_view file_name, const PrefixTypes& types) {
  if (!platform::spreadsheet_name(file_name)) return std::nullopt;
  // A name without "-" is taken whole, ending included, which no key of make_prefix_types matches.
  // The prefix is returned in its own letter case: 02A and 02a pass the same test but make two
  // groups.
  const std::string_view prefix = file_name.substr(0, file_name.find('-'));
  if (!types.contains(lowered_prefix(prefix))) return std::nullopt;
  return std::string(prefix);
}

bool near_miss_name(std::string_view file_name, const PrefixTypes& types) {
  if (file_name.starts_with("~$") || form_prefix(file_name, types)) return false;
  const std::string name = platform::ascii_lowered(file_name);
  constexpr std::string_view endings[] = {".xlsx", ".xlsm", ".ods", ".xls", ".xlsb", ".fods"};
  if (std::ranges::none_of(endings, [&](std::string_view e) { return name.ends_with(e); }))
    return false;
  for (const auto& [key, type] : types) {
    if (!name.starts_with(key)) continue;
    const std::string_view after = std::string_view(name).substr(key.size());
    // With the key "02a", "02A_x.xls" passes and "02ab-x.xls" does not, as a separator must follow
    // the key directly.
    if (after.starts_with("-") || after.starts_with(" ") || after.starts_with("_")) return true;
  }
  return false;
}

FormPath::FormPath(const std::filesystem::path& path)
    : FormPath(std::make_shared<const std::filesystem::path>(path.parent_path()),
               path.filename().native()) {}

Forms discover(const std::filesystem::path& cwd, const PrefixTypes& types,
               std::vector<FormPath>* near_misses) {
  Forms forms;
  // A folder's files come one after another: each folder is held once.
  std::shared_ptr<const std::filesystem::path> folder;
  const auto held = [&](const std::filesystem::path& file) {
    std::filesystem::path parent = file.parent_path();
    // Only the latest folder is compared, so a folder met again after another gets a second copy,
    // which costs memory but leaves the paths right.
    if (folder == nullptr || folder->native() != parent.native())
      folder = std::make_shared<const std::filesystem::path>(std::move(parent));
    return FormPath(folder, file.filename().native());
  };
  platform::walk_files(cwd, [&](const std::filesystem::path& file) {
    const std::string name = platform::file_name_bytes(file);
    const auto key = form_prefix(name, types);
    if (!key) {
      if (near_misses != nullptr && near_miss_name(name, types)) near_misses->push_back(held(file));
      return;
    }
    for (FormGroup& group : forms) {
      if (group.key == *key) {
        group.paths.push_back(held(file));
        return;
      }
    }
    forms.push_back({*key, {held(file)}});
  });
  for (FormGroup& group : forms) group.paths.shrink_to_fit();
  return forms;
}

}  // namespace zorva
