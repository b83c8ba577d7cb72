/*
 * Checks which file names count as forms and in what order a folder tree yields them. The two
 * table tests pass bare names to form_prefix and near_miss_name, with the types from
 * make_prefix_types, and touch no files. The others build a temporary tree of empty files and run
 * discover or walk_files over it, so names and places alone decide the result. Where discover
 * returns groups, paths_of turns each into a vector whose order can be compared.
 */
#include "collect/discovery.h"

#include <gtest/gtest.h>

#include "collect/form_paths.h"
#include "platform/os/fs.h"
#include "support/temp_tree.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

using test::paths_of;

TEST(FormPrefix, SelectsByNameAlone) {
  const PrefixTypes types = make_prefix_types();
  // An empty key means the name is not a form; otherwise the key is the prefix exactly as the name
  // spells it.
  struct Case {
    std::string_view name;
    std::optional<std::string> key;
  };
  // A known prefix must open the name and be followed directly by a hyphen, and the extension must
  // match in lower case. The prefix may have either case: 02A and 02a are both accepted, each
  // returned as written. The last name is split into two literals because a hex escape takes in
  // all hex digits after it, so the 01 would otherwise join the a1.
  const Case cases[] = {
      {"02A-formular-zaznam-intervence-17.xlsx", "02A"},
      {"02a-anything.ods", "02a"},
      {"01-.xlsx", "01"},
      {"00-x.xlsm", "00"},
      {"04-a-b-c.ods", "04"},
      {"02C-x.xlsx", "02C"},
      {"01.xlsx", std::nullopt},
      {"-01-x.xlsx", std::nullopt},
      {"1-x.xlsx", std::nullopt},
      {"001-x.xlsx", std::nullopt},
      {"01 -x.xlsx", std::nullopt},
      {"05-x.xlsx", std::nullopt},
      {"01-x.XLSX", std::nullopt},
      {"01-x.xls", std::nullopt},
      {"01-x.csv", std::nullopt},
      {"01-x.xlsx.bak", std::nullopt},
      {"~$01-x.xlsx", std::nullopt},
      {"02d-x.xlsx", std::nullopt},
      {"\xc3\xa1"
       "01-x.xlsx",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(form_prefix(c.name, types), c.key);
  }
}

// Names a coordinator would take for a form that the rule passes over, and only those.
TEST(NearMissName, NamesThatLookLikeFormsAndAreNot) {
  const PrefixTypes types = make_prefix_types();
  struct Case {
    std::string_view name;
    bool near_miss;
  };
  // A near miss opens with a known prefix but has the wrong separator, as in "01_", an extension
  // that is not accepted as spelled, as in ".XLSX" or ".xls", or both, as in "01 - x.XLS". A
  // further digit or letter after the prefix, as in "010-" or "01a-", rules the name out.
  const Case cases[] = {
      {"01 - indikacni dotaznik 17.xlsx", true},
      {"01_indikacni_dotaznik_18.xlsx", true},
      {"01 indikacni dotaznik.ods", true},
      {"02a_zaznam.xlsm", true},
      {"02B - ipos.xlsx", true},
      {"01-indikacni-dotaznik-19.XLSX", true},
      {"04-voc.Ods", true},
      {"01-stary.xls", true},
      {"03-ukonceni.xlsb", true},
      {"00-necpal.fods", true},
      {"01 - x.XLS", true},
      {"01-x.xlsx", false},    // a form
      {"02A-x.ods", false},    // a form
      {"~$01-x.xlsx", false},  // the lock file of a workbook open in Excel
      {"~$01 - x.xlsx", false},
      {"01-agregace.csv", false},  // an earlier run's table
      {"01-x.csv", false},
      {"01-x.xlsx.bak", false},
      {"01.xlsx", false},
      {"010-x.xlsx", false},
      {"01a-x.xlsx", false},
      {"001-x.xlsx", false},
      {"05 - x.xlsx", false},  // no such type
      {"02-x.xlsx", false},
      {"souhrn-2025.xlsx", false},
      {"x 01-y.xlsx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(near_miss_name(c.name, types), c.near_miss) << c.name;
}

TEST(Discovery, FilesBeforeSubfoldersAndGroupsByPrefixAsWritten) {
  test::TempDir dir;
  const fs::path root = dir.path();
  // The deepest file is written first, so creation order cannot produce the expected order by
  // accident.
  test::write_bytes(root / "a" / "b" / "01-deep.xlsx", "");
  test::write_bytes(root / "a" / "01-mid.ods", "");
  test::write_bytes(root / "01-top.xlsx", "");
  test::write_bytes(root / "02a-lower.xlsx", "");
  test::write_bytes(root / "a" / "02A-upper.xlsx", "");
  test::write_bytes(root / "a" / "readme.txt", "");
  test::write_bytes(root / "05-unknown.xlsx", "");

  const Forms forms = discover(root, make_prefix_types());
  // Looking groups up by key keeps the test independent of the order in which discover returns
  // them.
  std::map<std::string, std::vector<fs::path>> groups;
  for (const FormGroup& group : forms) groups[group.key] = paths_of(group);
  // The count is taken from forms, because two groups with the same key would merge in the map.
  EXPECT_EQ(forms.size(), 3u);
  EXPECT_EQ(groups["01"], (std::vector<fs::path>{root / "01-top.xlsx", root / "a" / "01-mid.ods",
                                                 root / "a" / "b" / "01-deep.xlsx"}));
  // 02a and 02A stay separate groups, although both spellings pass as a prefix.
  EXPECT_EQ(groups["02a"], std::vector<fs::path>{root / "02a-lower.xlsx"});
  EXPECT_EQ(groups["02A"], std::vector<fs::path>{root / "a" / "02A-upper.xlsx"});
}

TEST(Discovery, EachSubtreeFinishedBeforeTheNextSubfolder) {
  test::TempDir dir;
  const fs::path root = dir.path();
  test::write_bytes(root / "x" / "y" / "01-xy.xlsx", "");
  test::write_bytes(root / "z" / "01-z.xlsx", "");
  test::write_bytes(root / "x" / "01-x.xlsx", "");
  const Forms forms = discover(root, make_prefix_types());
  ASSERT_EQ(forms.size(), 1u);
  const auto paths = paths_of(forms[0]);
  ASSERT_EQ(paths.size(), 3u);
  // Either x's subtree comes first, or z; within x its own file precedes x/y's.
  const auto x = std::find(paths.begin(), paths.end(), root / "x" / "01-x.xlsx");
  const auto xy = std::find(paths.begin(), paths.end(), root / "x" / "y" / "01-xy.xlsx");
  // The valid orders are x, x/y, z and z, x, x/y. A walk going level by level could give x, z,
  // x/y, which fails here.
  EXPECT_EQ(xy, x + 1);
}

// Both subfolders are listed before either is entered; the first one's file removes the other,
// which the walk then passes over.
TEST(Discovery, FolderThatVanishesDuringTheWalkIsPassedOver) {
  test::TempDir dir;
  const fs::path root = dir.path();
  test::write_bytes(root / "a" / "01-a.xlsx", "");
  test::write_bytes(root / "b" / "01-b.xlsx", "");
  std::vector<fs::path> seen;
  platform::walk_files(root, [&](const fs::path& file) {
    seen.push_back(file);
    // Which folder comes first depends on the listing, so the callback removes whichever one the
    // current file is not in.
    fs::remove_all(root / (file.parent_path().filename() == "a" ? "b" : "a"));
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0] == root / "a" / "01-a.xlsx" || seen[0] == root / "b" / "01-b.xlsx");
}

// The file has an accepted extension but no prefix, so the result is empty rather than a group
// without paths.
TEST(Discovery, NoFormsGivesNoGroups) {
  test::TempDir dir;
  test::write_bytes(dir.path() / "notes.xlsx", "");
  EXPECT_TRUE(discover(dir.path(), make_prefix_types()).empty());
}

}  // namespace
}  // namespace zorva
