// A zip archive of stored members, built in memory for the fuzz targets.
#pragma once

#include <zip.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace zorva::fuzz {

// Writes the archive into a memory source that libzip grows as needed, then reads that source back
// into a string. Members are stored uncompressed, so their bytes appear in the archive as given.
inline std::string stored_zip(
    std::initializer_list<std::pair<const char*, std::string_view>> members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  // Closing the archive gives up its reference to the source; this extra one keeps the buffer
  // alive to be read afterwards, until the free below.
  zip_source_keep(target);
  for (const auto& [name, member] : members) {
    // The 0 leaves the bytes with the caller, so they must outlive the close, which is when they
    // are read.
    zip_source_t* source = zip_source_buffer(archive, member.data(), member.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name, source, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_close(archive);
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(zip_source_tell(target)), '\0');
  zip_source_seek(target, 0, SEEK_SET);
  zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  return bytes;
}

inline std::string stored_zip(const char* name, std::string_view member) {
  return stored_zip({{name, member}});
}

}  // namespace zorva::fuzz
