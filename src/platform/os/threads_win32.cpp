/*
 * Keeps the started threads as std::thread objects in one list, which the destructor joins and
 * leave detaches and empties, and counts the usable cores from the process's affinity mask.
 */
#include <windows.h>

#include <bit>
#include <climits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/threads.h"

namespace zorva::platform {

struct Threads::Impl {
  std::vector<std::thread> all;
};

unsigned usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

unsigned descriptors_for_reading() {
  return UINT_MAX;
}

Threads::Threads() : impl_(std::make_unique<Impl>()) {}

Threads::~Threads() {
  for (std::thread& thread : impl_->all) thread.join();
}

void Threads::leave() {
  for (std::thread& thread : impl_->all) thread.detach();
  // The detached threads must go from the list: the destructor would otherwise call join on them,
  // which throws.
  impl_->all.clear();
}

bool Threads::start(std::function<void()> work) try {
  // The thread is constructed in the vector itself, so a constructor that throws adds no element.
  impl_->all.emplace_back(std::move(work));
  return true;
} catch (const std::system_error&) {
  return false;
} catch (const std::bad_alloc&) {  // memory that runs out leaves the work to the caller
  return false;
}

bool Threads::empty() const {
  return impl_->all.empty();
}

}  // namespace zorva::platform
