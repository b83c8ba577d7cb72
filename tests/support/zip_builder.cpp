/*
 * Builds zip archives in memory along two paths. One hands names and contents to libzip and reads
 * the finished archive back from a memory source. The other passes RawMember values to a writer
 * that lays out each header itself, so the local header can disagree with the central directory.
 * Those values can be filled by hand, read out of an existing archive still compressed, or made
 * from joined deflate pieces. The raw writer neither compresses nor checks data, so method, CRC
 * and size must already match it.
 */
#include "support/zip_builder.h"

#include <zip.h>
#include <zlib.h>

#include <stdexcept>

namespace zorva::test {

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // zip_close drops the archive's reference to the source, so this extra one keeps the buffer
  // alive for reading afterwards; zip_source_free below releases it.
  zip_source_keep(target);
  for (const auto& [name, content] : members) {
    // The final 0 leaves ownership with `members`. libzip reads the content during zip_close, so
    // the strings must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // A repeated name replaces the earlier member instead of failing.
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0)
      throw std::runtime_error("zip_file_add failed");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(target, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(target);
  zip_source_free(target);
  return bytes;
}

namespace {

// Appends the low 16 bits, low byte first as zip requires: 0x1234 becomes 34 12. Higher bits are
// dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Deflates `data` with a full flush and no final block, so that such pieces can be joined.
std::string deflate_piece(std::string_view data, int flush) {
  z_stream z{};
  // Negative window bits give raw deflate without a zlib header or checksum, which is the form zip
  // members hold.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // The single deflate call needs room for its whole output; the extra 64 bytes leave space for
  // the flush marker.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The size field has 16 bits, so `data` must be at most 65535 bytes.
std::string extra_field(std::uint16_t tag, std::string_view data) {
  std::string out;
  put16(out, tag);
  put16(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  return out;
}

namespace {

void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

// Fills name, method, CRC, size and data. The local header overrides keep their defaults, so
// differences between the headers of the source archive are not carried over.
std::vector<RawMember> raw_members_of(std::string_view zip) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) throw std::runtime_error("raw_members_of: not a zip archive");
  std::vector<RawMember> members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_index(archive, index, 0, &stat);
    RawMember m;
    m.name = stat.name;
    m.method = stat.comp_method;
    m.crc = stat.crc;
    m.size = stat.size;
    m.data.resize(stat.comp_size);
    // ZIP_FL_COMPRESSED returns the bytes without inflating them, hence the read length is
    // comp_size and not size.
    zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (file == nullptr ||
        zip_fread(file, m.data.data(), stat.comp_size) != static_cast<zip_int64_t>(stat.comp_size))
      throw std::runtime_error("raw_members_of: cannot read " + m.name);
    zip_fclose(file);
    members.push_back(std::move(m));
  }
  zip_discard(archive);
  return members;
}

std::string make_raw_zip(const std::vector<RawMember>& members) {
  std::string out;
  std::string directory;
  for (const RawMember& m : members) {
    // Taken before the local header is appended, because the central entry must point at that
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // The fallback hashes the bytes as stored, so a deflated member has to bring its own CRC; the
    // same goes for its size.
    const std::uint32_t crc = m.crc != 0 ? m.crc : crc32_of(m.data);
    const auto size = static_cast<std::uint32_t>(m.size != 0 ? m.size : m.data.size());
    const auto stored = static_cast<std::uint32_t>(m.data.size());
    const std::uint16_t flags = m.data_descriptor ? 0x08 : 0;
    std::string local_extra = m.local_extra;
    if (m.local_zip64) {
      std::string sizes;
      // Zip64 puts the inflated size before the stored one. The two make 16 bytes, or 20 with the
      // tag and length.
      put64(sizes, size);
      put64(sizes, stored);
      local_extra += extra_field(0x0001, sizes);
    }
    out += "PK\x03\x04";
    put16(out, m.local_version);
    // local_flags goes into the local header alone; the central entry gets `flags`.
    put16(out, flags | m.local_flags);
    put16(out, m.local_method.value_or(m.method));
    put32(out, m.local_time);
    put32(out, m.data_descriptor ? 0 : m.local_crc.value_or(crc));
    put32(out, m.data_descriptor ? 0 : m.local_zip64 ? 0xFFFFFFFF : stored);
    // With a descriptor the size is 0 unless local_size_with_descriptor is set. With that set,
    // local_zip64 still turns it into 0xFFFFFFFF; otherwise the real size appears.
    put32(out, m.data_descriptor && !m.local_size_with_descriptor ? 0
               : m.local_zip64                                    ? 0xFFFFFFFF
                                                                  : size);
    const std::string& local_name = m.local_name.empty() ? m.name : m.local_name;
    put16(out, static_cast<std::uint32_t>(local_name.size()));
    put16(out, static_cast<std::uint32_t>(local_extra.size()));
    out += local_name;
    out += local_extra;
    out += m.data;
    if (m.data_descriptor) {
      out += "PK\x07\x08";
      // Uses the computed CRC, so local_crc has no effect on a member with a descriptor.
      put32(out, crc);
      put32(out, stored);
      put32(out, size);
    }
    directory += "PK\x01\x02";
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, m.method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, stored);
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(m.name.size()));
    put32(directory, 0);  // extra and comment lengths
    put32(directory, 0);  // disk, internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += m.name;
  }
  // Must be read before the directory is appended, since the end record stores where the directory
  // starts.
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  out += "PK\x05\x06";
  put32(out, 0);
  // Entries on this disk, then entries in total; they are equal in a single-disk archive. With no
  // members, the end record alone remains, 22 bytes long.
  put16(out, static_cast<std::uint32_t>(members.size()));
  put16(out, static_cast<std::uint32_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_at);
  put16(out, 0);
  return out;
}

std::string deflated(std::string_view bytes) {
  return deflate_piece(bytes, Z_FINISH);
}

RawMember deflated_repeat(std::string name, std::string_view prefix, std::string_view block,
                          std::uint64_t count, std::string_view suffix) {
  RawMember m;
  m.name = std::move(name);
  m.method = 8;
  const std::string head = deflate_piece(prefix, Z_FULL_FLUSH);
  // A full flush ends on a byte boundary and resets the dictionary, so no copy refers to data
  // before itself and the same bytes can be repeated. Z_FINISH on the suffix then closes the
  // stream, even when the suffix is empty.
  const std::string body = deflate_piece(block, Z_FULL_FLUSH);
  const std::string tail = deflate_piece(suffix, Z_FINISH);
  m.data = head;
  for (std::uint64_t i = 0; i < count; ++i) m.data += body;
  m.data += tail;
  const auto crc_of = [](std::string_view s) {
    return crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
  };
  uLong crc = crc_of(prefix);
  const uLong block_crc = crc_of(block);
  for (std::uint64_t i = 0; i < count; ++i)
    crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(block.size()));
  crc = crc32_combine(crc, crc_of(suffix), static_cast<z_off_t>(suffix.size()));
  m.crc = static_cast<std::uint32_t>(crc);
  // Counts inflated bytes: a prefix of 10, 5 blocks of 1000 and a suffix of 6 give 5016.
  m.size = prefix.size() + count * block.size() + suffix.size();
  return m;
}

}  // namespace zorva::test
