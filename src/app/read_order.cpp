#include "app/read_order.h"

namespace zorva {

std::vector<FormRead> read_order(const Forms& forms) {
  std::vector<FormRead> order;
  for (const FormGroup& group : forms) {
    order.push_back({&group, &group.paths.front(), ReadType::header});
    for (const FormPath& form : group.paths) order.push_back({&group, &form, ReadType::body});
  }
  return order;
}

}  // namespace zorva
