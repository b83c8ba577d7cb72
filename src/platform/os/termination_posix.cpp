// The ending signals are blocked on the run's thread (and on every thread the run starts) while
// a table is kept, and a thread of their own takes them with sigwait: the records are written by
// an ordinary thread, with no signal handler, no call that must be async-signal-safe, and no
// signal that another signal could interrupt or that could reach a thread that keeps nothing.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/os/termination.h"
#include "platform/os/termination_state.h"

namespace zorva::platform {
namespace {

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT};

// The ending signals but those the process was started to ignore (nohup), which stay ignored;
// set once, before the watch starts.
const sigset_t& watched() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (const int signal_number : ending_signals) {
      struct sigaction action {};
      if (::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
        sigaddset(&s, signal_number);
    }
    return s;
  }();
  return set;
}

// Keeps the records, then ends the process by the signal's own default action, on this thread:
// its status for the parent is the signal's.
void* watch(void*) {
  for (;;) {
    int signal_number = 0;
    if (::sigwait(&watched(), &signal_number) != 0) continue;
    keep_records_now();
    ::signal(signal_number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
  }
}

bool watching = false;  // the watching thread runs
sigset_t before_watch;  // the run's thread's mask before the first guard

}  // namespace

void start_watch() {
  ::pthread_sigmask(SIG_BLOCK, &watched(), &before_watch);
  if (watching) return;
  // Started with the signals blocked, as they must be for sigwait; it lives to the process's
  // end, and takes a signal that comes between tables too, ending the process as its default
  // action would.
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    ::pthread_attr_setstacksize(&attributes, 256u << 10);
    pthread_t thread;
    watching = ::pthread_create(&thread, &attributes, watch, nullptr) == 0;
    if (watching) {
      ::pthread_detach(thread);
      // A child of a fork has no such thread: its first guard starts its own.
      ::pthread_atfork(nullptr, nullptr, [] { watching = false; });
    }
    ::pthread_attr_destroy(&attributes);
  }
  // Where no thread can be made, the signals end the process as they would without a table.
  if (!watching) ::pthread_sigmask(SIG_SETMASK, &before_watch, nullptr);
}

void stop_watch() {
  ::pthread_sigmask(SIG_SETMASK, &before_watch, nullptr);
}

void write_notice(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(2, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool start_without_ending_signals(const std::function<bool()>& start) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int signal_number : ending_signals) sigaddset(&ending, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  const bool started = start();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace zorva::platform
