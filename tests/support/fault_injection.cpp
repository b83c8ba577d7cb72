// Preloaded into the program by the run's tests (LD_PRELOAD). Listing one folder fails as a
// failing disk or a lost network would make it fail: ZORVA_FAULT_FOLDER is the folder's last
// name; ZORVA_FAULT is "open" (opening the folder fails with EIO) or "read" (the listing fails
// with EIO after its first entry). Or a second run on the same share comes in between
// (ZORVA_FAULT "race"): it makes the output folder just before this run does, and removes a
// table just before this run removes it. Or one form fails (ZORVA_FAULT_FOLDER is then the form's
// file name): "form-gone" removes it just before it is opened, as if removed after discovery;
// "form-read" fails its read with EIO; "form-grows" never ends its reads, as a file still being
// written or a network file system that keeps answering would; "form-hangs" makes its read wait
// 30 seconds, as on a drive that stopped answering, and then tell on standard error that it
// returned. Or every read of a form takes 20 ms (ZORVA_FAULT "slow-reads"), as on a share over a
// VPN. Or a signal to end the run comes at one moment and the moment is held open: ZORVA_SIGNAL_AT
// is "open:NAME" (as a file whose last name begins with NAME is created), "reopen:NAME" (as one
// is opened that is not created), "rename:NAME" (as such a file is renamed), "renamed:NAME"
// (just after); the first such call sends the process
// ZORVA_SIGNAL (SIGTERM where unset), then waits 300 ms before it goes on, so that a process that
// would end at once ends there. ZORVA_COUNT names a file that gets, at the program's end, the
// number of writes to its tables (files named *-agregace.csv), of the stat and lstat calls it made,
// the most reads of forms under way at once, and the opens of forms: "writes N stats M reads K
// opens J". ZORVA_THREADS=N lets the program make N threads, and fails every one after them
// (EAGAIN), as a system out of threads or of memory for their stacks would.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

DIR* failing = nullptr;
bool entry_given = false;

bool racing() {
  const char* fault = std::getenv("ZORVA_FAULT");
  return fault != nullptr && std::strcmp(fault, "race") == 0;
}

