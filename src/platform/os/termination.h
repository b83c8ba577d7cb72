// What the files kept on termination share between the run's thread and a handler of a signal
// (POSIX: the same thread) or of a console event (Windows: a thread of its own).
#pragma once

#include <atomic>
#include <mutex>

#include "platform/os/output_file.h"

namespace zorva::platform {

/// The file whose committed records a signal to end the process writes out, if any.
extern std::atomic<OutputFile*> kept_on_termination;

/// Held while a file is flushed, and by a Windows console handler from its write to the end of
/// the process, so that the two never write the same records.
std::mutex& termination_lock();

}  // namespace zorva::platform
