#include "platform/zip/zip_archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "platform/error.h"
#include "platform/text/ascii.h"
#include "platform/zip/compound_file.h"
#include "platform/zip/local_headers.h"

namespace zorva::platform {
namespace {

constexpr std::string_view ole_magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// An OLE compound file holds either an encrypted OOXML package or a legacy binary workbook;
// the encrypted one has a stream named "EncryptionInfo" (MS-OFFCRYPTO 2.3.4) in its directory.
Error ole_failure(std::string_view bytes) {
  if (compound_file_has_stream(bytes, "EncryptionInfo"))
    return Error(Failure::password,
                 "password-protected (an encrypted workbook, not a zip archive)");
  return Error(Failure::legacy_xls,
               "not a zip archive (an OLE compound file, perhaps a legacy .xls workbook)");
}

// Memory that ran out in libzip (or in zlib under it) is the run's, never damage of the form.
// Some of libzip's paths where an allocation failed set no code of their own, or another one
// (under an address space too small for the run: "No error", and "Not a zip archive" for an
// honest form): a failed allocation leaves ENOMEM in errno, which is cleared before each call
// (over bytes in memory, libzip makes no system call that would set it otherwise).
void throw_if_out_of_memory(zip_error_t* error) {
  const int code = zip_error_code_zip(error);
  if (code == ZIP_ER_MEMORY || code == ZIP_ER_OK || errno == ENOMEM ||
      (code == ZIP_ER_ZLIB && zip_error_code_system(error) == Z_MEM_ERROR))
    throw std::bad_alloc();
}

Error open_failure(std::string_view bytes, zip_error_t* error) {
  throw_if_out_of_memory(error);
  if (bytes.starts_with(ole_magic)) return ole_failure(bytes);
  if (zip_error_code_zip(error) == ZIP_ER_NOZIP) {
    return Error(Failure::not_a_spreadsheet, "not a zip archive");
  }
  return Error(Failure::damaged,
               std::string("damaged zip archive (") + zip_error_strerror(error) + ")");
}

bool same_member_name(std::string_view stored, std::string_view wanted) {
  if (!stored.empty() && (stored.front() == '/' || stored.front() == '\\')) stored.remove_prefix(1);
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    char a = stored[i];
    char b = wanted[i];
    if (a == '\\') a = '/';
    if (b == '\\') b = '/';
    if (ascii_lower(a) != ascii_lower(b)) return false;
  }
  return true;
}

}  // namespace

namespace {

// The archive over the bytes, or nullptr with `error` set.
zip_t* open_archive(std::string_view bytes, zip_error_t* error) {
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, error);
  if (source == nullptr) return nullptr;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, error);
  if (archive == nullptr) zip_source_free(source);
  return archive;
}

// What the central directory gives of each member, as libzip read it.
std::vector<OpenedEntry> opened_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<OpenedEntry> entries(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    errno = 0;
    if (zip_stat_index(archive, i, 0, &stat) != 0) {
      throw_if_out_of_memory(zip_get_error(archive));
      throw Error(Failure::damaged,
                  std::string("damaged zip archive (") + zip_strerror(archive) + ")");
    }
    entries[i] = {.compressed_size = stat.comp_size, .crc = stat.crc};
  }
  return entries;
}

}  // namespace

ZipArchive::ZipArchive(std::string_view bytes) {
  if (bytes.empty()) throw Error(Failure::empty_file, "not a zip archive (the file is empty)");
  zip_error_t error;
  zip_error_init(&error);
  errno = 0;
  zip_ = open_archive(bytes, &error);
  if (zip_ == nullptr) {
    Error failure = open_failure(bytes, &error);
    zip_error_fini(&error);
    throw failure;
  }
  zip_error_fini(&error);
  try {
    check_local_headers(bytes, opened_entries(zip_));
  } catch (...) {
    zip_discard(zip_);
    throw;
  }
}

ZipArchive::~ZipArchive() {
  zip_discard(zip_);
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  std::optional<std::uint64_t> found;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (stored == nullptr || !same_member_name(stored, name)) continue;
    // Readers differ on which of two such members they take: the package is ambiguous.
    if (found)
      throw Error(Failure::damaged,
                  "damaged zip archive (two parts named " + std::string(name) + ")");
    found = static_cast<std::uint64_t>(i);
  }
  return found;
}

// XML deflates to a twentieth or so; a hundredth is already rare. Past 64 MiB, a member may
// inflate to at most a hundred times its stored size.
constexpr std::uint64_t bomb_ratio = 100;
constexpr std::uint64_t bomb_grace = 64ull << 20;

constexpr std::uint64_t least_piece = 4 << 10;
constexpr std::uint64_t most_piece = 64 << 10;

// The name as a cause quotes it: a part's name comes from the file (a relationship's target).
ZipMember::ZipMember(const ZipArchive& archive, std::uint64_t index, std::string name)
    : name_(bounded_text(name, 200)) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  most_ = bomb_grace;
  if (zip_stat_index(archive.zip_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE))
    most_ = std::max(bomb_grace, stat.comp_size * bomb_ratio);
  if (stat.valid & ZIP_STAT_SIZE) declared_size_ = stat.size;
  const std::uint64_t declared = declared_size_.value_or(most_piece);
  piece_size_ = static_cast<std::size_t>(std::clamp(declared, least_piece - 1, most_piece - 1) + 1);
  errno = 0;
  file_ = zip_fopen_index(archive.zip_, index, 0);
  if (file_ == nullptr) {
    zip_error_t* error = zip_get_error(archive.zip_);
    throw_if_out_of_memory(error);
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
      throw Error(Failure::password, "password-protected (part " + name_ + " is encrypted)");
    throw Error(Failure::damaged,
                "part " + name_ + " cannot be read (" + zip_error_strerror(error) + ")");
  }
}

ZipMember::~ZipMember() {
  zip_fclose(file_);
}

std::size_t ZipMember::read(char* buffer, std::size_t size) {
  errno = 0;
  const zip_int64_t got = zip_fread(file_, buffer, size);
  if (got < 0) {
    throw_if_out_of_memory(zip_file_get_error(file_));
    throw Error(Failure::damaged,
                "part " + name_ + " is damaged (" + zip_file_strerror(file_) + ")");
  }
  inflated_ += static_cast<std::uint64_t>(got);
  if (inflated_ > most_)
    throw Error(Failure::bomb, "part " + name_ + " inflates to more than " +
                                   std::to_string(most_ >> 20) + " MiB (a zip bomb)");
  if (got == 0 && size > 0) at_end_ = true;
  return static_cast<std::size_t>(got);
}

void ZipMember::read_rest(char* buffer, std::size_t size) {
  while (!at_end_) read(buffer, size);
}

}  // namespace zorva::platform
