#include "platform/cell_value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace zorva {
namespace {

// A value's copy that runs out of memory (a text of 64 MiB under a limit of 16 MiB more) is a
// clean std::bad_alloc, into a row or anywhere, never a crash.
TEST(CellValue, ACopyThatRunsOutOfMemoryFailsCleanly) {
#if defined(_WIN32)
  GTEST_SKIP() << "a memory limit of the Linux process";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer keeps memory of its own";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const CellValue text = std::string(64u << 20, 'x');
        FormRow row;
        row.reserve(4);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_AS, &limit);
        // The limit: what the process has mapped now, and 16 MiB more.
        FILE* status = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) std::_Exit(2);
        std::fclose(status);
        limit.rlim_cur = pages * 4096 + (16u << 20);
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        int failed = 0;
        for (int i = 0; i < 2; ++i) {
          try {
            if (i == 0)
              row.push_back(text);
            else
              row.insert(row.end(), 3, text);
          } catch (const std::bad_alloc&) {
            ++failed;
          }
        }
        std::_Exit(failed == 2 && row.empty() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace zorva
