#include "platform/os/termination.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/os/termination_state.h"

namespace zorva::platform {
namespace {

// How long the run's thread has to end the process itself once a request came: its tables ended
// and named, its short report written, on a slow drive too. Within the five seconds Windows gives
// a console's close event, with the kept write's own second after it.
constexpr std::chrono::seconds run_end_bound{3};

// Where the run stands as a request comes. A request changes `running` to `interrupted`; the
// run's success changes it to `succeeding`: whichever comes first decides.
enum Phase : int { running, interrupted, succeeding, succeeded, ended_waiting };
std::atomic<int> phase = running;
std::atomic<int> request_code = 0;  // the first request's, 0 while none came
std::atomic<bool> run_ends_itself = false;
std::atomic<const std::string*> notice = nullptr;
std::atomic<bool> notice_told = false;
std::atomic<KeptFile*> kept = nullptr;

std::mutex& guards_lock() {
  static std::mutex lock;
  return lock;
}
int guards = 0;

// The first guard starts the watch, the last one's end gives it back.
void add_guard() {
  const std::lock_guard guard(guards_lock());
  if (guards++ == 0) start_watch();
}
void drop_guard() {
  const std::lock_guard guard(guards_lock());
  if (--guards == 0) stop_watch();
}

std::mutex& wakers_lock() {
  static std::mutex lock;
  return lock;
}
std::vector<const std::function<void()>*>& wakers() {
  static std::vector<const std::function<void()>*> all;
  return all;
}

void tell_notice() {
  if (notice_told.exchange(true)) return;
  if (const std::string* line = notice.load()) write_notice(*line);
}

// For the watch, when the run did not end itself: writes out the kept file's committed records
// and holds the lock from then on, so that the run writes no more. A write that holds the lock
// for long (a drive that stopped answering) is not waited for past a second: while it writes,
// nothing is committed.
void keep_records_now() {
  for (int tries = 0; tries < 100; ++tries) {
    if (termination_lock().try_lock()) {
      write_kept_file();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::mutex& termination_lock() {
  static std::mutex lock;
  return lock;
}

void write_kept_file() {
  if (KeptFile* file = kept.load()) file->write_kept();
}

bool record_end_request(int code) {
  int none = 0;
  if (!request_code.compare_exchange_strong(none, code)) return false;
  int expected = running;
  phase.compare_exchange_strong(expected, interrupted);
  return true;
}

void act_on_end_request() {
  static std::atomic<bool> acting = false;
  if (acting.exchange(true)) return;  // once: a second signal asks nothing new
  {
    const std::lock_guard guard(wakers_lock());
    for (const std::function<void()>* wake : wakers()) (*wake)();
  }
  if (run_ends_itself.load()) std::this_thread::sleep_for(run_end_bound);
  // The run ended its files and waits for Enter under its notice: it ends the process itself.
  while (phase.load() == ended_waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The run's thread did not end the process in time, or there is no run to end it.
  if (phase.load() == interrupted) {
    keep_records_now();
    tell_notice();
  } else if (phase.load() == succeeding) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its last file being named
  }
  end_process_by(request_code.load());
}

KeepOnTermination::KeepOnTermination(KeptFile& file) : file_(&file) {
  add_guard();
  kept.store(file_);
}

void KeepOnTermination::release() {
  if (file_ == nullptr) return;
  {
    // Not while the watch writes the file's records: it may be freed once let go.
    const std::lock_guard writing(termination_lock());
    KeptFile* mine = file_;
    kept.compare_exchange_strong(mine, nullptr);
  }
  drop_guard();
  file_ = nullptr;
}

KeepOnTermination::~KeepOnTermination() {
  release();
}

RunEnding::RunEnding(std::string notice_line) : notice_(std::move(notice_line)) {
  phase.store(running);
  request_code.store(0);
  notice_told.store(false);
  notice.store(&notice_);
  run_ends_itself.store(true);
  add_guard();
}

void RunEnding::safe_point() {
  if (requested()) throw EndRequested{};
}

bool RunEnding::requested() {
  return run_ends_itself.load(std::memory_order_relaxed) &&
         phase.load(std::memory_order_acquire) == interrupted;
}

void RunEnding::succeed(const std::function<void()>& commit) {
  int expected = running;
  if (!phase.compare_exchange_strong(expected, succeeding)) throw EndRequested{};
  try {
    commit();
  } catch (...) {
    expected = succeeding;
    phase.compare_exchange_strong(expected, running);
    throw;
  }
  phase.store(succeeded);
}

void RunEnding::end_as_requested(const std::function<void()>& wait) {
  tell_notice();
  const int code = request_code.load();
  if (wait && request_leaves_window(code)) {
    int expected = interrupted;
    if (phase.compare_exchange_strong(expected, ended_waiting)) {
      try {
        wait();
      } catch (...) {  // a console that takes no more: nothing left to wait for
      }
    }
  }
  end_process_by(code);
}

void RunEnding::end() {
  if (!watching_) return;
  watching_ = false;
  run_ends_itself.store(false);
  drop_guard();
  // A request that came while the run ended: the process ends by it, as it would have.
  if (const int code = request_code.load(); code != 0) {
    if (phase.load() == interrupted) tell_notice();
    end_process_by(code);
  }
  notice.store(nullptr);
}

RunEnding::~RunEnding() {
  end();
}

WakeOnEndRequest::WakeOnEndRequest(std::function<void()> wake) : wake_(std::move(wake)) {
  const std::lock_guard guard(wakers_lock());
  wakers().push_back(&wake_);
}

WakeOnEndRequest::~WakeOnEndRequest() {
  const std::lock_guard guard(wakers_lock());
  std::erase(wakers(), &wake_);
}

}  // namespace zorva::platform
