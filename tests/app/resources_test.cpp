// The resources the Windows program carries, read back from the built .exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/fs.h"

namespace zorva::platform {
namespace {

// The program says which Windows it was made for (Windows 10 and 11, paths longer than 260
// characters) and what it is, in Explorer's properties.
TEST(Resources, ProgramCarriesItsManifestAndVersion) {
  const std::wstring exe = path_from_bytes(ZORVA_EXE).native();
  HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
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
  std::vector<char> info(::GetFileVersionInfoSizeW(exe.c_str(), &unused));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  const auto text = [&](const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040504B0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
      return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
  };
  EXPECT_EQ(text(L"ProductName"), L"ZORVA agregace");
  EXPECT_EQ(text(L"FileDescription"), L"Agregace formul\u00e1\u0159\u016f programu ZORVA");
  EXPECT_EQ(text(L"ProductVersion"), L"" ZORVA_VERSION);
}

}  // namespace
}  // namespace zorva::platform
