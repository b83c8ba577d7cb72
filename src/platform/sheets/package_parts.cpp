/*
 * Works out part names by string handling alone, without checking that a part exists; folder_of
 * keeps the closing slash because resolve_part puts base folder and target together with nothing
 * between.
 */
#include "platform/sheets/package_parts.h"

#include <vector>

#include "platform/text/ascii.h"

namespace zorva::platform {

// Base "xl/worksheets/" and target "../media/a%20b.png" leave the segments xl, media and "a
// b.png", so the result is "xl/media/a b.png".
std::string resolve_part(std::string_view base_folder, std::string_view target) {
  std::string joined;
  if (!target.empty() && target.front() == '/')
    joined = target.substr(1);
  else
    joined = std::string(base_folder) + std::string(target);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find_first_of("/\\", start);
    if (slash == std::string::npos) slash = joined.size();
    std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      // A ".." with no segment left to drop is ignored.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      std::string decoded;
      for (std::size_t i = 0; i < segment.size(); ++i) {
        // Both hex digits must lie inside the segment; otherwise the percent sign is kept as an
        // ordinary character.
        if (segment[i] == '%' && i + 2 < segment.size() && hex_value(segment[i + 1]) >= 0 &&
            hex_value(segment[i + 2]) >= 0) {
          decoded += static_cast<char>(hex_value(segment[i + 1]) * 16 + hex_value(segment[i + 2]));
          i += 2;
        } else {
          decoded += segment[i];
        }
      }
      segments.push_back(std::move(decoded));
    }
    start = slash + 1;
  }
  std::string part;
  for (const std::string& segment : segments) {
    if (!part.empty()) part += '/';
    part += segment;
  }
  return part;
}

std::string folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// An empty part gives "_rels/.rels"; a part at the root, such as "a.xml", gives
// "_rels/a.xml.rels".
std::string rels_part_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::size_t name_from = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(part.substr(0, name_from)) + "_rels/" + std::string(part.substr(name_from)) +
         ".rels";
}

}  // namespace zorva::platform
