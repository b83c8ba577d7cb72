// libFuzzer target: a text as the workbook's cell holds it (append_cell_text) is XML that expat
// reads, never markup, and its character data, with Excel's escapes decoded as a reader of
// workbooks decodes them, is the text itself, or where it was cut, the text's first characters.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sheets/ooxml_text.h"
#include "platform/xlsx/workbook_xml.h"

namespace {

// Whether `text` is UTF-8 as the forms' texts are (a reader's XML holds no other), and its
// characters.
bool valid_utf8(std::string_view text, std::size_t& characters) {
  characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80                ? 1
                    : b >= 0xC2 && b < 0xE0 ? 2
                    : b >= 0xE0 && b < 0xF0 ? 3
                    : b >= 0xF0 && b < 0xF5 ? 4
                                            : 0;
    if (n == 0 || i + n > text.size()) return false;
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
      return false;
    i += n;
  }
  return true;
}

void on_text(void* data, const XML_Char* text, int length) {
  static_cast<std::string*>(data)->append(text, static_cast<std::size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the cell's limit: Excel's, or a small one that cuts.
  const std::size_t most = data[0] < 128 ? data[0] % 40 : 32'767;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t characters = 0;
  if (!valid_utf8(text, characters)) return 0;
  std::string xml = "<t>";
  const zorva::platform::CellShown shown = zorva::platform::append_cell_text(xml, text, most);
  xml += "</t>";

  std::string read;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &read);
  XML_SetCharacterDataHandler(parser, on_text);
  const bool parsed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) != 0;
  XML_ParserFree(parser);
  if (!parsed) std::abort();  // markup, or a character XML cannot hold

  const std::string decoded = zorva::platform::ooxml_decoded(read);
  if (!std::string_view(text).starts_with(decoded)) std::abort();
  if (shown.cut != (decoded.size() < text.size())) std::abort();
  std::size_t kept = 0;
  if (!valid_utf8(decoded, kept) || kept != shown.characters) std::abort();
  if (!shown.cut && kept != characters) std::abort();
  return 0;
}
