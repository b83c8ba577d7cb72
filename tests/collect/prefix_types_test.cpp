/*
 * Checks the table that make_prefix_types builds: its keys, its zero counts and two of its display
 * names.
 */
#include "collect/prefix_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorva {
namespace {

TEST(PrefixTypes, SevenTypesInKeyOrder) {
  const PrefixTypes types = make_prefix_types();
  std::vector<std::string> keys;
  for (const auto& [key, type] : types) {
    keys.push_back(key);
    EXPECT_EQ(type.count, 0);
  }
  // Keys were collected in iteration order, so this checks their sequence too; they are lower case
  // even where the name says 02A.
  EXPECT_EQ(keys, (std::vector<std::string>{"00", "01", "02a", "02b", "02c", "03", "04"}));
  EXPECT_EQ(types.at("02a").name, "Typ formuláře: 02A-formular-zaznam-intervence");
  EXPECT_EQ(types.at("04").name, "Typ formuláře: 04-formular-VOC");
}

}  // namespace
}  // namespace zorva
