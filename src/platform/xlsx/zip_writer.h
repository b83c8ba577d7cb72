// The zip archive of a workbook, written as its parts come: each entry's deflated bytes after
// its header, which gives their sizes and check sum, and the directory of the entries at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/output_file.h"

struct z_stream_s;

namespace zorva::platform {

/// A raw deflate stream (no zlib header), whose memory is had at once or never (std::bad_alloc).
/// Streams that end with End::sync and one that ends with End::final, each begun anew, make
/// together one deflate stream of their bytes in turn.
class Deflater {
 public:
  enum class End {
    none,   ///< more of the stream follows
    sync,   ///< the stream ends on a byte, unfinished: another may follow it
    final,  ///< the stream ends
  };
  explicit Deflater(int level);
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater();
  /// Deflates `in` after what the stream was given, appending the bytes it makes to `out`; where
  /// `end` ends the stream, the next call begins another.
  void deflate(std::string_view in, End end, std::string& out);

 private:
  z_stream_s* stream_ = nullptr;
};

/// An entry's bytes as the archive stores them: the CRC-32 of what they inflate to, their number
/// and the number of those.
struct ZipEntry {
  std::uint32_t crc = 0;
  std::uint64_t stored = 0;
  std::uint64_t size = 0;
};

/// The CRC-32 of `bytes` after a text whose CRC-32 is `crc`.
std::uint32_t crc32_after(std::uint32_t crc, std::string_view bytes);
/// The CRC-32 of a text whose first part's is `first` and whose second part of `second_size`
/// bytes has `second`.
std::uint32_t crc32_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

/// A zip archive written into `file`, entry after entry, each deflated. Sizes and offsets from
/// `zip64_from` on are written in the archive's 64-bit fields (ZIP64), which it takes only where
/// they are needed. Entries carry a fixed time (1980-01-01), so that one content is one archive.
class ZipWriter {
 public:
  static constexpr std::uint64_t zip64_needed = 0xFFFF'FFFF;
  explicit ZipWriter(OutputFile& file, std::uint64_t zip64_from = zip64_needed);
  /// An entry of `content`, deflated here by `deflater`; throws Error naming the file.
  void add(std::string_view name, std::string_view content, Deflater& deflater);
  /// Begins an entry whose deflated bytes `entry` tells; they are given by write(). Throws Error
  /// naming the file.
  void begin(std::string_view name, const ZipEntry& entry);
  /// Writes the entry's deflated bytes.
  void write(std::string_view deflated) { file_.write(deflated); }
  /// Writes the directory of the entries; the archive is then whole, once the file is closed.
  void finish();

 private:
  struct Written {
    std::string name;
    ZipEntry entry;
    std::uint64_t offset = 0;
  };
  OutputFile& file_;
  std::uint64_t zip64_from_;
  std::uint64_t offset_ = 0;  // of the next entry
  std::vector<Written> entries_;
};

}  // namespace zorva::platform
