#pragma once

#include <string>
#include <string_view>

namespace zorva::platform {

/// The part a relationship target names, resolved against the folder of the part that holds
/// the relationship (ECMA-376 Part 2, 9.3): a leading "/" is the package root, "." and ".." are
/// followed, "\\" separates as "/" does, and percent escapes are decoded.
std::string resolve_part(std::string_view base_folder, std::string_view target);

/// The folder of a part, with its closing "/"; empty at the package root.
std::string folder_of(std::string_view part);

/// The relationships part of a part: "xl/workbook.xml" has "xl/_rels/workbook.xml.rels".
std::string rels_part_of(std::string_view part);

}  // namespace zorva::platform
