/*
 * Runs each piece of work on its own pthread with a 512 KiB stack, and tells how many cores and
 * file descriptors the process may use. The handles of started threads stand in one list: start
 * appends to it, the destructor joins what it still holds, and leave detaches and empties it, so
 * that the destructor then waits for nothing. The list has no lock, so calls on one object must
 * not overlap.
 */
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <climits>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/os/threads.h"

namespace zorva::platform {

struct Threads::Impl {
  std::vector<pthread_t> all;
};

unsigned usable_cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

unsigned descriptors_for_reading() {
  constexpr rlim_t kept_for_the_run = 24;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT_MAX;
  // Tested before the subtraction, which would wrap in the unsigned rlim_t: a limit of 20 gives 0,
  // one of 1024 gives 1000.
  if (limit.rlim_cur <= kept_for_the_run) return 0;
  return static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur - kept_for_the_run, UINT_MAX));
}

Threads::Threads() : impl_(std::make_unique<Impl>()) {}

Threads::~Threads() {
  for (const pthread_t thread : impl_->all) ::pthread_join(thread, nullptr);
}

void Threads::leave() {
  for (const pthread_t thread : impl_->all) ::pthread_detach(thread);
  impl_->all.clear();
}

bool Threads::start(std::function<void()> work) {
  // Memory that runs out here leaves the work to the caller, as no thread would.
  std::unique_ptr<std::function<void()>> owned;
  try {
    owned = std::make_unique<std::function<void()>>(std::move(work));
    // Room for the handle is made before the thread exists, so that the push_back after a
    // successful create cannot throw and lose a running thread.
    impl_->all.reserve(impl_->all.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setstacksize(&attributes, 512u << 10);
  pthread_t thread;
  const bool started = ::pthread_create(
                           &thread, &attributes,
                           [](void* run) -> void* {
                             // The thread owns its work: it may outlive these threads' owner
                             // (leave).
                             const std::unique_ptr<std::function<void()>> work(
                                 static_cast<std::function<void()>*>(run));
                             (*work)();
                             return nullptr;
                           },
                           owned.get()) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!started) return false;
  // From here the thread's own unique_ptr deletes the work; after a failed create, `owned` still
  // does.
  owned.release();
  impl_->all.push_back(thread);
  return true;
}

bool Threads::empty() const {
  return impl_->all.empty();
}

}  // namespace zorva::platform
