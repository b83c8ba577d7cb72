#include "platform/zip/local_headers.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace zorva::platform {
namespace {

// Record signatures and fixed sizes (APPNOTE.TXT 4.3.7, 4.3.12, 4.3.14 to 4.3.16).
constexpr std::string_view local_magic = "PK\x03\x04";
constexpr std::string_view central_magic = "PK\x01\x02";
constexpr std::string_view end_magic = "PK\x05\x06";
constexpr std::string_view end64_locator_magic = "PK\x06\x07";
constexpr std::string_view end64_magic = "PK\x06\x06";
constexpr std::uint64_t local_size = 30;
constexpr std::uint64_t central_size = 46;
constexpr std::uint64_t end_size = 22;
constexpr std::uint64_t end64_locator_size = 20;
constexpr std::uint64_t end64_size = 56;
// The end record stands within its longest comment and a zip64 locator of the end of the file.
constexpr std::uint64_t end_search = 0xFFFF + end_size + end64_locator_size;

// A field that gives its value in the zip64 record (APPNOTE.TXT 4.5.3).
constexpr std::uint32_t in_zip64 = 0xFFFFFFFF;
constexpr std::uint16_t zip64_tag = 0x0001;
// Bit 0 (encrypted) and bit 6 (strong encryption) of the general purpose flags; bit 3: the CRC
// and sizes follow the data, and the local header's fields are not claims (APPNOTE.TXT 4.4.4).
constexpr std::uint16_t encryption_flags = 0x0041;
constexpr std::uint16_t descriptor_flag = 0x0008;

class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  bool has(std::uint64_t at, std::uint64_t size) const {
    return at <= bytes_.size() && size <= bytes_.size() - at;
  }
  std::string_view view(std::uint64_t at, std::uint64_t size) const {
    return bytes_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
  }
  /// The little-endian number of `size` bytes at `at`, which `has` said are there.
  std::uint64_t number(std::uint64_t at, int size) const {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(at) + i]);
    return value;
  }

 private:
  std::string_view bytes_;
};

