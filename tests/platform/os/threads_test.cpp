#include "platform/os/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

namespace zorva::platform {
namespace {

// A work whose making runs out of memory (its copy, into the thread's function) is no thread, as
// one the system cannot make: never an exception past a caller whose threads already started,
// which would leave them waiting for it (the read-ahead's made as the run began: it hung).
TEST(Threads, AWorkThatCannotBeMadeIsNoThread) {
  struct OutOfMemoryAsCopied {
    OutOfMemoryAsCopied() = default;
    OutOfMemoryAsCopied(const OutOfMemoryAsCopied&) { throw std::bad_alloc(); }
    OutOfMemoryAsCopied(OutOfMemoryAsCopied&&) { throw std::bad_alloc(); }
    void operator()() const {}
  };
  std::atomic<int> ran = 0;
  {
    Threads threads;
    EXPECT_TRUE(threads.start([&ran] { ++ran; }));
    EXPECT_FALSE(threads.start(OutOfMemoryAsCopied{}));
  }  // joined
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zorva::platform
