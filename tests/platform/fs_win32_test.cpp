// The Windows file system layer, as the Windows build sees it (under Wine in CI).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "forms/read_file.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

// Takes a folder and a file name from UTF-8 bytes to wide paths and back, then has the walk and
// the form reader use the same path.
TEST(FsWin32, PathsAreWideAndShowAsUtf8) {
  test::TempDir dir;
  const Path folder = dir.path() / path_from_bytes("P\xc5\x99\xc3\xadloha");
  create_folder(folder);
  const Path form = folder / path_from_bytes("01-\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd.xlsx");
  // A real form is copied, as the last check needs the reader to accept the contents and not just
  // open the path.
  test::write_bytes(form, test::read_bytes(test::test_data() / "libreoffice" / "form.xlsx"));
  // The two bytes C5 99 must become the one wide character U+0159, and C3 AD U+00ED.
  EXPECT_EQ(form.native().find(L"P\u0159\u00edloha") != std::wstring::npos, true);
  EXPECT_EQ(file_name_bytes(form), "01-\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd.xlsx");
  // Only the end is compared, because the temporary folder's own path differs between runs.
  EXPECT_TRUE(path_bytes(form).ends_with(
      "\\P\xc5\x99\xc3\xadloha\\01-\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd.xlsx"));
  std::vector<Path> found;
  walk_files(dir.path(), [&](const Path& file) { found.push_back(file); });
  EXPECT_EQ(found, std::vector<Path>{form});
  EXPECT_TRUE(read_file(form));
}

// Holds the file through a handle with share mode 0, so a second open fails, and checks that the
// error names that cause.
TEST(FsWin32, FormOpenInAnotherProgram) {
  test::TempDir dir;
  const Path form = dir.path() / "01-x.xlsx";
  test::write_bytes(form, "x");
  // Excel holds an open workbook without sharing it for writing.
  HANDLE held = ::CreateFileW(form.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without the hold the read would succeed and the test would say nothing about sharing.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    read_whole_file(form);
    // This records a failure without throwing, so the handle is still closed below.
    ADD_FAILURE() << "read a file held open";
  } catch (const Error& error) {
    EXPECT_EQ(error.cause(), "cannot be opened (the file is open in another program)");
  }
  ::CloseHandle(held);
}

// Creates the file under one spelling only and asks for its identity under both, so the second
// lookup succeeds only if the file system ignores case.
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

// The program says which Windows it was made for (Windows 10 and 11, paths longer than 260
// characters) and what it is, in Explorer's properties.
TEST(FsWin32, ProgramCarriesItsManifestAndVersion) {
  const std::wstring exe = path_from_bytes(ZORVA_EXE).native();
  // Mapped as data, the program's resources can be read without running any of its code.
  HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  // The view points into the mapped module, so the searches must come before the module is freed.
  const std::string_view manifest(
      static_cast<const char*>(::LockResource(::LoadResource(module, found))),
      ::SizeofResource(module, found));
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">true</longPathAware>"),
            std::string_view::npos);
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string_view::npos);
  ::FreeLibrary(module);

  DWORD unused = 0;
  // The size is 0 when the program has no version resource, which the next check catches before
  // the buffer is used.
  std::vector<char> info(::GetFileVersionInfoSizeW(exe.c_str(), &unused));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  // Looks a name up in one fixed language block; a string missing there comes back empty and fails
  // its comparison.
  const auto text = [&](const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040504B0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
      return std::wstring();
    // The length counts the closing null, so a text of 14 characters reports 15 and one is taken
    // off.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
  };
  EXPECT_EQ(text(L"ProductName"), L"ZORVA agregace");
  EXPECT_EQ(text(L"FileDescription"), L"Agregace formul\u00e1\u0159\u016f programu ZORVA");
  // The empty wide literal joins with the macro's literal and makes the whole text wide.
  EXPECT_EQ(text(L"ProductVersion"), L"" ZORVA_VERSION);
}

}  // namespace
}  // namespace zorva::platform
