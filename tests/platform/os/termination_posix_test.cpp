// Signals that end a run, sent close together at each point of a table's life, end the process
// every time, as the first of them would, and leave only the committed records.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/os/output_file.h"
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
  std::optional<OutputFile> file;
  std::optional<KeepOnTermination> keep;
  const auto open = [&] {
    file.emplace(path, OutputFile::Mode::replace);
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

}  // namespace
}  // namespace zorva::platform
