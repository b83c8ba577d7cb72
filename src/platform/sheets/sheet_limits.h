// The limits of the sheets the readers read: their size, the columns a form uses, the bounds on
// their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/text/ascii.h"
#include "platform/zip/local_headers.h"

namespace zorva::platform {

/// The most rows and columns a spreadsheet program holds in a sheet.
constexpr std::uint64_t max_rows = 1'048'576;
constexpr std::uint64_t max_columns = 16'384;

/// The columns a form's sheet is read in: A (labels), B (values) and C (notes).
constexpr unsigned read_columns = 3;

/// The most text one cell may hold, in bytes; no form comes near it.
constexpr std::size_t max_cell_text = 16u << 20;

/// The most text the cells of one form may hold together, in bytes.
constexpr std::uint64_t max_form_text = 256ull << 20;

/// What a reading of the form in `bytes` may hold in memory at once, about: the size its XML
/// parts inflate to, as its package declares it (a long text is held by the parser and by the
/// reader as it is read); 0 where it declares none.
inline std::uint64_t reading_size(std::string_view bytes) {
  return declared_xml_size(bytes);
}

/// The names of the sheets a file has, as far as they are told: the first few, each cut short,
/// and how many there are. A file of a million sheets costs no more than a few.
struct SheetNames {
  static constexpr std::size_t most_kept = 5;
  static constexpr std::size_t longest = 60;
  std::vector<std::string> first;
  std::uint64_t count = 0;
  void add(std::string_view name) {
    if (first.size() < most_kept) first.emplace_back(bounded_text(name, longest));
    ++count;
  }
};

/// Appends a piece of a cell's text; throws Error past max_cell_text.
inline void append_cell_text_piece(std::string& text, std::string_view piece) {
  if (text.size() + piece.size() > max_cell_text)
    throw Error(Failure::too_much_text, "a text longer than 16 MiB");
  text += piece;
}

}  // namespace zorva::platform
