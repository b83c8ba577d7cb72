/*
 * Checks how a relationship's target becomes a part name inside the package, and how a part's
 * folder and its relationship part are named.
 */
#include "platform/sheets/package_parts.h"

#include <gtest/gtest.h>

namespace zorva::platform {
namespace {

TEST(PackageParts, TargetsResolveAgainstTheFolder) {
  struct Case {
    const char* folder;
    const char* target;
    const char* part;
  };
  // A leading slash means the package root, and .. never climbs above it. Percent escapes are
  // decoded once, so %25 becomes a plain %, and a malformed %zz stays.
  const Case cases[] = {
      {"xl/", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/worksheets/", "../sharedStrings.xml", "xl/sharedStrings.xml"},
      {"xl/", "../../../book.xml", "book.xml"},
      {"xl/", "./styles.xml", "xl/styles.xml"},
      {"xl/", "worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"", "xl//workbook.xml", "xl/workbook.xml"},
      {"xl/", "work%20sheets/sheet%C3%A9.xml", "xl/work sheets/sheet\u00e9.xml"},
      {"xl/", "100%25.xml", "xl/100%.xml"},
      {"xl/", "%zz.xml", "xl/%zz.xml"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolve_part(c.folder, c.target), c.part) << c.folder << " + " << c.target;
}

TEST(PackageParts, FoldersAndRelationshipParts) {
  // The folder keeps its closing slash, as resolve_part is given it above; at the root it is
  // empty.
  EXPECT_EQ(folder_of("xl/workbook.xml"), "xl/");
  EXPECT_EQ(folder_of("workbook.xml"), "");
  EXPECT_EQ(rels_part_of("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(rels_part_of("book.xml"), "_rels/book.xml.rels");
}

}  // namespace
}  // namespace zorva::platform
