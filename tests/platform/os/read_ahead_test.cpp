#include "platform/os/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

namespace fs = std::filesystem;

// What next() gives for a file: its bytes, or "failed: " and the cause.
std::string taken(ReadAhead& ahead, const fs::path& file) {
  try {
    return std::string(ahead.next(file).view());
  } catch (const Error& error) {
    return "failed: " + error.cause();
  }
}

// Each file's bytes or failure come in the order given, a file given twice read twice, however
// few reads may be in flight and however little room the bound leaves.
TEST(ReadAhead, HandsEachReadInTheOrderGiven) {
  test::TempDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b", gone = dir.path() / "gone",
                 large = dir.path() / "large";
  test::write_bytes(a, "first");
  test::write_bytes(b, std::string(5000, 'b'));
  test::write_bytes(large, "");
  fs::resize_file(large, ReadAhead::Bounds{}.file_bytes + (1u << 20));  // sparse: refused unread
  const std::vector<fs::path> order = {a, gone, b, a, large, b};
#if defined(_WIN32)
  const std::string no_file = "failed: cannot be opened (no such file or folder)";
#else
  const std::string no_file = "failed: cannot be opened (No such file or directory)";
#endif
  const std::vector<std::string> expected = {"first",
                                             no_file,
                                             std::string(5000, 'b'),
                                             "first",
                                             "failed: too large for a form (257 MiB)",
                                             std::string(5000, 'b')};
  for (const ReadAhead::Bounds bounds :
       {ReadAhead::Bounds{}, ReadAhead::Bounds{1, 1, 1}, ReadAhead::Bounds{3, 2, 100}}) {
    SCOPED_TRACE(bounds.reads);
    ReadAhead ahead(order, bounds);
    for (std::size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(taken(ahead, order[i]), expected[i]) << i;
  }
}

TEST(ReadAhead, AFileOutOfTheOrderIsRefused) {
  test::TempDir dir;
  test::write_bytes(dir.path() / "a", "a");
  ReadAhead ahead({dir.path() / "a"});
  EXPECT_THROW(ahead.next(dir.path() / "b"), std::logic_error);
  EXPECT_EQ(taken(ahead, dir.path() / "a"), "a");
  EXPECT_THROW(ahead.next(dir.path() / "a"), std::logic_error);  // past the end
}

// Reads of files never taken (the run ended before them) are dropped, those waiting for room
// too: the end waits for no more than the reads under way.
TEST(ReadAhead, ReadsNeverTakenAreDropped) {
  test::TempDir dir;
  std::vector<fs::path> order;
  for (int i = 0; i < 200; ++i) {
    order.push_back(dir.path() / std::to_string(i));
    test::write_bytes(order.back(), std::string(1000, 'x'));
  }
  ReadAhead ahead(order, {4, 8, 2000});
  EXPECT_EQ(taken(ahead, order[0]), std::string(1000, 'x'));
}

// The end waits for the digests under way, which use what the caller owns, and no digest
// begins after it: here each one counts in the caller's memory.
TEST(ReadAhead, TheEndWaitsForDigestsUnderWayAndBeginsNone) {
  test::TempDir dir;
  std::vector<fs::path> order;
  for (int i = 0; i < 40; ++i) {
    order.push_back(dir.path() / std::to_string(i));
    test::write_bytes(order.back(), "x");
  }
  auto begun = std::make_shared<std::atomic<int>>(0);
  auto ended = std::make_shared<std::atomic<int>>(0);
  {
    ReadAhead ahead(order, {8, 16, 1000}, [&](std::size_t, FileBytes&) {
      ++*begun;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++*ended;
    });
    EXPECT_EQ(taken(ahead, order[0]), "x");
  }
  const int at_the_end = begun->load();
  EXPECT_EQ(ended->load(), at_the_end);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(begun->load(), at_the_end);
}

// Without reading threads (none may be made) each file is read and digested in turn, on the
// caller's thread, with the same results.
TEST(ReadAhead, WithoutThreadsEachFileIsReadInTurn) {
  test::TempDir dir;
  const fs::path a = dir.path() / "a", gone = dir.path() / "gone";
  test::write_bytes(a, "first");
  const auto caller = std::this_thread::get_id();
  int digested = 0;
  ReadAhead ahead({a, gone, a}, {0, 2, 100}, [&](std::size_t, FileBytes& bytes) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(bytes.view(), "first");
    ++digested;
  });
  EXPECT_FALSE(ahead.would_wait());
  EXPECT_EQ(taken(ahead, a), "first");
  EXPECT_TRUE(taken(ahead, gone).starts_with("failed: cannot be opened"));
  EXPECT_EQ(taken(ahead, a), "first");
  EXPECT_EQ(digested, 2);
}

// One read in flight a core the process may use, for each reading thread parses what it read:
// never fewer than a network drive's round trips want, never more than a bound.
TEST(ReadAhead, ReadsInFlightFollowTheUsableCores) {
  const std::pair<unsigned, unsigned> cases[] = {{1, 8},   {2, 8},   {8, 8},
                                                 {12, 12}, {16, 16}, {64, 16}};
  for (const auto& [cores, reads] : cases) EXPECT_EQ(reads_in_flight(cores), reads) << cores;
  EXPECT_GE(usable_cores(), 1u);
}

// More reads in flight while reads take long and take no longer for them: a far drive, not a busy
// one. Each case: the read times in turn, then whether one more read is kept in flight at each
// wait of the caller after them.
TEST(ReadAhead, MoreReadsInFlightOnlyWhereTheDriveIsFarNotBusy) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> reads_then_ask;  // the reads before each ask
    std::vector<bool> more;
  };
  const Case cases[] = {
      {"a local disk", {{1, 1, 1}, {1}}, {false, false}},
      {"a drive of 20 ms a read", {{20}, {20, 20}, {21}}, {true, true, true}},
      {"just over the slow read", {{15.5}, {15.5}}, {true, true}},
      {"at the slow read", {{15}}, {false}},
      {"far, then slower the more are in flight", {{20}, {40, 40, 40, 40, 40}}, {true, false}},
      {"slower, then back",
       {{20}, {40, 40, 40, 40, 40}, std::vector<double>(40, 20)},
       {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadTimes times;
    ASSERT_EQ(c.reads_then_ask.size(), c.more.size());
    for (std::size_t i = 0; i < c.more.size(); ++i) {
      for (const double ms : c.reads_then_ask[i]) times.took(ms);
      EXPECT_EQ(times.one_more_read(), c.more[i]) << i;
    }
  }
}

}  // namespace
}  // namespace zorva::platform
