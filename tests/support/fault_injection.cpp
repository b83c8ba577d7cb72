// Preloaded into the program by the run's tests (LD_PRELOAD). Listing one folder fails as a
// failing disk or a lost network would make it fail: ZORVA_FAULT_FOLDER is the folder's last
// name; ZORVA_FAULT is "open" (opening the folder fails with EIO) or "read" (the listing fails
// with EIO after its first entry). Or a second run on the same share comes in between
// (ZORVA_FAULT "race"): it makes the output folder just before this run does, and removes a
// table just before this run removes it.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

}  // namespace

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
