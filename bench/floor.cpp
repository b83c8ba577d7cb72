// The floor of the benchmark: the cost of the bytes a form's answer depends on. It walks the
// tree, reads each form file once, inflates with libzip every part a reader of that form needs
// (a workbook: the content types, both relationship parts, the workbook, styles, shared strings
// and the sheet "data"; an OpenDocument file: content.xml) and runs expat over each in full,
// without namespace processing, with handlers that only find the sheet "data" on the way.
// With --inflate-only it inflates those parts and parses none, the cost of inflating them (of a
// workbook, without its sheet, which only a parse finds).
#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/fs.h"

namespace {

bool inflate_only = false;

struct Found {
  std::string data_id;      // r:id of the sheet "data"
  std::string data_target;  // its part, from the workbook's relationships
};

void on_workbook(void* user, const XML_Char* name, const XML_Char** attrs) {
  auto& found = *static_cast<Found*>(user);
  if (std::strcmp(name, "sheet") != 0) return;
  const char* sheet_name = nullptr;
  const char* id = nullptr;
  for (const XML_Char** a = attrs; *a; a += 2) {
    if (std::strcmp(*a, "name") == 0) sheet_name = a[1];
    if (std::strcmp(*a, "r:id") == 0) id = a[1];
  }
  if (sheet_name && id && std::strcmp(sheet_name, "data") == 0) found.data_id = id;
}

void on_relationships(void* user, const XML_Char*, const XML_Char** attrs) {
  auto& found = *static_cast<Found*>(user);
  const char* id = nullptr;
  const char* target = nullptr;
  for (const XML_Char** a = attrs; *a; a += 2) {
    if (std::strcmp(*a, "Id") == 0) id = a[1];
    if (std::strcmp(*a, "Target") == 0) target = a[1];
  }
  if (id && target && found.data_id == id) found.data_target = target;
}

void on_nothing(void*, const XML_Char*, const XML_Char**) {}

// Inflates the part and parses it in full; false when the archive lacks it.
bool parse_part(zip_t* archive, const std::string& name, XML_StartElementHandler start,
                Found& found) {
  zip_file_t* file = zip_fopen(archive, name.c_str(), ZIP_FL_NOCASE);
  if (file == nullptr) return false;
  if (inflate_only) {
    static char buffer[64 * 1024];
    while (zip_fread(file, buffer, sizeof buffer) > 0) {
    }
    zip_fclose(file);
    return true;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &found);
  XML_SetStartElementHandler(parser, start);
  for (;;) {
    void* buffer = XML_GetBuffer(parser, 64 * 1024);
    const zip_int64_t got = zip_fread(file, buffer, 64 * 1024);
    if (got < 0 || XML_ParseBuffer(parser, static_cast<int>(got), got == 0) == XML_STATUS_ERROR) {
      std::fprintf(stderr, "floor: %s: cannot parse\n", name.c_str());
      break;
    }
    if (got == 0) break;
  }
  XML_ParserFree(parser);
  zip_fclose(file);
  return true;
}

void read_form(const std::filesystem::path& path, bool workbook) {
  const auto file = zorva::platform::read_whole_file(path, std::uint64_t{256} << 20);
  const std::string_view bytes = file.view();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    std::fprintf(stderr, "floor: %s: not a zip\n", path.c_str());
    return;
  }
  Found found;
  if (workbook) {
    parse_part(archive, "[Content_Types].xml", on_nothing, found);
    parse_part(archive, "_rels/.rels", on_nothing, found);
    parse_part(archive, "xl/workbook.xml", on_workbook, found);
    parse_part(archive, "xl/_rels/workbook.xml.rels", on_relationships, found);
    parse_part(archive, "xl/styles.xml", on_nothing, found);
    parse_part(archive, "xl/sharedStrings.xml", on_nothing, found);
    if (!found.data_target.empty())
      parse_part(archive, "xl/" + found.data_target, on_nothing, found);
  } else {
    parse_part(archive, "content.xml", on_nothing, found);
  }
  zip_discard(archive);
  zip_error_fini(&error);
}

}  // namespace

int main(int argc, char** argv) {
  inflate_only = argc == 2 && std::strcmp(argv[1], "--inflate-only") == 0;
  long forms = 0;
  zorva::platform::walk_files(zorva::platform::current_directory(), [&](const auto& file) {
    const std::string name = file.filename().string();
    const bool workbook = name.ends_with(".xlsx") || name.ends_with(".xlsm");
    if (!workbook && !name.ends_with(".ods")) return;
    read_form(file, workbook);
    ++forms;
  });
  std::printf("%ld forms\n", forms);
  return 0;
}
