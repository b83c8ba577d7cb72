// The output folder's name, on every platform the program is built for.
#include <gtest/gtest.h>

#include "app/run.h"

namespace zorva {
namespace {

TEST(OutputFolderName, DayMonthYear) {
  EXPECT_EQ(output_folder_name({4, 3, 2026}), "zorva-agregace-04-03-2026");
  EXPECT_EQ(output_folder_name({31, 12, 999}), "zorva-agregace-31-12-0999");
}

}  // namespace
}  // namespace zorva
