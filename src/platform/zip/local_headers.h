#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorva::platform {

/// What the central directory as opened says of one member: the check reads the same directory.
struct OpenedEntry {
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
};

/// Checks each member's local header in `bytes` against its central directory entry in all that
/// would make a reader going by the local headers see another package: the name (exact bytes),
/// the compression method and encryption, and the CRC and sizes where the local header gives them
/// (no data descriptor). `opened` holds the entries of the directory as the archive was opened.
/// Throws Error naming the damage.
void check_local_headers(std::string_view bytes, std::span<const OpenedEntry> opened);

/// The bytes the XML members of the zip in `bytes` inflate to, as its central directory declares
/// them (names ending in ".xml", any letter case); 0 where no directory is found. A claim, not a
/// check: for what a reading of the package may cost, before it is opened.
std::uint64_t declared_xml_size(std::string_view bytes);

}  // namespace zorva::platform
