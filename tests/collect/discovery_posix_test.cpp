// Discovery where POSIX file systems differ: links, permissions, names that are bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "collect/discovery.h"
#include "collect/form_paths.h"
#include "support/temp_tree.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

using test::paths_of;

// The folder link leads to a matching name, so entering it would add a third path,
// tree/linked/01-behind-link.xlsx. The file link counts as a form under its own path in the tree,
// not its target's.
TEST(Discovery, LinksToFoldersAreNotEnteredLinksToFilesAre) {
  test::TempDir dir;
  const fs::path root = dir.path();
  test::write_bytes(root / "outside" / "01-behind-link.xlsx", "");
  fs::create_directory(root / "tree");
  test::write_bytes(root / "tree" / "01-real.xlsx", "");
  fs::create_directory_symlink(root / "outside", root / "tree" / "linked");
  fs::create_symlink(root / "outside" / "01-behind-link.xlsx", root / "tree" / "01-file-link.xlsx");

  const Forms forms = discover(root / "tree", make_prefix_types());
  ASSERT_EQ(forms.size(), 1u);
  std::vector<fs::path> paths = paths_of(forms[0]);
  // Both files sit in one folder, and directory listing order is unspecified, so the paths are
  // sorted before comparing.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<fs::path>{root / "tree" / "01-file-link.xlsx",
                                          root / "tree" / "01-real.xlsx"}));
}

TEST(Discovery, UnreadableFolderIsPassedOver) {
  test::TempDir dir;
  const fs::path root = dir.path();
  test::write_bytes(root / "locked" / "01-hidden.xlsx", "");
  test::write_bytes(root / "01-visible.xlsx", "");
  fs::permissions(root / "locked", fs::perms::none);
  // Root lists every folder; the walk then runs as an ordinary user.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    // Only the effective user changes; the real user stays root, which lets the later call switch
    // back.
    ASSERT_EQ(::seteuid(65534), 0);
  }
  const Forms forms = discover(root, make_prefix_types());
  if (as_root) {
    // Root must be back before the checks on the result, since a failed ASSERT leaves the test at
    // once.
    ASSERT_EQ(::seteuid(0), 0);
  }
  // With its permissions back the folder can be listed and emptied again; this too has to precede
  // the ASSERT.
  fs::permissions(root / "locked", fs::perms::owner_all);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(paths_of(forms[0]), std::vector<fs::path>{root / "01-visible.xlsx"});
}

TEST(Discovery, NonUtf8NamesAreWalkedAndSelected) {
  test::TempDir dir;
  // The bytes ff and fe occur nowhere in valid UTF-8, and e9 in the folder name opens a sequence
  // that is never completed. POSIX paths keep such bytes as they are.
  const fs::path name = std::string("01-\xff\xfe.xlsx");
  test::write_bytes(dir.path() / "sub\xe9" / name, "");
  const Forms forms = discover(dir.path(), make_prefix_types());
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(paths_of(forms[0]), std::vector<fs::path>{dir.path() / "sub\xe9" / name});
}

}  // namespace
}  // namespace zorva
