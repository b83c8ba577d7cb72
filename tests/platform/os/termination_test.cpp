#include "platform/os/termination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/output_file.h"
#include "platform/os/termination_state.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

// What a signal to end the run writes while a file is kept: the records committed since the
// last flush, as they stand, never a record in part nor one twice.
TEST(Termination, TheKeptWriteIsTheCommittedRecordsAsTheyStand) {
  struct Case {
    const char* what;
    std::function<void(OutputFile&, KeepOnTermination&)> before;
    std::string file;
  };
  const Case cases[] = {
      {"nothing committed", [](OutputFile& f, auto&) { f.write("a,b\r\n"); }, ""},
      {"a record committed, the next under way",
       [](OutputFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         f.write("c,");
       },
       "a,b\r\n"},
      {"flushed, then a record more",
       [](OutputFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         f.flush();
         f.write("c,d\r\n");
         f.commit();
         f.write("e");
       },
       "a,b\r\nc,d\r\n"},
      {"flushed with a record under way: cut back to its start",
       [](OutputFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         f.write("c,");
         f.flush();
       },
       "a,b\r\n"},
      {"a record longer than the buffer under way, in pieces on the disk already",
       [](OutputFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         f.write("c,");
         f.write(std::string(100 << 10, 'y'));
         f.write(std::string(70 << 10, 'y'));
       },
       "a,b\r\n"},
      {"a long record whole, then a short one under way",
       [](OutputFile& f, auto&) {
         f.write(std::string(100 << 10, 'y') + "\r\n");
         f.commit();
         f.write("c,");
       },
       std::string(100 << 10, 'y') + "\r\n"},
      {"let go before its close: left as it is, under its \".part\" name",
       [](OutputFile& f, KeepOnTermination& keep) {
         f.write("a,b\r\n");
         f.commit();
         keep.release();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto path = dir.path() / "t.csv";
    OutputFile file(path, OutputFile::Mode::replace);
    KeepOnTermination keep(file);
    c.before(file, keep);
    {
      // As the watch writes them: holding the lock that the writes behind the run take.
      const std::lock_guard watch(termination_lock());
      write_kept_file();
    }
    const auto part = OutputFile::part_name(path);
    EXPECT_NE(std::filesystem::exists(path), std::filesystem::exists(part));
    EXPECT_EQ(test::read_bytes(std::filesystem::exists(path) ? path : part), c.file);
  }
}

// A file is written under its ".part" name and has its own only once it is closed, or, for a
// file of records not closed (a failure unwinds past it), once it ends after its last whole
// record; a report not closed is not left at all. A hard kill leaves no file at its name in part.
TEST(OutputFile, AFileHasItsNameOnlyWhenWhole) {
  const std::string long_field(200 << 10, 'y');
  struct Case {
    const char* what;
    OutputFile::Mode mode;
    std::function<void(OutputFile&)> write;
    bool closed;
    std::optional<std::string> file;  // at its name at the end; none: the earlier file stands
  };
  const auto record_then = [](std::string under_way) {
    return [under_way](OutputFile& f) {
      f.write("a,b\r\n");
      f.commit();
      f.write(under_way);
    };
  };
  const Case cases[] = {
      {"records, closed", OutputFile::Mode::replace, record_then(""), true, "a,b\r\n"},
      {"records, not closed, a short one under way", OutputFile::Mode::replace, record_then("c,"),
       false, "a,b\r\n"},
      {"records, not closed, a long one under way and on the disk in part",
       OutputFile::Mode::replace, record_then("c," + long_field), false, "a,b\r\n"},
      {"records appended to, not closed", OutputFile::Mode::append, record_then("c,"), false,
       "x\r\na,b\r\n"},
      {"a report, closed", OutputFile::Mode::whole, record_then(long_field), true,
       "a,b\r\n" + long_field},
      {"a report, not closed", OutputFile::Mode::whole, record_then(long_field), false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto path = dir.path() / "t.csv";
    const auto part = OutputFile::part_name(path);
    test::write_bytes(path, "x\r\n");  // an earlier run's
    {
      OutputFile file(path, c.mode);
      c.write(file);
      // An earlier file of its name is gone at once where it is replaced, or taken to be
      // appended to, or stands while a report is written.
      EXPECT_EQ(std::filesystem::exists(path), c.mode == OutputFile::Mode::whole);
      EXPECT_TRUE(std::filesystem::exists(part));
      if (c.closed) file.close();
    }
    EXPECT_FALSE(std::filesystem::exists(part));
    if (c.file)
      EXPECT_EQ(test::read_bytes(path), *c.file);
    else
      EXPECT_EQ(test::read_bytes(path), "x\r\n");
  }
}

}  // namespace
}  // namespace zorva::platform
