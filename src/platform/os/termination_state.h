// What the guards of termination.h share with the platform's watch for the ending signals. The
// lock order: the termination lock, then a file's own (its writer's), never the other way.
#pragma once

#include <mutex>
#include <string_view>

namespace zorva::platform {

/// Held while a kept file is written, and by the watch from its write of the kept records to the
/// end of the process, so that the two never write the same records.
std::mutex& termination_lock();

/// Holding the termination lock: the kept file's committed records written as they stand, if a
/// file is kept.
void write_kept_file();

/// Records a request to end the run, `code` the signal (on Windows the console event) that
/// asks: only the first counts. Nothing but atomics: a signal handler calls it. True where it
/// was the first.
bool record_end_request(int code);

/// On the watch's thread, after a request was recorded: wakes the run's waits and gives the
/// run's thread the bound to end the process itself; past it (or at once, without a run that
/// ends itself) ends the process here, the kept file's committed records written and the notice
/// told where the run had not succeeded. Returns only to a watch that was given back meanwhile.
void act_on_end_request();

/// The platform's: whether the run that the request `code` ends may wait for Enter in a window of
/// its own (on Windows after Ctrl+C or Ctrl+Break; never after a signal).
bool request_leaves_window(int code);

/// The platform's: ends the process as `code` would (by the signal; on Windows with the status
/// of an interrupted program).
[[noreturn]] void end_process_by(int code);

/// Writes one line (and its end) to standard error with nothing but the system's write.
void write_notice(std::string_view line);

/// The platform's watch for the ending signals: started by the first guard, given back by the
/// last, on the run's thread.
void start_watch();
void stop_watch();

}  // namespace zorva::platform
