#include "app/read_order.h"

#include <gtest/gtest.h>

#include <string>

namespace zorva {
namespace {

// Each group's first form for its header, then all its forms for their bodies, group by group:
// what is read ahead is what the run takes.
TEST(ReadOrder, EachGroupsHeaderThenItsBodies) {
  const auto form = [](const char* path) { return FormPath(std::filesystem::path(path)); };
  const Forms forms = {{"01", {form("a/01-x.xlsx"), form("01-y.ods")}},
                       {"02A", {form("02A-z.xlsx")}}};
  std::string shown;
  for (const FormRead& read : read_order(forms))
    shown += read.group->key + ":" + read.form->path().generic_string() +
             (read.type == ReadType::header ? " header" : " body") + "; ";
  EXPECT_EQ(shown,
            "01:a/01-x.xlsx header; 01:a/01-x.xlsx body; 01:01-y.ods body; "
            "02A:02A-z.xlsx header; 02A:02A-z.xlsx body; ");
}

}  // namespace
}  // namespace zorva
