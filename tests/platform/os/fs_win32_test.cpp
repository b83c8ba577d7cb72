// The Windows file system layer, as the Windows build sees it (under Wine in CI).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "forms/read_file.h"
#include "platform/error.h"
#include "platform/os/fs.h"
#include "platform/os/output_file.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

TEST(FsWin32, PathsAreWideAndShowAsUtf8) {
  test::TempDir dir;
  const Path folder = dir.path() / path_from_bytes("P\xc5\x99\xc3\xadloha");
  create_folder(folder);
  const Path form = folder / path_from_bytes("01-\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd.xlsx");
  test::write_bytes(form, test::read_bytes(test::test_data() / "libreoffice" / "form.xlsx"));
  EXPECT_EQ(form.native().find(L"P\u0159\u00edloha") != std::wstring::npos, true);
  EXPECT_EQ(file_name_bytes(form), "01-\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd.xlsx");
  EXPECT_TRUE(path_bytes(form).ends_with(
      "\\P\xc5\x99\xc3\xadloha\\01-\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd.xlsx"));
  std::vector<Path> found;
  walk_files(dir.path(), [&](const Path& file) { found.push_back(file); });
  EXPECT_EQ(found, std::vector<Path>{form});
  EXPECT_TRUE(read_file(form));
}

TEST(FsWin32, FormOpenInAnotherProgram) {
  test::TempDir dir;
  const Path form = dir.path() / "01-x.xlsx";
  test::write_bytes(form, "x");
  // Excel holds an open workbook without sharing it for writing.
  HANDLE held = ::CreateFileW(form.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    read_whole_file(form, 256u << 20);
    ADD_FAILURE() << "read a file held open";
  } catch (const Error& error) {
    EXPECT_EQ(error.cause(), "cannot be opened (the file is open in another program)");
  }
  ::CloseHandle(held);
}

// A table of an earlier run open in Excel, which shares it with no one: the run is told so as
// the table is made, before its group is read, and the table stays as Excel holds it.
TEST(FsWin32, TableOpenInAnotherProgramIsToldAsItIsMade) {
  test::TempDir dir;
  const Path table = dir.path() / "01-agregace.csv";
  test::write_bytes(table, "old");
  HANDLE held = ::CreateFileW(table.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    OutputFile file(table, OutputFile::Mode::replace);
    ADD_FAILURE() << "made a table held open";
  } catch (const Error& error) {
    EXPECT_EQ(error.cause(), "cannot be created (the file is open in another program)");
  }
  ::CloseHandle(held);
  EXPECT_EQ(test::read_bytes(table), "old");
}

TEST(FsWin32, NamesThatDifferInCaseAreOneFile) {
  test::TempDir dir;
  {
    OutputFile upper(dir.path() / "02A-agregace.csv", OutputFile::Mode::replace);
    upper.write("a");
    upper.close();
  }
  EXPECT_EQ(file_id(dir.path() / "02A-agregace.csv"), file_id(dir.path() / "02a-agregace.csv"));
  EXPECT_EQ(text_line_end, "\r\n");
}

}  // namespace
}  // namespace zorva::platform
