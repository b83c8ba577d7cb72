/*
 * Checks a scanner that, fed the text after a start tag in pieces of any size, answers where the
 * matching end tag ends. Each case is fed whole and then byte by byte to a second scanner, which
 * must carry its state from one call to the next. Both must find the same end and count the same
 * line breaks.
 */
#include "platform/xml/element_scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace zorva::platform {
namespace {

// Each text follows a start tag; the scan ends just after "</e>", at the mark "|".
TEST(ElementScanner, FindsTheEndOfTheElement) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t line_breaks;
  };
  const Case cases[] = {
      {"empty", "</e>|", 0},
      {"text and nested elements", "a<x>b<y/>c</x>\n<x a='1'></x></e>|<z/>", 1},
      {"a nested element of the same name", "<e><e/></e></e>|", 0},
      {"attribute values with > and />", "<x a=\"x>y\" b='/>'>t</x></e>|", 0},
      {"a / in a value or in the text after a start tag", "<x a='/'>1/2<y>/</y></x></e>|", 0},
      {"a comment holding tags", "<!-- </e> <e> --></e>|", 0},
      {"a comment ending in ---", "<!-- x ---></e>|", 0},
      {"CDATA holding tags", "<![CDATA[</e>]]]></e>|", 0},
      {"a processing instruction holding tags", "<?pi </e> ?></e>|", 0},
      {"line breaks: LF, CR LF, CR", "a\nb\r\nc\rd<x\na='\r\n'/></e>|\n", 5},
      {"runs longer than the blocks compared at once",
       "a text of some forty bytes or more, all of it<an-element-name-of-many-letters first-value="
       "\"longer than sixteen bytes, and > inside\" second-value='\"/>\" and more of it'/>"
       "<x>more text, longer than any block</x></e>|",
       0},
  };
  for (const Case& c : cases) {
    const std::size_t mark = c.text.find('|');
    // What follows the mark stays in the text, so a line break after the end tag must not be
    // counted.
    const std::string text = c.text.substr(0, mark) + c.text.substr(mark + 1);
    ElementScanner whole;
    EXPECT_EQ(whole.feed(text), mark) << c.what;
    EXPECT_EQ(whole.line_breaks(), c.line_breaks) << c.what;
    // The same, a byte at a time.
    ElementScanner bytewise;
    std::size_t found = 0;
    // feed() answers an offset within its own piece, so i is added: for "</e>" the last byte gives
    // 3 + 1 = 4. Zero can mean "not found", as each mark lies past "</e>".
    for (std::size_t i = 0; i < text.size() && found == 0; ++i)
      if (const auto end = bytewise.feed(std::string_view(text).substr(i, 1))) found = i + *end;
    EXPECT_EQ(found, mark) << c.what;
    EXPECT_EQ(bytewise.line_breaks(), c.line_breaks) << c.what;
  }
}

TEST(ElementScanner, CountsTheTokenUnderWay) {
  ElementScanner scanner;
  EXPECT_FALSE(scanner.feed("text <!-- a comment"));
  // Counted from the "<" of the comment, without "text " before it.
  EXPECT_EQ(scanner.token_bytes(), 14u);
  EXPECT_FALSE(scanner.feed(" goes on --> after"));
  EXPECT_EQ(scanner.token_bytes(), 0u);
  EXPECT_FALSE(scanner.feed("<x a='unfinished"));
  EXPECT_EQ(scanner.token_bytes(), 16u);
}

}  // namespace
}  // namespace zorva::platform
