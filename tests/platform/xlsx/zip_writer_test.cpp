// The archive as libzip reads it back, its entries' check sums checked as they are read.
#include "platform/xlsx/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <map>
#include <string>

#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

std::map<std::string, std::string> entries_of(const std::filesystem::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr) << error;
  std::map<std::string, std::string> entries;
  if (archive == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::string content(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(file, content.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    char past;
    EXPECT_EQ(zip_fread(file, &past, 1), 0) << stat.name << ": its check sum checked at its end";
    zip_fclose(file);
    entries[stat.name] = content;
  }
  zip_close(archive);
  return entries;
}

// An entry given whole, and one of streams deflated apart (a head, rows, a tail) whose check sum
// is joined from theirs: the same entries whether the archive's 64-bit fields are taken where
// needed or for every entry.
TEST(ZipWriter, EntriesWholeAndOfStreamsJoinedReadBack) {
  const std::string head = "<head>", tail = "</tail>";
  std::string rows;
  for (int i = 0; i < 20'000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"/>";
  for (const std::uint64_t zip64_from : {ZipWriter::zip64_needed, std::uint64_t{0}}) {
    test::TempDir dir;
    const auto path = dir.path() / "a.zip";
    {
      OutputFile file(path, OutputFile::Mode::whole);
      ZipWriter zip(file, zip64_from);
      Deflater deflater(6);
      zip.add("one.xml", "<one/>", deflater);
      std::string head_z, rows_z, tail_z;
      deflater.deflate(head, Deflater::End::sync, head_z);
      deflater.deflate(rows.substr(0, 1000), Deflater::End::none, rows_z);
      deflater.deflate(rows.substr(1000), Deflater::End::sync, rows_z);
      deflater.deflate(tail, Deflater::End::final, tail_z);
      std::uint32_t crc = crc32_joined(crc32_after(0, head), crc32_after(0, rows), rows.size());
      crc = crc32_joined(crc, crc32_after(0, tail), tail.size());
      EXPECT_EQ(crc, crc32_after(0, head + rows + tail));
      zip.begin("sheet.xml", {crc, head_z.size() + rows_z.size() + tail_z.size(),
                              head.size() + rows.size() + tail.size()});
      zip.write(head_z);
      zip.write(rows_z);
      zip.write(tail_z);
      zip.finish();
      file.close();
    }
    const auto entries = entries_of(path);
    ASSERT_EQ(entries.size(), 2u) << zip64_from;
    EXPECT_EQ(entries.at("one.xml"), "<one/>");
    EXPECT_EQ(entries.at("sheet.xml"), head + rows + tail);
  }
}

// The check sum of a text joined from two, from theirs: as of the whole text, at every length;
// where the second is gigabytes long, as zlib joins them where its lengths have 64 bits.
TEST(ZipWriter, CheckSumsJoinAsOfTheWholeText) {
  const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string_view first = std::string_view(text).substr(0, cut);
    const std::string_view second = std::string_view(text).substr(cut);
    EXPECT_EQ(crc32_joined(crc32_after(0, first), crc32_after(0, second), second.size()),
              crc32_after(0, text))
        << cut;
  }
#if !defined(_WIN32)
  static_assert(sizeof(z_off_t) == 8);
  for (const std::uint64_t size : {std::uint64_t{5} << 30, std::uint64_t{0xFFFF'FFFF} + 3})
    EXPECT_EQ(crc32_joined(0x12345678, 0x9ABCDEF0, size),
              crc32_combine(0x12345678, 0x9ABCDEF0, static_cast<z_off_t>(size)))
        << size;
#endif
}

}  // namespace
}  // namespace zorva::platform
