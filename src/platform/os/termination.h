// A signal to end the process while the run writes: the run's own thread ends it where it stands,
// its tables ending after their last whole records.
#pragma once

#include <functional>
#include <string>

namespace zorva::platform {

/// Thrown on the run's thread at a safe point (RunEnding::safe_point, or a wait of the run that
/// an ending request wakes) once a signal to end the run came: the run ends its files where they
/// stand and calls RunEnding::end_as_requested. It is no Error: nothing catches it as a failure.
struct EndRequested {};

/// A file whose committed records are written out should the process have to be ended from
/// outside the run's thread (a run that does not get to its end within the bound).
class KeptFile {
 public:
  /// Holding the termination lock: writes the committed records as they stand and gives the
  /// file its name. The run's thread writes the file no more.
  virtual void write_kept() = 0;

 protected:
  ~KeptFile() = default;
};

/// While one lives, `file` is the one whose committed records are written out when the process
/// must be ended from outside the run's thread. The first guard (this or a RunEnding) starts
/// the watch of the ending signals (SIGTERM, SIGHUP, SIGINT; on Windows the console's Ctrl+C,
/// Ctrl+Break, close, log-off and shut-down events); the last one's end gives them back as they
/// were. A hard kill (SIGKILL, power loss) loses what was not flushed.
class KeepOnTermination {
 public:
  explicit KeepOnTermination(KeptFile& file);
  KeepOnTermination(const KeepOnTermination&) = delete;
  KeepOnTermination& operator=(const KeepOnTermination&) = delete;
  ~KeepOnTermination();

  /// No longer keeps the file: before it is closed.
  void release();

 private:
  KeptFile* file_;
};

/// The run's own end. While one lives, a signal to end the process is a request: the watch
/// records it and wakes the run's waits (WakeOnEndRequest), and the run's thread takes it at its
/// next safe point as EndRequested, ends its files there and calls end_as_requested(). Only
/// where the run's thread does not get there within a bound (a read or a write the drive never
/// answers) does the watch end the process itself, with the kept file's committed records
/// (KeepOnTermination) and the notice. Without a RunEnding (no run that ends itself), the watch
/// does so at once.
class RunEnding {
 public:
  /// `notice` goes to standard error when the run ends by a request.
  explicit RunEnding(std::string notice);
  RunEnding(const RunEnding&) = delete;
  RunEnding& operator=(const RunEnding&) = delete;
  /// As end().
  ~RunEnding();

  /// The run's safe point: throws EndRequested where a request to end it came.
  static void safe_point();
  /// Whether a request to end the run came, which its next safe point takes.
  static bool requested();
  /// The run's success, unless a request came before it (then EndRequested is thrown and
  /// `commit` is not run): `commit` names the run's last file. A request from then on is no
  /// interruption of the run: once the run is done (end()), the process ends by it, as it would
  /// have without the run.
  void succeed(const std::function<void()>& commit);
  /// After EndRequested, the run's files ended: tells the notice and ends the process as the
  /// request would (by its signal; on Windows with the status of an interrupted program). Where
  /// the request leaves the console window (Ctrl+C on Windows), `wait` runs first (a window of
  /// the run's own waits for Enter), with no bound: the run's files are ended.
  [[noreturn]] void end_as_requested(const std::function<void()>& wait = {});
  /// The run is done: the signals are given back; a request that came after its success ends
  /// the process now.
  void end();

 private:
  std::string notice_;
  bool watching_ = true;
};

/// While one lives, `wake` is called on the watch's thread when a request to end the run comes:
/// it wakes a wait of the run's thread, which then throws EndRequested. `wake` must not take a
/// lock that is held while one is made or ended.
class WakeOnEndRequest {
 public:
  explicit WakeOnEndRequest(std::function<void()> wake);
  WakeOnEndRequest(const WakeOnEndRequest&) = delete;
  WakeOnEndRequest& operator=(const WakeOnEndRequest&) = delete;
  ~WakeOnEndRequest();

 private:
  std::function<void()> wake_;
};

}  // namespace zorva::platform
