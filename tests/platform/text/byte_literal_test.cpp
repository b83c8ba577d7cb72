/*
 * Checks three ways of showing raw bytes on one line of text. byte_literal writes them as a Python
 * bytes literal, ascii_escaped uses such escapes without the surrounding quotes, and utf8_escaped
 * keeps valid UTF-8 readable while escaping what is malformed or could disturb the line.
 */
#include "platform/text/byte_literal.h"

#include <gtest/gtest.h>

namespace zorva::platform {
namespace {

TEST(ByteLiteral, EscapesAsAProgressLine) {
  struct Case {
    std::string_view bytes;
    std::string_view literal;
  };
  // The literal is in single quotes unless the bytes hold an apostrophe and no double quote. With
  // both present it keeps single quotes and escapes the apostrophe. The case with a nul gives its
  // length, as a view made from a C string would end there.
  const Case cases[] = {
      {"/data/01-x.xlsx", "b'/data/01-x.xlsx'"},
      {"C:\\forms\\01-x.xlsx", "b'C:\\\\forms\\\\01-x.xlsx'"},
      {"/f/P\xc5\x99\xc3\xa1tel\xc3\xa9/01.xlsx",
       "b'/f/P\\xc5\\x99\\xc3\\xa1tel\\xc3\\xa9/01.xlsx'"},
      {"/f/Jan's/01.xlsx", "b\"/f/Jan's/01.xlsx\""},
      {"/f/Jan's \"x\"/01.xlsx", "b'/f/Jan\\'s \"x\"/01.xlsx'"},
      {"/f/\"q\"/01.xlsx", "b'/f/\"q\"/01.xlsx'"},
      {"a\tb\nc\rd", "b'a\\tb\\nc\\rd'"},
      {std::string_view("\x01\x1f\x7f\xff\0", 5), "b'\\x01\\x1f\\x7f\\xff\\x00'"},
      {"~ !#$%&()*+,-./:;<=>?@[]^_`{|}", "b'~ !#$%&()*+,-./:;<=>?@[]^_`{|}'"},
      {"", "b''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(byte_literal(c.bytes), c.literal);
  }
}

TEST(ByteLiteral, AsciiEscapedKeepsQuotes) {
  EXPECT_EQ(ascii_escaped("part 'x' \"y\" \xc3\xa1"), "part 'x' \"y\" \\xc3\\xa1");
}

TEST(ByteLiteral, Utf8EscapedKeepsCharactersAndEscapesTheRest) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // Backslashes stand as they are, unlike in byte_literal, so Windows paths stay readable. A
  // refused character has each of its bytes escaped: U+2028 is e2 80 a8 and gives three escapes.
  // Some literals are split because a following letter such as b would be read as another hex
  // digit of the \x escape.
  const Case cases[] = {
      {"C:\\formuláře\\01-Příliš.xlsx", "C:\\formuláře\\01-Příliš.xlsx"},
      {"/f/\xe2\x82\xac \xf0\x9f\x98\x80", "/f/\xe2\x82\xac \xf0\x9f\x98\x80"},  // € and an emoji
      {"a\tb\nc\rd\x7f", "a\\tb\\nc\\rd\\x7f"},
      {"/f/\xe1-latin1/\xff", "/f/\\xe1-latin1/\\xff"},
      {"\xc3", "\\xc3"},                                        // cut short
      {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},             // past U+10FFFF
      // A label that would reverse the rest of its line, or start a made-up line of the report.
      {"Vek\xe2\x80\xae", "Vek\\xe2\\x80\\xae"},  // U+202E
      {"Vek\xe2\x80\xa8sub/01-z.xlsx: pole 9", "Vek\\xe2\\x80\\xa8sub/01-z.xlsx: pole 9"},
      {"a\xe2\x80\xa9"
       "b\xc2\x85"
       "c\xc2\x9f"
       "d",
       "a\\xe2\\x80\\xa9b\\xc2\\x85"
       "c\\xc2\\x9f"
       "d"},
      {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", "\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      // Their neighbours stand: U+00A0, U+200D (a joiner in emoji), U+2030, U+206A.
      {"\xc2\xa0\xe2\x80\x8d\xe2\x80\xb0\xe2\x81\xaa",
       "\xc2\xa0\xe2\x80\x8d\xe2\x80\xb0\xe2\x81\xaa"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8_escaped(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace zorva::platform