bool fault_on(const char* path, const char* kind) {
  const char* folder = std::getenv("ZORVA_FAULT_FOLDER");
  const char* fault = std::getenv("ZORVA_FAULT");
  if (folder == nullptr || fault == nullptr || std::strcmp(fault, kind) != 0) return false;
  const char* last = std::strrchr(path, '/');
  return std::strcmp(last != nullptr ? last + 1 : path, folder) == 0;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::atomic<bool> signalled = false;

// Sends the signal of ZORVA_SIGNAL_AT once, at the first call `at` on `name`, and holds the
// moment open.
void signal_at(const char* at, std::string_view name) {
  const char* where = std::getenv("ZORVA_SIGNAL_AT");
  if (where == nullptr) return;
  const std::string_view moment(where);
  const auto colon = moment.find(':');
  if (colon == std::string_view::npos || moment.substr(0, colon) != at) return;
  const std::string_view wanted = moment.substr(colon + 1);
  if (!name.starts_with(wanted) || signalled.exchange(true)) return;
  const char* number = std::getenv("ZORVA_SIGNAL");
  ::kill(::getpid(), number != nullptr ? std::atoi(number) : SIGTERM);
  ::usleep(300'000);
}

std::string_view last_name(const char* path) {
  const char* last = std::strrchr(path, '/');
  return last != nullptr ? last + 1 : path;
}

std::atomic<int> failing_read_fd = -1;  // once: its number may come again for another file
std::atomic<bool> growing[1024];        // by descriptor: opened for a form that never ends
std::atomic<bool> hanging[1024];        // by descriptor: opened for a form whose read hangs
std::atomic<bool> of_a_form[1024];      // by descriptor: opened for a form
std::atomic<int> form_reads = 0;        // under way
std::atomic<int> most_form_reads = 0;
std::atomic<unsigned long> table_writes = 0;
std::atomic<unsigned long> stats = 0;
std::atomic<unsigned long> form_opens = 0;

bool is_table(int fd) {
  char link[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n <= 0) return false;
  link[n] = 0;
  // Under the name a table is written under, or its own.
  const std::string_view name(link, static_cast<std::size_t>(n));
  const auto last = name.rfind('/');
  return name.substr(last == std::string_view::npos ? 0 : last + 1).find("-agregace.csv.") !=
             std::string_view::npos ||
         name.ends_with("-agregace.csv");
}

int open_form(const char* name, const char* path, int flags, mode_t mode) {
  static const auto real = next<int (*)(const char*, int, ...)>(name);
  if (fault_on(path, "form-gone")) ::unlink(path);
  signal_at((flags & O_CREAT) != 0 ? "open" : "reopen", last_name(path));
  const int fd = real(path, flags, mode);
  if (fd >= 0 && fault_on(path, "form-read")) failing_read_fd = fd;
  if (fd >= 0 && fd < 1024) {
    growing[fd] = fault_on(path, "form-grows");
    hanging[fd] = fault_on(path, "form-hangs");
    const std::string_view name(path);
    of_a_form[fd] = name.ends_with(".xlsx") || name.ends_with(".ods");
    if (of_a_form[fd]) ++form_opens;
  }
  return fd;
}

__attribute__((destructor)) void report_writes() {
  const char* report = std::getenv("ZORVA_COUNT");
  if (report == nullptr) return;
  if (FILE* out = std::fopen(report, "w")) {
    std::fprintf(out, "writes %lu stats %lu reads %d opens %lu\n", table_writes.load(),
                 stats.load(), most_form_reads.load(), form_opens.load());
    std::fclose(out);
  }
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(more, int)) : 0;
  va_end(more);
  return open_form("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(more, int)) : 0;
  va_end(more);
  return open_form("open64", path, flags, mode);
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  int failing = fd;
  if (fd >= 0 && failing_read_fd.compare_exchange_strong(failing, -1)) {
    errno = EIO;
    return -1;
  }
  if (fd >= 0 && fd < 1024 && hanging[fd].exchange(false)) {
    // 30 seconds whatever interrupts them, as a drive that stopped answering holds a read: by
    // the clock, since a sleep that a signal ends may say nothing of what was left (under
    // ThreadSanitizer, which tells 0).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) ::usleep(100'000);
    constexpr char returned[] = "the hung read returned\n";
    ::write(2, returned, sizeof returned - 1);
  }
  if (fd >= 0 && fd < 1024 && growing[fd].load()) {
    std::memset(buffer, 'x', size);
    return static_cast<ssize_t>(size);
  }
  if (fd >= 0 && fd < 1024 && of_a_form[fd].load()) {
    const int now = ++form_reads;
    for (int most = most_form_reads;
         now > most && !most_form_reads.compare_exchange_weak(most, now);) {
    }
    const char* fault = std::getenv("ZORVA_FAULT");
    if (fault != nullptr && std::strcmp(fault, "slow-reads") == 0) ::usleep(20'000);
    const ssize_t got = real(fd, buffer, size);
    --form_reads;
    return got;
  }
  return real(fd, buffer, size);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (std::getenv("ZORVA_COUNT") != nullptr && is_table(fd)) ++table_writes;
  return real(fd, buffer, size);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  static const auto real =
      next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  static std::atomic<int> made = 0;
  if (const char* most = std::getenv("ZORVA_THREADS"); most != nullptr && made++ >= std::atoi(most))
    return EAGAIN;
  return real(thread, attributes, start, argument);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  signal_at("rename", last_name(from));
  const int result = real(from, to);
  signal_at("renamed", last_name(from));
  return result;
}

extern "C" int stat(const char* path, struct stat* st) {
  static const auto real = next<int (*)(const char*, struct stat*)>("stat");
  ++stats;
  return real(path, st);
}

extern "C" int lstat(const char* path, struct stat* st) {
  static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
  ++stats;
  return real(path, st);
}

extern "C" DIR* opendir(const char* path) {
  static const auto real = next<DIR* (*)(const char*)>("opendir");
  if (fault_on(path, "open")) {
    errno = EIO;
    return nullptr;
  }
  DIR* dir = real(path);
  if (fault_on(path, "read")) failing = dir;
  return dir;
}

extern "C" dirent* readdir(DIR* dir) {
  static const auto real = next<dirent* (*)(DIR*)>("readdir");
  if (dir == failing) {
    if (entry_given) {
      errno = EIO;
      return nullptr;
    }
    entry_given = true;
  }
  return real(dir);
}

extern "C" int mkdir(const char* path, mode_t mode) {
  static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
  if (racing() && std::strstr(path, "zorva-agregace-") != nullptr) real(path, mode);
  return real(path, mode);
}

extern "C" int unlink(const char* path) {
  static const auto real = next<int (*)(const char*)>("unlink");
  if (racing() && std::strstr(path, "-agregace.csv") != nullptr) real(path);
  return real(path);
}
