#include "platform/xlsx/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "platform/error.h"

namespace zorva::platform {
namespace {

// Little-endian fields of the archive's records.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

constexpr std::uint32_t dos_time = 0, dos_date = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01
constexpr std::uint32_t deflated = 8, zip64_extra = 0x0001;
constexpr std::uint32_t version = 20, version_zip64 = 45;  // 2.0 deflate; 4.5 ZIP64

}  // namespace

Deflater::Deflater(int level) : stream_(new z_stream{}) {
  // A raw stream (negative window bits): the archive has its own check sum.
  if (deflateInit2(stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    delete stream_;
    throw std::bad_alloc();
  }
}

Deflater::~Deflater() {
  deflateEnd(stream_);
  delete stream_;
}

void Deflater::deflate(std::string_view in, End end, std::string& out) {
  const int flush = end == End::none ? Z_NO_FLUSH : end == End::sync ? Z_SYNC_FLUSH : Z_FINISH;
  stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream_->avail_in = static_cast<uInt>(in.size());  // a part of the workbook's is under 4 GiB
  for (;;) {
    const std::size_t had = out.size();
    const std::size_t room = std::max<std::size_t>(deflateBound(stream_, stream_->avail_in), 64);
    out.resize(had + room);
    stream_->next_out = reinterpret_cast<Bytef*>(out.data() + had);
    stream_->avail_out = static_cast<uInt>(room);
    const int result = ::deflate(stream_, flush);
    out.resize(had + room - stream_->avail_out);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) throw std::bad_alloc();
    // Done once all it was given is taken and, for a flush, all it makes is out.
    if (stream_->avail_in == 0 && stream_->avail_out != 0) break;
  }
  if (end != End::none) deflateReset(stream_);
}

std::uint32_t crc32_after(std::uint32_t crc, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = static_cast<std::uint32_t>(
        ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
    bytes.remove_prefix(n);
  }
  return crc;
}

// The CRC-32 of a text joined from two is the first's multiplied by x to the power of the second's
// bits, modulo the CRC's polynomial, plus the second's: polynomials over GF(2), written with
// their lowest power in the highest bit, as the CRC is. (zlib's own takes a length of 32 bits on
// Windows.)
namespace {

constexpr std::uint32_t crc_polynomial = 0xEDB88320;

constexpr std::uint32_t multiplied(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = b & 1 ? (b >> 1) ^ crc_polynomial : b >> 1;
  }
  return product;
}

// x^(2^k), for k from 0; the powers repeat past 32, as x^(2^32) is x modulo the polynomial.
constexpr auto powers_of_x = [] {
  std::array<std::uint32_t, 32> powers{};
  powers[0] = 1u << 30;  // x
  for (std::size_t k = 1; k < powers.size(); ++k)
    powers[k] = multiplied(powers[k - 1], powers[k - 1]);
  return powers;
}();

}  // namespace

std::uint32_t crc32_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
  std::uint32_t power = 1u << 31;  // x^0
  // x^(8 n): the bits of n from x^8 = x^(2^3) on.
  for (std::size_t k = 3; second_size != 0; second_size >>= 1, ++k)
    if (second_size & 1) power = multiplied(powers_of_x[k % 32], power);
  return multiplied(power, first) ^ second;
}

ZipWriter::ZipWriter(OutputFile& file, std::uint64_t zip64_from)
    : file_(file), zip64_from_(zip64_from) {}

void ZipWriter::add(std::string_view name, std::string_view content, Deflater& deflater) {
  std::string stored;
  deflater.deflate(content, Deflater::End::final, stored);
  begin(name, {crc32_after(0, content), stored.size(), content.size()});
  write(stored);
}

void ZipWriter::begin(std::string_view name, const ZipEntry& entry) {
  const bool large = entry.size >= zip64_from_ || entry.stored >= zip64_from_;
  std::string header;
  put32(header, 0x04034B50);
  put16(header, large ? version_zip64 : version);
  put16(header, 0);  // flags
  put16(header, deflated);
  put16(header, dos_time);
  put16(header, dos_date);
  put32(header, entry.crc);
  put32(header, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.stored));
  put32(header, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.size));
  put16(header, static_cast<std::uint32_t>(name.size()));
  put16(header, large ? 20 : 0);
  header += name;
  if (large) {
    put16(header, zip64_extra);
    put16(header, 16);
    put64(header, entry.size);
    put64(header, entry.stored);
  }
  file_.write(header);
  entries_.push_back({std::string(name), entry, offset_});
  offset_ += header.size() + entry.stored;
}

void ZipWriter::finish() {
  const std::uint64_t directory_at = offset_;
  std::string directory;
  for (const Written& w : entries_) {
    const bool large_size = w.entry.size >= zip64_from_ || w.entry.stored >= zip64_from_;
    const bool large_offset = w.offset >= zip64_from_;
    std::string extra;
    if (large_size) {
      put64(extra, w.entry.size);
      put64(extra, w.entry.stored);
    }
    if (large_offset) put64(extra, w.offset);
    put32(directory, 0x02014B50);
    put16(directory, extra.empty() ? version : version_zip64);  // made by, on MS-DOS
    put16(directory, extra.empty() ? version : version_zip64);  // needed
    put16(directory, 0);
    put16(directory, deflated);
    put16(directory, dos_time);
    put16(directory, dos_date);
    put32(directory, w.entry.crc);
    put32(directory, large_size ? 0xFFFFFFFF : static_cast<std::uint32_t>(w.entry.stored));
    put32(directory, large_size ? 0xFFFFFFFF : static_cast<std::uint32_t>(w.entry.size));
    put16(directory, static_cast<std::uint32_t>(w.name.size()));
    put16(directory, extra.empty() ? 0 : static_cast<std::uint32_t>(extra.size() + 4));
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, large_offset ? 0xFFFFFFFF : static_cast<std::uint32_t>(w.offset));
    directory += w.name;
    if (!extra.empty()) {
      put16(directory, zip64_extra);
      put16(directory, static_cast<std::uint32_t>(extra.size()));
      directory += extra;
    }
  }
  const std::uint64_t count = entries_.size();
  const bool large = count >= 0xFFFF || directory_at >= zip64_from_ ||
                     directory.size() >= zip64_from_ ||
                     std::ranges::any_of(entries_, [&](const Written& w) {
                       return w.offset >= zip64_from_ || w.entry.size >= zip64_from_ ||
                              w.entry.stored >= zip64_from_;
                     });
  if (large) {
    const std::uint64_t end64_at = directory_at + directory.size();
    put32(directory, 0x06064B50);
    put64(directory, 44);  // the record's size after this field
    put16(directory, version_zip64);
    put16(directory, version_zip64);
    put32(directory, 0);  // this disk
    put32(directory, 0);  // the directory's disk
    put64(directory, count);
    put64(directory, count);
    put64(directory, end64_at - directory_at);
    put64(directory, directory_at);
    put32(directory, 0x07064B50);  // its locator
    put32(directory, 0);
    put64(directory, end64_at);
    put32(directory, 1);  // disks
  }
  const std::uint64_t directory_size =
      large ? directory.size() - 56 - 20 : static_cast<std::uint64_t>(directory.size());
  put32(directory, 0x06054B50);
  put16(directory, 0);
  put16(directory, 0);
  put16(directory, large ? 0xFFFF : static_cast<std::uint32_t>(count));
  put16(directory, large ? 0xFFFF : static_cast<std::uint32_t>(count));
  put32(directory, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_size));
  put32(directory, large ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_at));
  put16(directory, 0);  // comment
  file_.write(directory);
}

}  // namespace zorva::platform
