// The bound on the text of one cell, as the readers gather it from its pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace zorva::platform {

/// The most text one cell may hold, in bytes; no form comes near it.
constexpr std::size_t max_cell_text = 16u << 20;

/// The most text the cells of one form may hold together, in bytes.
constexpr std::uint64_t max_form_text = 256ull << 20;

/// Appends a piece of a cell's text; throws Error past max_cell_text.
inline void append_cell_text_piece(std::string& text, std::string_view piece) {
  if (text.size() + piece.size() > max_cell_text) throw Error("a text longer than 16 MiB");
  text += piece;
}

}  // namespace zorva::platform
