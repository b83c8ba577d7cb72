// An ending signal, on whichever thread takes it (the kernel's choice for one sent to the
// process, the thread's own for one sent to a thread), only records the request and wakes the
// watch, a thread of its own that acts on it: no call in the handler but atomics and sem_post,
// which are async-signal-safe, and every other call on an ordinary thread. The handler restarts
// the calls it interrupts (SA_RESTART).
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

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

sem_t& arrived() {
  static sem_t semaphore;
  static const bool made = ::sem_init(&semaphore, 0, 0) == 0;
  (void)made;
  return semaphore;
}

void on_ending_signal(int signal_number) {
  const int saved = errno;
  record_end_request(signal_number);
  ::sem_post(&arrived());
  errno = saved;
}

void* watch(void*) {
  for (;;) {
    while (::sem_wait(&arrived()) != 0) {
    }
    act_on_end_request();
  }
}

bool watching = false;       // the watching thread runs
struct sigaction before[3];  // the actions of ending_signals before the first guard

}  // namespace

void start_watch() {
  arrived();
  if (!watching) {
    // It lives to the process's end, and takes a signal that comes between tables too.
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) == 0) {
      ::pthread_attr_setstacksize(&attributes, 256u << 10);
      pthread_t thread;
      watching = ::pthread_create(&thread, &attributes, watch, nullptr) == 0;
      if (watching) {
        ::pthread_detach(thread);
        // A child of a fork has no such thread: its first guard starts its own.
        static const bool once = ::pthread_atfork(nullptr, nullptr, [] { watching = false; }) == 0;
        (void)once;
      }
      ::pthread_attr_destroy(&attributes);
    }
  }
  // Where no thread can be made, the signals end the process as they would without a run.
  if (!watching) return;
  for (int i = 0; i < 3; ++i) {
    if (!sigismember(&watched(), ending_signals[i])) continue;
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    ::sigaction(ending_signals[i], &action, &before[i]);
  }
}

void stop_watch() {
  if (!watching) return;
  for (int i = 0; i < 3; ++i)
    if (sigismember(&watched(), ending_signals[i]))
      ::sigaction(ending_signals[i], &before[i], nullptr);
}

bool request_leaves_window(int) {
  return false;  // a terminal a signal interrupts shows what came before
}

void end_process_by(int code) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(code, &action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, code);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(code);
  ::_exit(128 + code);
}

void write_notice(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(2, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace zorva::platform
