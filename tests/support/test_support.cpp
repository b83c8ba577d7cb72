/*
 * Packs spreadsheet parts into zip archives held in memory and handles the files and folders the
 * tests use. The workbook and OpenDocument makers only assemble XML text and leave the packing to
 * make_zip. File helpers work on whole files and throw when one cannot be opened or written, so a
 * broken set-up stops the test at once.
 */
#include "support/test_support.h"

#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zorva::test {

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& members) {
  zip_error_t error;
  zip_error_init(&error);
  // A source with no initial data serves as a growing memory buffer, and ZIP_TRUNCATE starts the
  // archive empty whatever the source holds.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // zip_close drops the archive's own reference to the source. This extra one keeps the finished
  // bytes readable afterwards, and the zip_source_free below releases it.
  zip_source_keep(target);
  for (const auto& [name, content] : members) {
    // The 0 tells libzip not to free the data. It is not copied either, so the members must stay
    // unchanged until zip_close, which is when they are read and compressed.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // With ZIP_FL_OVERWRITE a repeated name replaces the earlier member, so the last one wins.
    // Once added, the source belongs to the archive.
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0)
      throw std::runtime_error("zip_file_add failed");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_source_open(target);
  // The size is found by seeking to the end and asking for the position; the second seek goes back
  // so that the read starts at the first byte.
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(target, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(target);
  zip_source_free(target);
  return bytes;
}

std::string make_workbook(std::string_view sheet_data, std::string_view shared_items,
                          std::string_view style_sheet, std::string_view sheet_name,
                          std::string_view workbook_pr) {
  const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string types = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::vector<std::pair<std::string, std::string>> parts;
  parts.push_back({"_rels/.rels", "<Relationships xmlns=\"" + rel_ns +
                                      "\"><Relationship Id=\"rId1\" Type=\"" + types +
                                      "officeDocument\" Target=\"xl/workbook.xml\"/>"
                                      "</Relationships>"});
  // The r prefix needs the namespace without the trailing slash that `types` carries, so substr
  // cuts off the last character.
  parts.push_back({"xl/workbook.xml", "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" +
                                          types.substr(0, types.size() - 1) + "\">" +
                                          std::string(workbook_pr) + "<sheets><sheet name=\"" +
                                          std::string(sheet_name) +
                                          "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
  std::string rels = "<Relationships xmlns=\"" + rel_ns + "\"><Relationship Id=\"rId1\" Type=\"" +
                     types + "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  // Empty content leaves out both the part and its relationship, and the ids of the others do not
  // shift.
  if (!shared_items.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"" + types +
            "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts.push_back({"xl/sharedStrings.xml",
                     "<sst xmlns=\"" + main_ns + "\">" + std::string(shared_items) + "</sst>"});
  }
  if (!style_sheet.empty()) {
    rels += "<Relationship Id=\"rId3\" Type=\"" + types + "styles\" Target=\"styles.xml\"/>";
    parts.push_back({"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\">" +
                                          std::string(style_sheet) + "</styleSheet>"});
  }
  rels += "</Relationships>";
  parts.push_back({"xl/_rels/workbook.xml.rels", rels});
  parts.push_back({"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns + "\"><sheetData>" +
                                                   std::string(sheet_data) +
                                                   "</sheetData></worksheet>"});
  return make_zip(parts);
}

// Binds the office, table and text prefixes only; content that uses another prefix has to declare
// it itself.
std::string make_opendocument(std::string_view spreadsheet) {
  const std::string content =
      "<office:document-content"
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
      "<office:body><office:spreadsheet>" +
      std::string(spreadsheet) + "</office:spreadsheet></office:body></office:document-content>";
  return make_zip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // Loops until create_directory really makes the folder, so two tests running at once never share
  // one.
  for (;;) {
    path_ = base / ("zorva-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Opens up a folder whose permissions a test took away, so that its content can be removed.
  // Failures here and in remove_all are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::all, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps line ends as given on platforms that would translate them.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  // For an empty file the insertion above sets only the stream's fail bit, and this still gives an
  // empty string.
  return content.str();
}

std::filesystem::path test_data() {
  return ZORVA_TEST_DATA;
}

std::filesystem::path corpus() {
  const std::filesystem::path path = ZORVA_CORPUS;
  // An empty path tells the caller that the corpus is absent, so it must be checked before use.
  return std::filesystem::is_directory(path) ? path : std::filesystem::path();
}

}  // namespace zorva::test
