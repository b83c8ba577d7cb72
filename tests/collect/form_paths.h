#pragma once

#include <filesystem>
#include <vector>

#include "collect/discovery.h"

namespace zorva::test {

/// The paths of a group's forms, in its order.
inline std::vector<std::filesystem::path> paths_of(const FormGroup& group) {
  return {group.paths.begin(), group.paths.end()};
}

}  // namespace zorva::test
