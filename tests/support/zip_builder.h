// Zip archives built in memory: with libzip as programs write them, and byte by byte for the
// archives no zip library would write.
#pragma once

#include <cstdint>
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
};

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
