#include "platform/text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace zorva::platform {
namespace {

// A text from a file is held at most so long, cut where a character begins and marked; a value a
// cause quotes is quoted by its first bytes and its length.
TEST(Ascii, TextsFromAFileAreBoundedAtACharacter) {
  const std::string ends_in_ceska = std::string(58, 'a') + "\xC4\x9B\xC4\x9B";  // 62 bytes
  struct Case {
    std::string text;
    std::size_t most;
    std::string bounded;
  };
  const Case cases[] = {
      {"data", 60, "data"},
      {std::string(60, 'a'), 60, std::string(60, 'a')},
      {std::string(61, 'a'), 60, std::string(60, 'a') + "\xE2\x80\xA6"},
      // A two-byte character across the bound is left out whole, never cut.
      {ends_in_ceska, 59, std::string(58, 'a') + "\xE2\x80\xA6"},
      {ends_in_ceska, 60, std::string(58, 'a') + "\xC4\x9B\xE2\x80\xA6"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6, "\xF0\x9F\x98\x80\xE2\x80\xA6"},
  };
  for (const Case& c : cases) EXPECT_EQ(bounded_text(c.text, c.most), c.bounded) << c.text;
  EXPECT_EQ(quoted_value("4x"), "\"4x\"");
  EXPECT_EQ(quoted_value(std::string(8 << 20, '7')),
            "\"" + std::string(40, '7') + "\xE2\x80\xA6\" (8388608 bytes)");
}

}  // namespace
}  // namespace zorva::platform
