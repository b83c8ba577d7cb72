#pragma once

#include <vector>

#include "collect/discovery.h"
#include "forms/read_file.h"

namespace zorva {

/// One read of a form in a run: a group's first form for its header, or a form for its body.
struct FormRead {
  const FormGroup* group;
  std::size_t group_index;  ///< of the group in forms
  const FormPath* form;
  ReadType type;
};

/// The reads of a run in their order: for each group, its first form for the header, then each
/// of its forms for the body. The forms are read ahead in this order and taken in it.
std::vector<FormRead> read_order(const Forms& forms);

}  // namespace zorva
