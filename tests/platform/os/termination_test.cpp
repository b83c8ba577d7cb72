/*
 * Drives the write a terminating signal triggers without sending one. Each case brings a kept
 * RecordFile to some point of its life, then the test calls write_kept_file() itself under
 * termination_lock() and reads the disk. The file is still open at that moment, so what is found
 * owes nothing to its close or destructor.
 */
#include "platform/os/termination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/os/output_file.h"
#include "platform/os/record_file.h"
#include "platform/os/termination_state.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

// What a signal to end the run writes while a file is kept: the records committed since the
// last flush, as they stand, never a record in part nor one twice.
TEST(Termination, TheKeptWriteIsTheCommittedRecordsAsTheyStand) {
  struct Case {
    const char* what;
    // Takes the keep as well as the file, so that a case can release it before the write.
    std::function<void(RecordFile&, KeepOnTermination&)> before;
    std::string file;
  };
  const Case cases[] = {
      {"nothing committed", [](RecordFile& f, auto&) { f.write("a,b\r\n"); }, ""},
      {"a record committed, the next under way",
       [](RecordFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         f.write("c,");
       },
       "a,b\r\n"},
      {"flushed, then a record more",
       [](RecordFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         // The first record is already handed on here, so the kept write must add only "c,d\r\n";
         // writing both again would show "a,b\r\n" twice.
         f.flush();
         f.write("c,d\r\n");
         f.commit();
         f.write("e");
       },
       "a,b\r\nc,d\r\n"},
      {"flushed with a record under way: cut back to its start",
       [](RecordFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         f.write("c,");
         f.flush();
       },
       "a,b\r\n"},
      {"a record longer than the buffer under way, in pieces on the disk already",
       [](RecordFile& f, auto&) {
         f.write("a,b\r\n");
         f.commit();
         f.write("c,");
         f.write(std::string(100 << 10, 'y'));
         f.write(std::string(70 << 10, 'y'));
       },
       "a,b\r\n"},
      {"a long record whole, then a short one under way",
       [](RecordFile& f, auto&) {
         f.write(std::string(100 << 10, 'y') + "\r\n");
         f.commit();
         f.write("c,");
       },
       std::string(100 << 10, 'y') + "\r\n"},
      {"let go before its close: left as it is, under its \".part\" name",
       [](RecordFile& f, KeepOnTermination& keep) {
         f.write("a,b\r\n");
         f.commit();
         // Nothing was flushed and no file is kept any more, so the committed record is not
         // written and the part file reads empty.
         keep.release();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto path = dir.path() / "t.csv";
    RecordFile file(path, false);
    // Declared after the file it refers to, so it is destroyed first.
    KeepOnTermination keep(file);
    c.before(file, keep);
    {
      // As the watch writes them: holding the lock that the writes behind the run take.
      const std::lock_guard watch(termination_lock());
      write_kept_file();
    }
    const auto part = OutputFile::part_name(path);
    // Exactly one of the two names may exist: unequal bools rule out both and neither.
    EXPECT_NE(std::filesystem::exists(path), std::filesystem::exists(part));
    EXPECT_EQ(test::read_bytes(std::filesystem::exists(path) ? path : part), c.file);
  }
}

}  // namespace
}  // namespace zorva::platform
