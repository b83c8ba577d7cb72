/*
 * Copies text while turning each _xHHHH_ escape into UTF-8: ooxml_decoded walks the input once,
 * asks ooxml_escape_at for an escape at the current position, joins surrogate halves and leaves
 * the byte encoding to append_utf8.
 */
#include "platform/sheets/ooxml_text.h"

#include "platform/text/ascii.h"

namespace zorva::platform {
namespace {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string ooxml_decoded(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A negative result means no escape starts here, so the byte is copied. Output is not scanned
    // again: _x005F_x0041_ yields the text _x0041_, not A.
    const long unit = ooxml_escape_at(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 7;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit < 0xDC00) {
      const long low = ooxml_escape_at(text, i);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
             (static_cast<char32_t>(low) - 0xDC00);
        i += 7;
      } else {
        // Only the high half has been consumed, so whatever follows is decoded by itself in the
        // next round.
        cp = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace zorva::platform