struct CentralEntry {
  std::string_view name;
  std::uint64_t flags = 0;
  std::uint64_t method = 0;
  std::uint64_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// The data of the first extra field with this tag; empty when there is none.
std::string_view extra_field(std::string_view extra, std::uint64_t tag) {
  const Bytes fields(extra);
  for (std::uint64_t at = 0; fields.has(at, 4);) {
    const std::uint64_t size = fields.number(at + 2, 2);
    if (!fields.has(at + 4, size)) break;
    if (fields.number(at, 2) == tag) return fields.view(at + 4, size);
    at += 4 + size;
  }
  return {};
}

// Reads the central directory that the end record at `end` gives: nullopt unless it lies in the
// bytes and is, entry for entry, the directory the archive was opened with.
std::optional<std::vector<CentralEntry>> directory_at(const Bytes& bytes, std::uint64_t end,
                                                      std::span<const OpenedEntry> opened) {
  if (!bytes.has(end, end_size + bytes.number(end + 20, 2))) return std::nullopt;
  std::uint64_t count = bytes.number(end + 10, 2);
  std::uint64_t at = bytes.number(end + 16, 4);
  if (end >= end64_locator_size && bytes.view(end - end64_locator_size, 4) == end64_locator_magic) {
    const std::uint64_t end64 = bytes.number(end - end64_locator_size + 8, 8);
    if (!bytes.has(end64, end64_size) || bytes.view(end64, 4) != end64_magic) return std::nullopt;
    count = bytes.number(end64 + 32, 8);
    at = bytes.number(end64 + 48, 8);
  }
  if (count != opened.size()) return std::nullopt;
  std::vector<CentralEntry> entries;
  entries.reserve(opened.size());
  for (const OpenedEntry& expected : opened) {
    if (!bytes.has(at, central_size) || bytes.view(at, 4) != central_magic) return std::nullopt;
    const std::uint64_t name_size = bytes.number(at + 28, 2);
    const std::uint64_t extra_size = bytes.number(at + 30, 2);
    const std::uint64_t comment_size = bytes.number(at + 32, 2);
    if (!bytes.has(at + central_size, name_size + extra_size + comment_size)) return std::nullopt;
    CentralEntry entry{.name = bytes.view(at + central_size, name_size),
                       .flags = bytes.number(at + 8, 2),
                       .method = bytes.number(at + 10, 2),
                       .crc = bytes.number(at + 16, 4),
                       .compressed = bytes.number(at + 20, 4),
                       .size = bytes.number(at + 24, 4),
                       .offset = bytes.number(at + 42, 4)};
    // The zip64 record holds, in this order, the values of the fields that point to it.
    const Bytes zip64(
        extra_field(bytes.view(at + central_size + name_size, extra_size), zip64_tag));
    std::uint64_t next = 0;
    for (std::uint64_t* field : {&entry.size, &entry.compressed, &entry.offset}) {
      if (*field != in_zip64) continue;
      if (!zip64.has(next, 8)) return std::nullopt;
      *field = zip64.number(next, 8);
      next += 8;
    }
    if (entry.compressed != expected.compressed_size || entry.crc != expected.crc)
      return std::nullopt;
    entries.push_back(entry);
    at += central_size + name_size + extra_size + comment_size;
  }
  return entries;
}

// The central directory the archive was opened with, found as zip readers find it: from an end
// record near the end of the file, whatever bytes follow that record.
std::vector<CentralEntry> central_directory(std::string_view bytes,
                                            std::span<const OpenedEntry> opened) {
  const Bytes fields(bytes);
  const std::size_t from = bytes.size() > end_search ? bytes.size() - end_search : 0;
  for (std::size_t end = bytes.find(end_magic, from); end != std::string_view::npos;
       end = bytes.find(end_magic, end + 1))
    if (auto entries = directory_at(fields, end, opened)) return std::move(*entries);
  throw Error(Failure::damaged, "damaged zip archive (its central directory cannot be read)");
}

// The local header's CRC and sizes, where it claims them.
struct LocalClaims {
  std::uint64_t crc = 0;
  std::optional<std::uint64_t> compressed;
  std::optional<std::uint64_t> size;
};

LocalClaims local_claims(const Bytes& bytes, std::uint64_t at, std::string_view extra) {
  LocalClaims claims{.crc = bytes.number(at + 14, 4),
                     .compressed = bytes.number(at + 18, 4),
                     .size = bytes.number(at + 22, 4)};
  const bool size_in_zip64 = claims.size == in_zip64;
  const bool compressed_in_zip64 = claims.compressed == in_zip64;
  if (!size_in_zip64 && !compressed_in_zip64) return claims;
  // A local zip64 record holds both sizes (APPNOTE.TXT 4.5.3); one of 8 bytes holds the one
  // field that points to it. A value that the record does not settle is no claim.
  const Bytes zip64(extra_field(extra, zip64_tag));
  claims.size.reset();
  claims.compressed.reset();
  if (zip64.has(0, 16)) {
    if (size_in_zip64) claims.size = zip64.number(0, 8);
    if (compressed_in_zip64) claims.compressed = zip64.number(8, 8);
  } else if (zip64.has(0, 8) && size_in_zip64 != compressed_in_zip64) {
    (size_in_zip64 ? claims.size : claims.compressed) = zip64.number(0, 8);
  }
  if (!size_in_zip64) claims.size = bytes.number(at + 22, 4);
  if (!compressed_in_zip64) claims.compressed = bytes.number(at + 18, 4);
  return claims;
}

void check_local_header(const Bytes& bytes, const CentralEntry& entry) {
  const std::string part = "part " + std::string(entry.name);
  const std::uint64_t at = entry.offset;
  if (!bytes.has(at, local_size) || bytes.view(at, 4) != local_magic)
    throw Error(Failure::damaged,
                "damaged zip archive (" + part + " is not where the central directory puts it)");
  const std::uint64_t name_size = bytes.number(at + 26, 2);
  const std::uint64_t extra_size = bytes.number(at + 28, 2);
  if (!bytes.has(at + local_size, name_size + extra_size))
    throw Error(Failure::damaged,
                "damaged zip archive (the local header of " + part + " is cut short)");
  if (bytes.view(at + local_size, name_size) != entry.name)
    throw Error(
        Failure::damaged,
        "damaged zip archive (a local header names another part than the central directory)");
  if (bytes.number(at + 8, 2) != entry.method)
    throw Error(Failure::damaged,
                "damaged zip archive (the local header of " + part +
                    " gives another compression method than the central directory)");
  const std::uint64_t flags = bytes.number(at + 6, 2);
  if ((flags ^ entry.flags) & encryption_flags)
    throw Error(Failure::damaged, "damaged zip archive (the local header of " + part +
                                      " and the central directory differ on its encryption)");
  if (flags & descriptor_flag) return;
  const LocalClaims claims =
      local_claims(bytes, at, bytes.view(at + local_size + name_size, extra_size));
  if (claims.crc != entry.crc || (claims.size && *claims.size != entry.size) ||
      (claims.compressed && *claims.compressed != entry.compressed))
    throw Error(Failure::damaged, "damaged zip archive (the local header of " + part +
                                      " gives another size or CRC than the central directory)");
}

}  // namespace

