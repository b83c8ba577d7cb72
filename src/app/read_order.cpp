/*
 * Flattens the groups into one list of pointers into `forms`, which must outlive it unchanged.
 */
#include "app/read_order.h"

namespace zorva {

std::vector<FormRead> read_order(const Forms& forms) {
  std::vector<FormRead> order;
  for (std::size_t g = 0; g < forms.size(); ++g) {
    const FormGroup& group = forms[g];
    // front() needs a non-empty group; three forms give four reads.
    order.push_back({&group, g, &group.paths.front(), ReadType::header});
    for (const FormPath& form : group.paths) order.push_back({&group, g, &form, ReadType::body});
  }
  return order;
}

}  // namespace zorva
