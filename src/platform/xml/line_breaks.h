#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorva::platform {

/// Counts line breaks as expat does: CR, LF and CR LF one each, also where a CR LF is split
/// between two pieces.
class LineBreaks {
 public:
  void take(std::string_view piece) {
    // Most pieces of a part hold few line breaks, or none: two searches (memchr) find that
    // faster than a look at each byte.
    const std::size_t first = std::min(piece.find('\n'), piece.find('\r'));
    if (first == std::string_view::npos) {
      if (!piece.empty()) after_cr_ = false;
      return;
    }
    if (first > 0) after_cr_ = false;
    for (const char ch : piece.substr(first)) {
      if (ch == '\r' || (ch == '\n' && !after_cr_)) ++count_;
      after_cr_ = ch == '\r';
    }
  }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
  bool after_cr_ = false;
};

}  // namespace zorva::platform