std::uint64_t declared_xml_size(std::string_view bytes) {
  const Bytes fields(bytes);
  const std::size_t from = bytes.size() > end_search ? bytes.size() - end_search : 0;
  const std::size_t in_tail = bytes.substr(from).rfind(end_magic);
  if (in_tail == std::string_view::npos) return 0;
  const std::size_t end = from + in_tail;
  if (!fields.has(end, end_size)) return 0;
  std::uint64_t count = fields.number(end + 10, 2);
  std::uint64_t at = fields.number(end + 16, 4);
  if (end >= end64_locator_size &&
      fields.view(end - end64_locator_size, 4) == end64_locator_magic) {
    const std::uint64_t end64 = fields.number(end - end64_locator_size + 8, 8);
    if (!fields.has(end64, end64_size) || fields.view(end64, 4) != end64_magic) return 0;
    count = fields.number(end64 + 32, 8);
    at = fields.number(end64 + 48, 8);
  }
  std::uint64_t total = 0;
  // Each entry takes 46 bytes or more of the file: a count past that is no directory's.
  for (std::uint64_t i = 0; i < count && fields.has(at, central_size); ++i) {
    if (fields.view(at, 4) != central_magic) break;
    const std::uint64_t name_size = fields.number(at + 28, 2);
    const std::uint64_t extra_size = fields.number(at + 30, 2);
    const std::uint64_t comment_size = fields.number(at + 32, 2);
    if (!fields.has(at + central_size, name_size + extra_size + comment_size)) break;
    const std::string_view name = fields.view(at + central_size, name_size);
    std::uint64_t size = fields.number(at + 24, 4);
    if (size == in_zip64) {
      const Bytes zip64(
          extra_field(fields.view(at + central_size + name_size, extra_size), zip64_tag));
      size = zip64.has(0, 8) ? zip64.number(0, 8) : 0;
    }
    const bool xml = name.size() >= 4 && (name.substr(name.size() - 4) == ".xml" ||
                                          name.substr(name.size() - 4) == ".XML");
    if (xml) total += size;
    at += central_size + name_size + extra_size + comment_size;
  }
  return total;
}

void check_local_headers(std::string_view bytes, std::span<const OpenedEntry> opened) {
  const Bytes fields(bytes);
  for (const CentralEntry& entry : central_directory(bytes, opened))
    check_local_header(fields, entry);
}

}  // namespace zorva::platform
