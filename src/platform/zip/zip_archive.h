#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace zorva::platform {

/// A zip archive over bytes in memory; the bytes must outlive it.
class ZipArchive {
 public:
  explicit ZipArchive(std::string_view bytes);
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  /// The member of this name, comparing ASCII letters without regard to case and "\" as "/";
  /// throws Error when two members have that name.
  std::optional<std::uint64_t> find(std::string_view name) const;

 private:
  friend class ZipMember;
  zip* zip_ = nullptr;
};

/// One member of an archive, inflated as it is read.
class ZipMember {
 public:
  ZipMember(const ZipArchive& archive, std::uint64_t index, std::string name);
  ZipMember(const ZipMember&) = delete;
  ZipMember& operator=(const ZipMember&) = delete;
  ~ZipMember();

  /// Reads up to size bytes into buffer; 0 at the end; throws Error on damage, and on a member
  /// that inflates far beyond what compression gives XML (a zip bomb).
  std::size_t read(char* buffer, std::size_t size);
  /// Reads the rest of the member into buffer, piece by piece, and drops it: libzip checks a
  /// member's CRC-32 only once it has been read to its end. Throws Error as read does.
  void read_rest(char* buffer, std::size_t size);
  const std::string& name() const { return name_; }
  /// How much to read at a time: the size the member declares (and one byte more, so that the
  /// read that follows sees the end), within 4 KiB and 64 KiB. Only a hint: a member that
  /// declares less than it holds is read in more pieces.
  std::size_t piece_size() const { return piece_size_; }
  /// The inflated size the central directory gives, where it gives one.
  std::optional<std::uint64_t> declared_size() const { return declared_size_; }

 private:
  zip_file* file_ = nullptr;
  std::string name_;
  std::uint64_t inflated_ = 0;
  bool at_end_ = false;
  std::uint64_t most_ = 0;
  std::size_t piece_size_ = 0;
  std::optional<std::uint64_t> declared_size_;
};

}  // namespace zorva::platform
