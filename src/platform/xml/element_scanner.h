#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/xml/line_breaks.h"

namespace zorva::platform {

/// Finds where an element ends in its bytes, without parsing them: fed what follows its start
/// tag, it steps over nested elements, comments, CDATA sections, processing instructions and
/// quoted attribute values to just after the element's end tag, counting its line breaks. On bytes
/// that are no well-formed XML it finds some end or none; the parser's refusals are not its
/// business.
class ElementScanner {
 public:
  /// Takes the next bytes; gives the position in them just after the element's end tag, or
  /// nothing while the end is not among them.
  std::optional<std::size_t> feed(std::string_view bytes);
  /// Line breaks in the bytes taken, up to the end when it was found.
  std::uint64_t line_breaks() const { return line_breaks_.count(); }
  /// Bytes of the tag, comment, section or instruction under way; 0 between them.
  std::uint64_t token_bytes() const { return place_.token_bytes; }

 private:
  enum class State {
    content,
    open,  // after "<"
    start_tag,
    quoted,  // an attribute value inside a start tag
    end_tag,
    bang,       // after "<!"
    bang_dash,  // after "<!-"
    comment,
    cdata_open,  // inside "<![CDATA["
    cdata,
    instruction,
    declaration,
  };
  // Where the scan stands between feeds.
  struct Place {
    State state = State::content;
    std::uint64_t depth = 1;
    std::uint64_t token_bytes = 0;
    char quote = 0;
    char last = 0;     // the last byte of a start tag outside quotes
    unsigned run = 0;  // "-" or "]" in a row; bytes of "CDATA[" matched
  };

  std::optional<std::size_t> scan(std::string_view bytes);
  static void step(Place& place, char ch);

  Place place_;
  LineBreaks line_breaks_;
};

}  // namespace zorva::platform
