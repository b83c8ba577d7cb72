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
  zip_source_keep(target);
  for (const auto& [name, content] : members) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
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
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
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

std::string make_raw_zip(const std::vector<RawMember>& members) {
  std::string out;
  std::string directory;
  for (const RawMember& m : members) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = m.crc != 0 ? m.crc : crc32_of(m.data);
    const auto size = static_cast<std::uint32_t>(m.size != 0 ? m.size : m.data.size());
    const auto stored = static_cast<std::uint32_t>(m.data.size());
    const std::uint16_t flags = m.data_descriptor ? 0x08 : 0;
    out += "PK\x03\x04";
    put16(out, 20);
    put16(out, flags);
    put16(out, m.method);
    put32(out, 0);  // time and date
    put32(out, m.data_descriptor ? 0 : crc);
    put32(out, m.data_descriptor ? 0 : stored);
    put32(out, m.data_descriptor ? 0 : size);
    const std::string& local_name = m.local_name.empty() ? m.name : m.local_name;
    put16(out, static_cast<std::uint32_t>(local_name.size()));
    put16(out, 0);
    out += local_name;
    out += m.data;
    if (m.data_descriptor) {
      out += "PK\x07\x08";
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
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  out += "PK\x05\x06";
  put32(out, 0);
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
  m.size = prefix.size() + count * block.size() + suffix.size();
  return m;
}

}  // namespace zorva::test
