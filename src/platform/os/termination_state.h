// What the guards of termination.h share with the platform's watch for the ending signals.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace zorva::platform {

class OutputFile;

/// The file whose committed records an ending signal writes out, if any.
extern std::atomic<OutputFile*> kept_on_termination;

/// The line told on standard error when an ending signal comes, if any.
extern std::atomic<const std::string*> termination_notice;

/// Writes one line (and its end) to standard error with nothing but the system's write.
void write_notice(std::string_view line);

/// Held while a file is flushed, and by the watch from its write of the kept records to the end
/// of the process, so that the two never write the same records.
std::mutex& termination_lock();

/// For the watch, when an ending signal came: writes out the kept file's committed records and
/// holds the lock from then on, so that the run writes no more. A flush that holds the lock for
/// long (a drive that stopped answering) is not waited for: while it writes, nothing is
/// committed.
void keep_records_now();

/// The platform's watch for the ending signals: started by the first guard, given back by the
/// last, on the run's thread.
void start_watch();
void stop_watch();

}  // namespace zorva::platform
