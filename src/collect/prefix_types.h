#pragma once

#include <map>
#include <string>

namespace zorva {

/// One form type: the text the summary shows, and how many of its files yielded a row.
struct FormType {
  std::string name;
  long long count = 0;
};

/// The form types keyed by lower-case file-name prefix, in ascending key order.
using PrefixTypes = std::map<std::string, FormType>;

/// The seven form types, every count 0.
PrefixTypes make_prefix_types();

/// The prefix with its letters A to Z lowered, as the keys are written.
std::string lowered_prefix(std::string_view prefix);

}  // namespace zorva
