#include "platform/os/termination.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/os/output_file.h"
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
      {"let go before its close",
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
    OutputFile::write_kept();
    EXPECT_EQ(test::read_bytes(path), c.file);
  }
}

}  // namespace
}  // namespace zorva::platform
