#include "platform/xml/element_scanner.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorva::platform {

namespace {

// Where the first byte of `stops` lies in [at, end), or end. Sixteen bytes are compared at a
// time where SSE2 is there (every x86-64 processor): runs between the bytes that matter in a
// part are a few dozen bytes, where a call to memchr costs more than the search.
template <std::size_t N>
const char* find_first_of(const char* at, const char* end, const std::array<char, N>& stops) {
#if defined(__SSE2__)
  for (; end - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hits = _mm_cmpeq_epi8(block, _mm_set1_epi8(stops[0]));
    for (std::size_t i = 1; i < N; ++i)
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(stops[i])));
    if (const int mask = _mm_movemask_epi8(hits); mask != 0)
      return at + std::countr_zero(static_cast<unsigned>(mask));
  }
#endif
  for (; at < end; ++at)
    for (const char stop : stops)
      if (*at == stop) return at;
  return end;
}

}  // namespace

std::optional<std::size_t> ElementScanner::feed(std::string_view bytes) {
  const std::optional<std::size_t> end = scan(bytes);
  line_breaks_.take(bytes.substr(0, end.value_or(bytes.size())));
  return end;
}

// The states that hold most bytes (text, start tags, their values, end tags) step over whole
// runs; the rare ones go a byte at a time.
std::optional<std::size_t> ElementScanner::scan(std::string_view bytes) {
  Place& p = place_;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  while (at < end) {
    switch (p.state) {
      case State::content: {
        at = find_first_of(at, end, std::array{'<'});
        if (at == end) return std::nullopt;
        // No "<" stands inside a tag of well-formed XML. So a start tag whose bytes, with the
        // text after it, hold no "/" up to the next "<" opens an element (it is no empty-element
        // tag) and ends before that "<". An end tag goes to its state at once; anything else,
        // and a tag the bytes in hand do not close, goes through the states below.
        if (end - at >= 2 && at[1] == '/') {
          p.state = State::end_tag;
          p.token_bytes = 2;
          at += 2;
          break;
        }
        if (end - at >= 2 && at[1] != '!' && at[1] != '?') {
          if (const char* next = find_first_of(at + 1, end, std::array{'<', '/'});
              next != end && *next == '<') {
            ++p.depth;
            at = next;
            break;
          }
        }
        p.state = State::open;
        p.token_bytes = 1;
        ++at;
        break;
      }
      case State::open: {
        const char ch = *at++;
        ++p.token_bytes;
        if (ch == '/') {
          p.state = State::end_tag;
        } else if (ch == '!') {
          p.state = State::bang;
        } else if (ch == '?') {
          p.state = State::instruction;
          p.run = 0;
        } else {
          p.state = State::start_tag;
          p.last = ch;
        }
        break;
      }
      case State::start_tag: {
        const char* stop = find_first_of(at, end, std::array{'>', '"', '\''});
        p.token_bytes += static_cast<std::uint64_t>(stop - at);
        if (stop > at) p.last = stop[-1];
        if (stop == end) return std::nullopt;
        ++p.token_bytes;
        if (*stop == '>') {
          if (p.last != '/') ++p.depth;
          p.state = State::content;
          p.token_bytes = 0;
        } else {
          p.state = State::quoted;
          p.quote = *stop;
        }
        at = stop + 1;
        break;
      }
      case State::quoted: {
        const char* stop = find_first_of(at, end, std::array{p.quote});
        p.token_bytes += static_cast<std::uint64_t>(stop - at);
        if (stop == end) return std::nullopt;
        ++p.token_bytes;
        p.state = State::start_tag;
        p.last = p.quote;
        at = stop + 1;
        break;
      }
      case State::end_tag: {
        const char* stop = find_first_of(at, end, std::array{'>'});
        p.token_bytes += static_cast<std::uint64_t>(stop - at);
        if (stop == end) return std::nullopt;
        p.state = State::content;
        p.token_bytes = 0;
        at = stop + 1;
        if (--p.depth == 0) return static_cast<std::size_t>(at - begin);
        break;
      }
      default:
        step(p, *at++);
        break;
    }
  }
  return std::nullopt;
}

// One byte in the states that are rare in a part: comments, CDATA sections, processing
// instructions and declarations.
void ElementScanner::step(Place& p, char ch) {
  constexpr std::string_view cdata_name = "CDATA[";
  ++p.token_bytes;
  switch (p.state) {
    case State::bang:
      if (ch == '-') {
        p.state = State::bang_dash;
      } else if (ch == '[') {
        p.state = State::cdata_open;
        p.run = 0;
      } else {
        p.state = ch == '>' ? State::content : State::declaration;
      }
      break;
    case State::bang_dash:
      p.state = ch == '-' ? State::comment : State::declaration;
      p.run = 0;
      break;
    case State::comment:
      if (ch == '>' && p.run >= 2) {
        p.state = State::content;
        p.token_bytes = 0;
      }
      p.run = ch == '-' ? p.run + 1 : 0;
      break;
    case State::cdata_open:
      if (ch != cdata_name[p.run]) {
        p.state = ch == '>' ? State::content : State::declaration;
      } else if (++p.run == cdata_name.size()) {
        p.state = State::cdata;
        p.run = 0;
      }
      break;
    case State::cdata:
      if (ch == '>' && p.run >= 2) {
        p.state = State::content;
        p.token_bytes = 0;
      }
      p.run = ch == ']' ? p.run + 1 : 0;
      break;
    case State::instruction:
      if (ch == '>' && p.run > 0) {
        p.state = State::content;
        p.token_bytes = 0;
      }
      p.run = ch == '?' ? 1 : 0;
      break;
    case State::declaration:
      if (ch == '>') {
        p.state = State::content;
        p.token_bytes = 0;
      }
      break;
    case State::content:
    case State::open:
    case State::start_tag:
    case State::quoted:
    case State::end_tag:
      break;  // stepped over in runs by scan
  }
}

}  // namespace zorva::platform
