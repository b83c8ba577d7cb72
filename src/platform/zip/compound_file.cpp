#include "platform/zip/compound_file.h"

#include <cstdint>
#include <vector>

namespace zorva::platform {
namespace {

constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return end_of_chain;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::uint16_t le16(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

// MS-CFB: a 512-byte header, then sectors of 512 or 4096 bytes. The directory is a chain of
// sectors in the file allocation table (FAT), whose own sectors the header lists (the first 109;
// more in a chain of DIFAT sectors). Each directory entry of 128 bytes starts with its name in
// UTF-16LE and its length in bytes at 0x40; 2 at 0x42 marks a stream.
bool compound_file_has_stream(std::string_view bytes, std::string_view name) {
  if (bytes.size() < 512 || !bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return false;
  const unsigned shift = le16(bytes, 0x1E);
  if (shift != 9 && shift != 12) return false;
  const std::size_t sector_size = std::size_t{1} << shift;
  const std::size_t sectors = bytes.size() / sector_size;  // every step is bounded by this
  const auto sector_at = [&](std::uint32_t sector) { return (std::size_t{sector} + 1) << shift; };

  // The FAT's own sectors, from the header and the DIFAT chain.
  std::vector<std::uint32_t> fat;
  for (std::size_t i = 0; i < 109; ++i) fat.push_back(le32(bytes, 0x4C + 4 * i));
  std::uint32_t difat = le32(bytes, 0x44);
  for (std::size_t steps = 0; difat < sectors && steps < sectors; ++steps) {
    const std::size_t at = sector_at(difat);
    for (std::size_t i = 0; i + 1 < sector_size / 4; ++i) fat.push_back(le32(bytes, at + 4 * i));
    difat = le32(bytes, at + sector_size - 4);
  }
  const auto next = [&](std::uint32_t sector) -> std::uint32_t {
    const std::size_t per_sector = sector_size / 4;
    const std::size_t fat_index = sector / per_sector;
    if (fat_index >= fat.size() || fat[fat_index] >= sectors) return end_of_chain;
    return le32(bytes, sector_at(fat[fat_index]) + 4 * (sector % per_sector));
  };

  std::uint32_t sector = le32(bytes, 0x30);
  for (std::size_t steps = 0; sector < sectors && steps < sectors; ++steps) {
    for (std::size_t entry = sector_at(sector);
         entry + 128 <= sector_at(sector) + sector_size && entry + 128 <= bytes.size();
         entry += 128) {
      const std::size_t length = le16(bytes, entry + 0x40);  // with the closing 0
      if (bytes[entry + 0x42] != 2 || length != 2 * (name.size() + 1)) continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i)
        same = le16(bytes, entry + 2 * i) == static_cast<unsigned char>(name[i]);
      if (same) return true;
    }
    sector = next(sector);
  }
  return false;
}

}  // namespace zorva::platform
