#include "platform/os/termination.h"

#include <chrono>
#include <thread>

#include "platform/os/output_file.h"
#include "platform/os/termination_state.h"

namespace zorva::platform {
namespace {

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
  add_guard();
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
  drop_guard();
  file_ = nullptr;
}

KeepOnTermination::~KeepOnTermination() {
  release();
}

TerminationNotice::TerminationNotice(std::string line) : line_(std::move(line)) {
  add_guard();
  termination_notice.store(&line_);
}

void TerminationNotice::end() {
  if (!watching_) return;
  watching_ = false;
  {
    const std::lock_guard writing(termination_lock());  // not while the watch tells it
    termination_notice.store(nullptr);
  }
  drop_guard();
}

TerminationNotice::~TerminationNotice() {
  end();
}

}  // namespace zorva::platform
