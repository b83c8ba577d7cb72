#include "platform/os/termination.h"

#include <chrono>
#include <thread>

#include "platform/os/termination_state.h"

namespace zorva::platform {
namespace {

std::mutex& guards_lock() {
  static std::mutex lock;
  return lock;
}
int guards = 0;

}  // namespace

std::atomic<OutputFile*> kept_on_termination = nullptr;
std::atomic<const std::string*> termination_notice = nullptr;

std::mutex& termination_lock() {
  static std::mutex lock;
  return lock;
}

void keep_records_now() {
  // Tried for two seconds, in steps: a flush that takes longer is not waited for.
  for (int tries = 0; tries < 200; ++tries) {
    if (termination_lock().try_lock()) {
      OutputFile::write_kept();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (const std::string* line = termination_notice.load()) write_notice(*line);
}

KeepOnTermination::KeepOnTermination(OutputFile& file) : file_(&file) {
  const std::lock_guard guard(guards_lock());
  if (guards++ == 0) start_watch();
  kept_on_termination.store(file_);
}

void KeepOnTermination::release() {
  if (file_ == nullptr) return;
  {
    // Not while the watch writes the file's records: it may be freed once let go.
    const std::lock_guard writing(termination_lock());
    OutputFile* kept = file_;
    kept_on_termination.compare_exchange_strong(kept, nullptr);
  }
  const std::lock_guard guard(guards_lock());
  if (--guards == 0) stop_watch();
  file_ = nullptr;
}

KeepOnTermination::~KeepOnTermination() {
  release();
}

TerminationNotice::TerminationNotice(std::string line) : line_(std::move(line)) {
  const std::lock_guard guard(guards_lock());
  if (guards++ == 0) start_watch();
  termination_notice.store(&line_);
}

void TerminationNotice::end() {
  if (!watching_) return;
  watching_ = false;
  {
    const std::lock_guard writing(termination_lock());  // not while the watch tells it
    termination_notice.store(nullptr);
  }
  const std::lock_guard guard(guards_lock());
  if (--guards == 0) stop_watch();
}

TerminationNotice::~TerminationNotice() {
  end();
}

}  // namespace zorva::platform
