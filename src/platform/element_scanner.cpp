/*
 * Finds where an XML element ends in bytes that arrive in parts, without building a tree. Each
 * feed runs a state machine over its part, then counts the line breaks in the bytes it took.
 * State, depth and counts last between feeds, so markup may be split anywhere, provided the parts
 * come in order. The answer is an offset into the current part, just past the end tag that brings
 * the depth to 0.
 */
#include "platform/element_scanner.h"

#include <algorithm>

namespace zorva::platform {

// Where the run of bytes from `from` that changes nothing in this state but the counts ends:
// text up to the next "<", a quoted value up to its quote, a tag up to what ends or quotes.
std::size_t ElementScanner::run_end(std::string_view bytes, std::size_t from) const {
  const auto up_to = [&](char ch) {
    const std::size_t at = bytes.find(ch, from);
    return at == std::string_view::npos ? bytes.size() : at;
  };
  switch (state_) {
    case State::content:
      return up_to('<');
    case State::quoted:
      return up_to(quote_);
    case State::end_tag:
    case State::declaration:
      return up_to('>');
    case State::start_tag: {
      std::size_t i = from;
      while (i < bytes.size() && bytes[i] != '>' && bytes[i] != '"' && bytes[i] != '\'') ++i;
      return i;
    }
    default:
      return from;
  }
}

// Counted once over all the bytes a feed took: most parts hold few line breaks, or none.
void ElementScanner::count_line_breaks(std::string_view taken) {
  if (taken.empty()) return;
  // npos is the largest value, so the minimum is right even when only one of the two characters
  // occurs.
  const std::size_t first = std::min(taken.find('\n'), taken.find('\r'));
  if (first == std::string_view::npos) {
    after_cr_ = false;
    return;
  }
  // Bytes ahead of the first break part it from a CR that ended the previous feed. Without such
  // bytes, a CR there and an LF here count as one break.
  if (first > 0) after_cr_ = false;
  for (const char ch : taken.substr(first)) {
    if (ch == '\r' || (ch == '\n' && !after_cr_)) ++line_breaks_;
    after_cr_ = ch == '\r';
  }
}

std::optional<std::size_t> ElementScanner::feed(std::string_view bytes) {
  const std::optional<std::size_t> end = scan(bytes);
  // Bytes after the element's end are left out of the count, as the scan did not take them.
  count_line_breaks(bytes.substr(0, end.value_or(bytes.size())));
  return end;
}

std::optional<std::size_t> ElementScanner::scan(std::string_view bytes) {
  constexpr std::string_view cdata_name = "CDATA[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (const std::size_t end = run_end(bytes, i); end > i) {
      if (state_ != State::content) token_bytes_ += end - i;
      // The skipped run may end in the slash of a self-closing tag, which the test at ">" must
      // still see.
      if (state_ == State::start_tag) last_ = bytes[end - 1];
      i = end;
      if (i == bytes.size()) break;
    }
    const char ch = bytes[i];
    if (state_ != State::content) ++token_bytes_;
    switch (state_) {
      case State::content:
        if (ch == '<') {
          state_ = State::open;
          // The "<" itself is the token's first byte; the general count above ran while the state
          // was still content.
          token_bytes_ = 1;
        }
        break;
      case State::open:
        if (ch == '/') {
          state_ = State::end_tag;
        } else if (ch == '!') {
          state_ = State::bang;
        } else if (ch == '?') {
          state_ = State::instruction;
          run_ = 0;
        } else {
          state_ = State::start_tag;
          last_ = ch;
        }
        break;
      case State::start_tag:
        if (ch == '"' || ch == '\'') {
          state_ = State::quoted;
          quote_ = ch;
        } else if (ch == '>') {
          // A self-closing tag leaves the depth as it was, since no end tag will follow to lower
          // it.
          if (last_ != '/') ++depth_;
          state_ = State::content;
          token_bytes_ = 0;
        } else {
          last_ = ch;
        }
        break;
      case State::quoted:
        if (ch == quote_) {
          state_ = State::start_tag;
          // The closing quote becomes the last byte, so a value that ends in a slash, as in <a
          // b="x/">, does not pass for a self-closing tag.
          last_ = ch;
        }
        break;
      case State::end_tag:
        if (ch == '>') {
          state_ = State::content;
          token_bytes_ = 0;
          if (--depth_ == 0) return i + 1;
        }
        break;
      case State::bang:
        if (ch == '-') {
          state_ = State::bang_dash;
        } else if (ch == '[') {
          state_ = State::cdata_open;
          run_ = 0;
        } else {
          state_ = ch == '>' ? State::content : State::declaration;
        }
        break;
      case State::bang_dash:
        state_ = ch == '-' ? State::comment : State::declaration;
        run_ = 0;
        break;
      case State::comment:
        // The run counts the dashes just before this byte, so it is tested before it is updated;
        // "--->" ends a comment as "-->" does.
        if (ch == '>' && run_ >= 2) {
          state_ = State::content;
          token_bytes_ = 0;
        }
        run_ = ch == '-' ? run_ + 1 : 0;
        break;
      case State::cdata_open:
        // The run is the index of the next expected letter, and stays in range because a full
        // match leaves this state at once.
        if (ch != cdata_name[run_]) {
          state_ = ch == '>' ? State::content : State::declaration;
        } else if (++run_ == cdata_name.size()) {
          state_ = State::cdata;
          run_ = 0;
        }
        break;
      case State::cdata:
        if (ch == '>' && run_ >= 2) {
          state_ = State::content;
          token_bytes_ = 0;
        }
        run_ = ch == ']' ? run_ + 1 : 0;
        break;
      case State::instruction:
        // Only a question mark directly before ">" ends the instruction; the run starts at 0, so
        // the opening one in "<?>" does not count.
        if (ch == '>' && run_ > 0) {
          state_ = State::content;
          token_bytes_ = 0;
        }
        run_ = ch == '?' ? 1 : 0;
        break;
      case State::declaration:
        if (ch == '>') {
          state_ = State::content;
          token_bytes_ = 0;
        }
        break;
    }
  }
  return std::nullopt;
}

}  // namespace zorva::platform
