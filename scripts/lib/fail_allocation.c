/* Preloaded into the tool by scripts/scan-allocation-failures: the allocation numbered
 * ZORVA_FAIL_ALLOCATION (malloc, calloc and realloc counted together from the process's start,
 * 0 the first) fails as where memory ran out; every other one is the C library's. Allocations
 * made before the C library can be looked up come from a small buffer of its own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdlib.h>

static atomic_long made;
static long fail_at = -1;
static int ready;
static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void (*real_free)(void*);
static _Alignas(16) char early[65536];
static size_t early_used;

static void* early_allocation(size_t size) {
  size = (size + 15) & ~(size_t)15;
  if (early_used + size > sizeof early) return NULL;
  void* p = early + early_used;
  early_used += size;
  return p;  /* zeroed: the buffer is static */
}

static int look_up(void) {
  static int looking;
  if (ready) return 1;
  if (looking) return 0;
  looking = 1;
  real_malloc = dlsym(RTLD_NEXT, "malloc");
  real_calloc = dlsym(RTLD_NEXT, "calloc");
  real_realloc = dlsym(RTLD_NEXT, "realloc");
  real_free = dlsym(RTLD_NEXT, "free");
  const char* at = getenv("ZORVA_FAIL_ALLOCATION");
  fail_at = at != NULL ? atol(at) : -1;
  ready = 1;
  return 1;
}

static int fails(void) {
  return atomic_fetch_add(&made, 1) == fail_at;
}

void* malloc(size_t size) {
  if (!look_up()) return early_allocation(size);
  if (fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return real_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (!look_up()) return early_allocation(count * size);
  if (fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return real_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  if (!look_up()) return NULL;
  if (fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return real_realloc(p, size);
}

void free(void* p) {
  if ((char*)p >= early && (char*)p < early + sizeof early) return;
  if (look_up() && real_free != NULL) real_free(p);
}
