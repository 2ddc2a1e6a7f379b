// Counts heap allocations of a running program, for realframe.sh: loaded with
// LD_PRELOAD, it puts itself in front of malloc, calloc, realloc, the aligned
// allocations and every operator new, and counts the calls of the main thread
// (the one whose id is the process id) apart from those of all the others.
//
// SKIRMORA_ALLOC_LOG=<file>: on SIGUSR1, and once more at exit, one line is
// appended there with the process id, the steady-clock time and the counts
// so far, so that a measurement can take the difference between two moments
// of play and leave the start-up out. A child process inherits the preload
// and writes lines of its own, with its own id.
//
// Each hook hands the call on to glibc's own entry points (__libc_malloc and
// its siblings) rather than to dlsym(RTLD_NEXT), which may itself allocate.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

namespace {

enum Kind { kMalloc, kCalloc, kRealloc, kAligned, kNew, kKinds };
const char* const kNames[kKinds] = {"malloc", "calloc", "realloc", "aligned", "new"};

std::atomic<uint64_t> g_main[kKinds];
std::atomic<uint64_t> g_others{0};
int g_log = -1;

// Static TLS: a lazily allocated thread-local block would call malloc from
// inside malloc.
__attribute__((tls_model("initial-exec"))) thread_local int8_t t_isMain = -1;

inline void Count(Kind k) {
  if (t_isMain < 0) t_isMain = syscall(SYS_gettid) == getpid() ? 1 : 0;
  if (t_isMain) {
    g_main[k].fetch_add(1, std::memory_order_relaxed);
  } else {
    g_others.fetch_add(1, std::memory_order_relaxed);
  }
}

// Only async-signal-safe calls below: the line is built by hand and written
// with one write(2).
char* Put(char* p, const char* s) {
  while (*s != '\0') *p++ = *s++;
  return p;
}

char* Put(char* p, uint64_t v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

void WriteLine(const char* what) {
  if (g_log < 0) return;
  const int saved = errno;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[512];
  char* p = Put(line, what);
  p = Put(Put(p, " pid "), static_cast<uint64_t>(getpid()));
  p = Put(p, " ns ");
  p = Put(p, static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec));
  uint64_t total = 0;
  for (int k = 0; k < kKinds; ++k) {
    const uint64_t v = g_main[k].load(std::memory_order_relaxed);
    total += v;
    p = Put(Put(Put(p, " main_"), kNames[k]), " ");
    p = Put(p, v);
  }
  p = Put(Put(p, " main "), total);
  p = Put(Put(p, " others "), g_others.load(std::memory_order_relaxed));
  *p++ = '\n';
  [[maybe_unused]] const ssize_t written = write(g_log, line, static_cast<size_t>(p - line));
  errno = saved;
}

void OnSample(int) { WriteLine("sample"); }

__attribute__((constructor)) void Start() {
  const char* path = std::getenv("SKIRMORA_ALLOC_LOG");
  if (path == nullptr || *path == '\0') return;
  g_log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (g_log < 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnSample;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);
  WriteLine("start");
}

__attribute__((destructor)) void Stop() { WriteLine("exit"); }

void* NewOrThrow(size_t n) {
  Count(kNew);
  for (;;) {
    if (void* p = __libc_malloc(n == 0 ? 1 : n)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

void* AlignedNewOrThrow(size_t n, std::align_val_t a) {
  Count(kNew);
  for (;;) {
    if (void* p = __libc_memalign(static_cast<size_t>(a), n == 0 ? 1 : n)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
  Count(kMalloc);
  return __libc_malloc(n);
}

void* calloc(size_t n, size_t size) {
  Count(kCalloc);
  return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n) {
  Count(kRealloc);
  return __libc_realloc(p, n);
}

void* memalign(size_t align, size_t n) {
  Count(kAligned);
  return __libc_memalign(align, n);
}

void* aligned_alloc(size_t align, size_t n) {
  Count(kAligned);
  return __libc_memalign(align, n);
}

int posix_memalign(void** out, size_t align, size_t n) {
  Count(kAligned);
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t n) {
  Count(kAligned);
  return __libc_valloc(n);
}

void* pvalloc(size_t n) {
  Count(kAligned);
  return __libc_pvalloc(n);
}

}  // extern "C"

// Memory from these goes back through glibc's free, so operator delete stays
// the library's own.
void* operator new(size_t n) { return NewOrThrow(n); }
void* operator new[](size_t n) { return NewOrThrow(n); }
void* operator new(size_t n, std::align_val_t a) { return AlignedNewOrThrow(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return AlignedNewOrThrow(n, a); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return NewOrThrow(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return NewOrThrow(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return AlignedNewOrThrow(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return AlignedNewOrThrow(n, a);
  } catch (...) {
    return nullptr;
  }
}
