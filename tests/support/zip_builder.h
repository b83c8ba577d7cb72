// Zip archives built in memory: with libzip as programs write them, and byte by byte for the
// archives no zip library would write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::test {

/// A zip archive of the given members (name, content), deflated, in memory.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& members);

/// One member of a zip archive written byte by byte.
struct RawMember {
  std::string name;
  std::string data;              ///< as stored: already compressed when method is 8
  std::uint16_t method = 0;      ///< 0 stored, 8 deflated
  std::uint32_t crc = 0;         ///< 0: the CRC-32 of data (stored members only)
  std::uint64_t size = 0;        ///< inflated size; 0: the size of data
  bool data_descriptor = false;  ///< sizes and CRC after the data, not in the local header
  std::string local_name = {};   ///< the name in the local header; empty: name
  // What the local header holds otherwise than the central directory, as some writers do.
  std::uint16_t local_version = 20;  ///< version needed to extract (the central one is 20)
  std::uint32_t local_time = 0;      ///< DOS time and date (the central ones are 0)
  std::string local_extra = {};      ///< extra fields (the central entry has none)
  bool local_zip64 = false;  ///< sizes 0xFFFFFFFF, their values in a zip64 record after local_extra
  bool local_size_with_descriptor = false;  ///< with a data descriptor: the inflated size given
  std::uint16_t local_flags = 0;            ///< flags set beside the central directory's
  std::optional<std::uint16_t> local_method = {};  ///< the method; none: method
  std::optional<std::uint32_t> local_crc = {};     ///< the CRC; none: as in the central directory
};

/// One extra field: its tag, its size and its data (APPNOTE.TXT 4.5.1).
std::string extra_field(std::uint16_t tag, std::string_view data);

/// The members of a zip archive as a program wrote it, each with its stored (compressed) data,
/// method, CRC and size, to be written again by make_raw_zip.
std::vector<RawMember> raw_members_of(std::string_view zip);

/// The CRC-32 of these bytes, as a zip member records it.
std::uint32_t crc32_of(std::string_view bytes);

/// A zip archive of the members in this order.
std::string make_raw_zip(const std::vector<RawMember>& members);

/// Raw deflate data of these bytes, as a member of method 8 stores them.
std::string deflated(std::string_view bytes);

/// Raw deflate data that inflates to `count` times `block`, built without compressing it all.
RawMember deflated_repeat(std::string name, std::string_view prefix, std::string_view block,
                          std::uint64_t count, std::string_view suffix);

}  // namespace zorva::test
