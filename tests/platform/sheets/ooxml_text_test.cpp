/*
 * Checks that _xHHHH_ escapes in stored workbook text are decoded to UTF-8, and that anything not
 * quite an escape stays as written.
 */
#include "platform/sheets/ooxml_text.h"

#include <gtest/gtest.h>

namespace zorva::platform {
namespace {

TEST(OoxmlText, EscapesAreDecoded) {
  struct Case {
    const char* stored;
    const char* text;
  };
  // Escapes are UTF-16 units, so D83D and DE00 join into U+1F600, while either one alone becomes
  // U+FFFD.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"_x0041_B", "AB"},
      {"_x00e9_ and _x00E9_", "\u00e9 and \u00e9"},
      {"line_x000D_break", "line\rbreak"},
      // _x005F_ is the underscore itself: what follows is no escape.
      {"_x005F_x0041_", "_x0041_"},
      {"_xD83D__xDE00_", "\U0001F600"},
      {"_xD83D_", "\uFFFD"},
      {"_xDE00_", "\uFFFD"},
      {"_xD83D_x", "\uFFFDx"},
      {"_x12_ and _xZZZZ_ and _x0041", "_x12_ and _xZZZZ_ and _x0041"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ooxml_decoded(c.stored), c.text) << c.stored;
}

}  // namespace
}  // namespace zorva::platform
