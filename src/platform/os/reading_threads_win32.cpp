/*
 * Runs work on threads held in one list, which the destructor joins unless leave() has detached
 * them first, and counts the cores the process may use.
 */
#include <windows.h>

#include <bit>
#include <climits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/read_ahead.h"
#include "platform/os/reading_threads.h"

namespace zorva::platform {

struct ReadingThreads::Impl {
  std::vector<std::thread> all;
};

unsigned usable_cores() {
  DWORD_PTR process = 0, system = 0;
  // A mask of 0 names no core and counts as one, as a failed call does; a mask of binary 1011
  // gives 3.
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

unsigned descriptors_for_reading() {
  return UINT_MAX;
}

ReadingThreads::ReadingThreads() : impl_(std::make_unique<Impl>()) {}

ReadingThreads::~ReadingThreads() {
  for (std::thread& thread : impl_->all) thread.join();
}

void ReadingThreads::leave() {
  for (std::thread& thread : impl_->all) thread.detach();
  // Emptied so that the destructor finds nothing to join: join() on a detached thread throws.
  impl_->all.clear();
}

bool ReadingThreads::start(std::function<void()> work) try {
  impl_->all.emplace_back(std::move(work));
  return true;
} catch (const std::system_error&) {
  return false;
} catch (const std::bad_alloc&) {  // memory that runs out leaves the work to the caller
  return false;
}

bool ReadingThreads::empty() const {
  return impl_->all.empty();
}

}  // namespace zorva::platform
