// Signals that end a run, sent close together at each point of a table's life, end the process
// every time, as the first of them would, and leave only the committed records.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "platform/error.h"
#include "platform/os/record_file.h"
#include "platform/os/termination.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

constexpr int ending[] = {SIGTERM, SIGHUP, SIGINT};

// Runs `point` in a child process, which then sends itself the three signals, one after another,
// and writes on for up to ten seconds: it must be ended by them. The status of its end.
int status_of_child(const std::function<void()>& point, int first) {
  const pid_t child = ::fork();
  if (child == 0) {
    point();
    for (int i = 0; i < 3; ++i) ::kill(::getpid(), ending[(first + i) % 3]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(Termination, EndingSignalsCloseTogetherEndTheRunAtEveryPoint) {
  test::TempDir dir;
  const auto path = dir.path() / "t.csv";
  struct Point {
    const char* what;
    std::function<void()> run;
    std::string file;
  };
  std::optional<RecordFile> file;
  std::optional<KeepOnTermination> keep;
  const auto open = [&] {
    file.emplace(path, false);
    keep.emplace(*file);
  };
  const Point points[] = {
      {"no table yet", [] {}, ""},
      {"a table open, nothing written", open, ""},
      {"a record committed, the next under way",
       [&] {
         open();
         file->write("a,b\r\n");
         file->commit();
         file->write("c,");
       },
       "a,b\r\n"},
      {"after a flush",
       [&] {
         open();
         file->write("a,b\r\n");
         file->commit();
         file->flush();
         file->write("c,d\r\n");
         file->commit();
       },
       "a,b\r\nc,d\r\n"},
      {"a record longer than the buffer under way",
       [&] {
         open();
         file->write("a,b\r\n");
         file->commit();
         file->write(std::string(200 << 10, 'y'));
       },
       "a,b\r\n"},
      {"after the table's close",
       [&] {
         open();
         file->write("a,b\r\n");
         file->commit();
         keep.reset();
         file->close();
       },
       "a,b\r\n"},
      {"in the next table",
       [&] {
         open();
         file->write("x\r\n");
         file->commit();
         keep.reset();
         file->close();
         file.reset();
         open();
         file->write("a,b\r\n");
         file->commit();
       },
       "a,b\r\n"},
  };
  for (const Point& point : points) {
    for (int first = 0; first < 3; ++first) {
      SCOPED_TRACE(std::string(point.what) + ", first signal " + std::to_string(ending[first]));
      test::write_bytes(path, "");
      const int status = status_of_child(point.run, first);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the run went on to its end";
      EXPECT_TRUE(WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP ||
                  WTERMSIG(status) == SIGINT)
          << WTERMSIG(status);
      EXPECT_EQ(test::read_bytes(path), point.file);
    }
  }
}

// Whether `file` is whole records as the child below writes them: each a number, as many bytes
// as it says, and a line end.
bool whole_records(std::string_view file) {
  while (!file.empty()) {
    const auto comma = file.find(',');
    if (comma == std::string_view::npos) return false;
    const std::size_t length = std::stoul(std::string(file.substr(0, comma)));
    file.remove_prefix(comma + 1);
    if (file.size() < length + 2 || file.substr(length, 2) != "\r\n" ||
        file.substr(0, length).find_first_not_of('y') != std::string_view::npos)
      return false;
    file.remove_prefix(length + 2);
  }
  return true;
}

// Killed outright at many points while it writes tables of records short and long (up to three
// times the buffer, in pieces), every table at its name holds whole records only: the one under
// way is under its ".part" name.
TEST(Termination, AHardKillNeverLeavesATableInPartAtItsName) {
  std::mt19937 random(20261217);
  for (int kill = 0; kill < 40; ++kill) {
    SCOPED_TRACE(kill);
    test::TempDir dir;
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      std::mt19937 lengths(static_cast<unsigned>(kill));
      for (int table = 0;; ++table) {
        RecordFile file(dir.path() / (std::to_string(table) + ".csv"), false);
        KeepOnTermination keep(file);
        if (table == 0 && ::write(started[1], "", 1) != 1) ::_exit(1);
        for (int record = 0; record < 6; ++record) {
          const std::size_t length = lengths() % 4 == 0 ? lengths() % (200 << 10) : lengths() % 50;
          file.write(std::to_string(length) + ",");
          for (std::size_t done = 0; done < length; done += 1000)
            file.write(std::string(std::min<std::size_t>(1000, length - done), 'y'));
          file.write("\r\n");
          file.commit();
          if (record % 3 == 0) file.flush();
        }
        keep.release();
        file.close();
      }
    }
    // The kill's point is counted from the first table's start, so that a slow start of the child
    // on a busy machine does not leave it nothing to kill.
    ::close(started[1]);
    char byte = 0;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    int tables = 0, parts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().extension() == ".part") {
        ++parts;
        continue;
      }
      ++tables;
      EXPECT_TRUE(whole_records(test::read_bytes(entry.path()))) << entry.path();
    }
    EXPECT_LE(parts, 1);
    EXPECT_GT(tables + parts, 0);
  }
}

// A write that fails part-way (a disk that fills in the middle of it) leaves bytes of it on the
// disk: the table the failure unwinds past still ends after its last whole record, at its name,
// whether the write that failed was behind the run or the run's own. Here the disk is full at a
// bound on the file's size, which a write reaches in the middle of a record.
TEST(RecordFile, AWriteThatFailsPartWayLeavesWholeRecordsAtItsName) {
  struct Case {
    const char* what;
    std::size_t record;  // bytes of each, its number and line end aside
    bool flush_each;     // handed to the writer after each record, or as the buffer fills
  };
  const Case cases[] = {
      {"short records, flushed as they are made", 900, true},
      {"short records, handed over as the buffer fills", 900, false},
      {"records longer than the buffer, written by the run", 150 << 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto path = dir.path() / "t.csv";
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit full{1'000'003, 1'000'003};
      if (::setrlimit(RLIMIT_FSIZE, &full) != 0) ::_exit(2);
      try {
        RecordFile file(path, false);
        for (int i = 0; i < 100'000; ++i) {
          file.write(std::to_string(c.record) + ",");
          file.write(std::string(c.record, 'y'));
          file.write("\r\n");
          file.commit();
          if (c.flush_each) file.flush();
        }
        file.close();
      } catch (const Error&) {
        ::_exit(0);  // the failure, as the run reports it
      }
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the full disk was not reported";
    const std::string table = test::read_bytes(path);
    EXPECT_GT(table.size(), 500'000u);
    EXPECT_TRUE(whole_records(table)) << table.size() << " bytes";
  }
}

}  // namespace
}  // namespace zorva::platform
