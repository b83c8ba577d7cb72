#include "platform/xlsx/deflated_sheets.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/os/threads.h"

namespace zorva::platform {
namespace {

// The deflated bytes are stored in the scratch file in pieces of this many bytes.
constexpr std::size_t stored_piece = 128u << 10;

}  // namespace

// The rows of one sheet handed over at a time, deflated on the thread behind.
struct DeflatedSheets::Behind {
  Behind(const Path& workbook, int level) : scratch(workbook), deflater(level) {
    out.reserve(2 * stored_piece);
  }

  // The thread's, until it has ended (the caller's where no thread could be made).
  ScratchFile scratch;
  Deflater deflater;
  std::vector<Sheet> bodies;        // by sheet
  std::optional<std::size_t> open;  // the sheet whose stream is under way
  std::string out;                  // deflated, not yet stored
  std::string working;              // the rows being deflated

  // Handed over under the mutex.
  std::mutex mutex;
  std::condition_variable changed;
  std::string pending;
  std::size_t pending_sheet = 0;
  bool has_pending = false;
  bool ending = false;    // the rows are all handed over: the last stream ends
  bool stopping = false;  // nothing more is wanted
  std::exception_ptr failure;
  std::unique_ptr<Threads> thread;
  bool running = false;

  void deflate(std::string_view rows, std::size_t sheet) {
    if (open && *open != sheet) end_stream();
    open = sheet;
    if (bodies.size() <= sheet) bodies.resize(sheet + 1);
    Sheet& body = bodies[sheet];
    body.entry.crc = crc32_after(body.entry.crc, rows);
    body.entry.size += rows.size();
    deflater.deflate(rows, Deflater::End::none, out);
    if (out.size() >= stored_piece) store();
  }
  void end_stream() {
    if (!open) return;
    deflater.deflate({}, Deflater::End::sync, out);
    store();
    open.reset();
  }
  void store() {
    if (out.empty()) return;
    Sheet& body = bodies[*open];
    const std::uint64_t at = scratch.append(out);
    if (!body.pieces.empty() && body.pieces.back().first + body.pieces.back().second == at)
      body.pieces.back().second += out.size();
    else
      body.pieces.emplace_back(at, out.size());
    body.entry.stored += out.size();
    out.clear();
  }

  void work() {
    bool failed = false;
    for (;;) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stopping || has_pending || ending; });
      if (stopping) return;
      std::size_t sheet = 0;
      const bool rows = has_pending;
      if (rows) {
        working.swap(pending);
        sheet = pending_sheet;
        has_pending = false;
      }
      lock.unlock();
      changed.notify_all();
      std::exception_ptr failure_here;
      if (!failed) {
        try {
          if (rows)
            deflate(working, sheet);
          else
            end_stream();
        } catch (...) {
          failure_here = std::current_exception();
          failed = true;
        }
      }
      working.clear();
      lock.lock();
      // Moved, not copied: the last owner of the failure is the caller, which reads it.
      if (failure_here) failure = std::move(failure_here);
      if (!rows) return;  // the last stream ended
    }
  }

  // Hands `rows` of `sheet` over, once the thread took those before; throws the failure of a
  // deflate behind. `rows` is then empty.
  void hand_over(std::string& rows, std::size_t sheet) {
    if (!running) {
      deflate(rows, sheet);
      rows.clear();
      return;
    }
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !has_pending; });
      if (failure) std::rethrow_exception(failure);
      pending.swap(rows);
      pending_sheet = sheet;
      has_pending = true;
    }
    changed.notify_all();
    rows.clear();
  }

  // Ends the last stream once the rows handed over are deflated, and the thread with it; throws
  // the failure of a deflate behind.
  void end() {
    if (!running) {
      end_stream();
      return;
    }
    {
      const std::lock_guard lock(mutex);
      ending = true;
    }
    changed.notify_all();
    thread.reset();  // joined
    running = false;
    if (failure) std::rethrow_exception(failure);
  }

  ~Behind() {
    if (!running) return;
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    thread.reset();  // joined once the piece under way is deflated
  }
};

DeflatedSheets::DeflatedSheets(const Path& workbook, int level)
    : behind_(std::make_unique<Behind>(workbook, level)) {
  behind_->thread = std::make_unique<Threads>();
  Behind* behind = behind_.get();
  behind_->running = behind_->thread->start([behind] { behind->work(); });
}

DeflatedSheets::~DeflatedSheets() = default;

void DeflatedSheets::hand_over(std::string& rows, std::size_t sheet) {
  behind_->hand_over(rows, sheet);
}

void DeflatedSheets::end() {
  behind_->end();
}

DeflatedSheets::Sheet DeflatedSheets::sheet(std::size_t n) const {
  return n < behind_->bodies.size() ? behind_->bodies[n] : Sheet{};
}

ScratchFile& DeflatedSheets::scratch() {
  return behind_->scratch;
}

}  // namespace zorva::platform
