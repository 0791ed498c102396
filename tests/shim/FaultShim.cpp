// Faults that cannot be made from outside the program, injected with
// LD_PRELOAD into a run of the real binary. Each is switched on by a variable
// of the environment:
//
//   KELDORSCAN_FAULT_KILL_AT_READ_FROM=N  the first positioned read (pread)
//                                    of an offset of N or more sends the
//                                    process the fault signal before it
//                                    reads
//   KELDORSCAN_FAULT_EIO_AT_READ_FROM=N  every positioned read of an offset
//                                    of N or more fails with EIO, as a disk
//                                    that cannot read a block
//   KELDORSCAN_FAULT_SIGNAL_AT_BLOCK=1  the first write of 65536 bytes or
//                                    more (a block of the report) sends the
//                                    fault signal before it writes
//   KELDORSCAN_FAULT_SIGNAL_AT_MAP_CLOSE=1  the close of a file opened by a
//                                    name ending in ".pud" sends the fault
//                                    signal before it closes
//   KELDORSCAN_FAULT_SIGNAL=NUMBER   the fault signal of the three above;
//                                    SIGKILL when not set
//   KELDORSCAN_FAULT_UNLINK=1        every unlink fails with EPERM and
//                                    removes nothing
//   KELDORSCAN_FAULT_NO_TMPFILE=1    opening an unnamed file (O_TMPFILE) fails
//                                    with EOPNOTSUPP, as on a file system
//                                    without them
//   KELDORSCAN_FAULT_TRUNCATE_AT_REREAD=N  the second positioned read of
//                                    offset 0 (a second pass over a map)
//                                    first truncates the file last opened by
//                                    a name ending in ".pud" to N bytes, as
//                                    another program changing it would
//   KELDORSCAN_FAULT_FAIL_WRITES_TO=PATTERN  every write to a file opened
//                                    (open or openat) by a name that the
//                                    shell pattern matches ("*maps/*.html")
//                                    fails with ENOSPC, as on a full disk
//   KELDORSCAN_FAULT_FAIL_READS_OF=PATTERN  every positioned read of a file
//                                    opened (open or openat) by a name that
//                                    the shell pattern matches
//                                    ("site/catalog.json") fails with EIO,
//                                    as a disk that cannot read the file
//   KELDORSCAN_FAULT_CHANGE_ON_READ=PATTERN  a file opened by a name that
//                                    the pattern matches is changed at its
//                                    first positioned read, its size and
//                                    bytes kept (its times set to now), as
//                                    by a writer at work on it
//   KELDORSCAN_FAULT_REPLACE_MADE_FOLDER=PATTERN  a folder that mkdir makes
//                                    by a name that the shell pattern
//                                    matches ("*/.site.new-*") is, at once,
//                                    put out of its place as someone else
//                                    would between its making and its
//                                    opening, as KELDORSCAN_FAULT_REPLACE_WITH
//                                    says: "link:PATH" removes it and makes
//                                    a symbolic link to PATH there,
//                                    "owner:UID" gives it to the user UID,
//                                    "removed" removes it, the first time
//                                    only, as another run's clean-up would
//   KELDORSCAN_FAULT_GETXATTR=1      every read of an extended attribute
//                                    (lgetxattr, fgetxattr) fails with EIO,
//                                    as a file system that cannot read one
//   KELDORSCAN_FAULT_FSYNC=1         every fsync fails with EIO, as a disk
//                                    that fails to write what it took
//   KELDORSCAN_FAULT_COUNT_MAP_OPENS=FILE  every open of a name ending in
//                                    ".pud" that succeeds adds a line to
//                                    FILE, so that a test sees how many
//                                    maps a run opened
//   KELDORSCAN_FAULT_MALLOC_SIZE=N   every malloc of exactly N bytes (and so
//                                    every operator new of N) fails, as when
//                                    memory runs out, but the first K of
//                                    them with KELDORSCAN_FAULT_MALLOC_SKIP=K
//   KELDORSCAN_FAULT_MALLOC_NTH=N    the Nth allocation of the run (malloc,
//                                    calloc or realloc, operator new among
//                                    them; counted from 1 once the
//                                    environment is set up) fails, and no
//                                    other: run with N = 1, 2, ... it fails
//                                    each in turn
//   KELDORSCAN_FAULT_MALLOC_FROM=N   the Nth allocation once main has
//                                    started (counted from 1) and every one
//                                    after it fail, as when memory has run
//                                    out for good: what the program does
//                                    then (its message, its cleanup) must
//                                    take none. (Before main, the C++
//                                    runtime makes the memory it throws
//                                    exceptions from when none is left.)
//   KELDORSCAN_FAULT_MALLOC_MARK=PATH  the file PATH is made when the
//                                    allocation of KELDORSCAN_FAULT_MALLOC_NTH
//                                    or KELDORSCAN_FAULT_MALLOC_FROM fails,
//                                    so that a test knows the run came that
//                                    far
//
// The real functions are found with dlsym(RTLD_NEXT, ...).
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

long settingOf(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

template <typename Function>
Function realFunction(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Sends the process the fault signal. A program that catches it goes on
// from here once its handler returns.
void sendFaultSignal() {
  const long number = settingOf("KELDORSCAN_FAULT_SIGNAL");
  ::kill(::getpid(), number == 0 ? SIGKILL : static_cast<int>(number));
}

// The name of the map file last opened, for the truncation.
char mapPath[4096] = {};
int readsOfTheStart = 0;

// False when the read is to fail.
bool watchRead(off_t offset) {
  if (const char* failFrom = std::getenv("KELDORSCAN_FAULT_EIO_AT_READ_FROM");
      failFrom != nullptr && offset >= std::strtoll(failFrom, nullptr, 10)) {
    errno = EIO;
    return false;
  }
  const char* killFrom = std::getenv("KELDORSCAN_FAULT_KILL_AT_READ_FROM");
  if (killFrom != nullptr && offset >= std::strtoll(killFrom, nullptr, 10)) sendFaultSignal();
  const char* truncateTo = std::getenv("KELDORSCAN_FAULT_TRUNCATE_AT_REREAD");
  if (truncateTo != nullptr && offset == 0 && ++readsOfTheStart == 2) {
    ::truncate(mapPath, std::strtoll(truncateTo, nullptr, 10));
  }
  return true;
}

// The signal goes once: the faults name the first of their kind.
bool blockSignalSent = false;
// The descriptor of the map file while it is open; -1 otherwise.
int mapDescriptor = -1;

void watchWrite(std::size_t count) {
  if (count < 65536 || blockSignalSent || settingOf("KELDORSCAN_FAULT_SIGNAL_AT_BLOCK") == 0) {
    return;
  }
  blockSignalSent = true;
  sendFaultSignal();
}

// A line for the map `path` in FILE, by system calls of their own: the
// shim's open and write are not entered again.
void countMapOpen(const char* path, std::size_t length) {
  const char* file = std::getenv("KELDORSCAN_FAULT_COUNT_MAP_OPENS");
  if (file == nullptr) return;
  const int saved = errno;
  const long fd =
      ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::syscall(SYS_write, fd, path, length);
    ::syscall(SYS_write, fd, "\n", 1);
    ::syscall(SYS_close, fd);
  }
  errno = saved;
}

void watchOpen(const char* path, int fd) {
  const std::size_t length = std::strlen(path);
  if (fd >= 0 && length >= 4 && std::strcmp(path + length - 4, ".pud") == 0) {
    countMapOpen(path, length);
    mapDescriptor = fd;
    if (length < sizeof mapPath) std::memcpy(mapPath, path, length + 1);
  }
}

void watchClose(int fd) {
  if (fd < 0 || fd != mapDescriptor) return;
  mapDescriptor = -1;
  if (settingOf("KELDORSCAN_FAULT_SIGNAL_AT_MAP_CLOSE") != 0) sendFaultSignal();
}

// The descriptors whose writes, or positioned reads, fail; several threads
// open, write and read.
constexpr int kWatchedDescriptors = 4096;
std::atomic<bool> writesFail[kWatchedDescriptors];
std::atomic<bool> readsFail[kWatchedDescriptors];
std::atomic<bool> changesOnRead[kWatchedDescriptors];

// Whether what `path` opened fails as the pattern in the variable `setting`
// says.
bool failsByName(const char* setting, const char* path) {
  const char* pattern = std::getenv(setting);
  return pattern != nullptr && ::fnmatch(pattern, path, 0) == 0;
}

void watchOpenForFaults(const char* path, int fd) {
  if (fd < 0 || fd >= kWatchedDescriptors) return;
  writesFail[fd] = failsByName("KELDORSCAN_FAULT_FAIL_WRITES_TO", path);
  readsFail[fd] = failsByName("KELDORSCAN_FAULT_FAIL_READS_OF", path);
  changesOnRead[fd] = failsByName("KELDORSCAN_FAULT_CHANGE_ON_READ", path);
}

// A file of KELDORSCAN_FAULT_CHANGE_ON_READ is changed at its first
// positioned read, as by a writer that keeps its size: its times are set to
// now, its bytes kept.
void changeOnFirstRead(int fd) {
  if (fd >= 0 && fd < kWatchedDescriptors && changesOnRead[fd].exchange(false)) {
    ::futimens(fd, nullptr);
  }
}

bool writeFails(int fd) {
  return fd >= 0 && fd < kWatchedDescriptors && writesFail[fd];
}

bool readFails(int fd) {
  return fd >= 0 && fd < kWatchedDescriptors && readsFail[fd];
}

bool isUnnamedFileOpen(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE && settingOf("KELDORSCAN_FAULT_NO_TMPFILE") != 0;
}

// The mode argument of open, present when the flags create a file.
mode_t modeArgument(int flags, va_list arguments) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(arguments, unsigned));
  }
  return 0;
}

// An open through the C library's `name`, refused where a file system
// without unnamed files is played, and watched.
int openWatched(const char* name, const char* path, int flags, mode_t mode) {
  if (isUnnamedFileOpen(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using Open = int (*)(const char*, int, ...);
  const Open real = realFunction<Open>(name);
  const int fd = real(path, flags, mode);
  watchOpen(path, fd);
  watchOpenForFaults(path, fd);
  return fd;
}

// The same through openat.
int openAtWatched(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if (isUnnamedFileOpen(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using OpenAt = int (*)(int, const char*, int, ...);
  const OpenAt real = realFunction<OpenAt>(name);
  const int fd = real(folder, path, flags, mode);
  watchOpenForFaults(path, fd);
  return fd;
}

// The size whose allocations fail, read once; 0 for none. The allocation
// that fails by its number; 0 for none.
std::atomic<std::size_t> failingSize{0};
std::atomic<long> failuresSkipped{0};
std::atomic<long> failingNumber{0};
std::atomic<long> failingFrom{0};
std::atomic<long> allocationsInMain{0};
std::atomic<bool> mainStarted{false};
std::atomic<long> allocationsMade{0};
const char* failureMark = nullptr;
std::atomic<bool> allocationSettingsRead{false};

// By system calls of their own: looking up the C library's functions may
// allocate, and every allocation may be failing by now.
void markFailure() {
  if (failureMark == nullptr) return;
  const int saved = errno;
  const long fd =
      ::syscall(SYS_openat, AT_FDCWD, failureMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::syscall(SYS_close, fd);
  errno = saved;
}

// Set while pthread_getattr_np runs on this thread. The address
// sanitizer's runtime calls it as each thread starts, and stops the program
// when its allocation fails: the runtime's own memory, not the program's,
// so it is never failed (nothing else of a run calls it).
__attribute__((tls_model("initial-exec"))) thread_local bool inThreadAttributes = false;

// `size` fails by its size only for malloc (`bySize`), as ever.
bool allocationFails(std::size_t size, bool bySize = true) {
  if (inThreadAttributes) return false;
  // Not before the environment is there: the address sanitizer allocates
  // before the C library has set it up.
  if (environ == nullptr) return false;
  if (!allocationSettingsRead.exchange(true)) {
    failingSize = static_cast<std::size_t>(settingOf("KELDORSCAN_FAULT_MALLOC_SIZE"));
    failuresSkipped = settingOf("KELDORSCAN_FAULT_MALLOC_SKIP");
    failureMark = std::getenv("KELDORSCAN_FAULT_MALLOC_MARK");
    failingNumber = settingOf("KELDORSCAN_FAULT_MALLOC_NTH");
    failingFrom = settingOf("KELDORSCAN_FAULT_MALLOC_FROM");
  }
  if (size == 0) return false;
  if (failingNumber > 0 && ++allocationsMade == failingNumber) {
    markFailure();
    return true;
  }
  if (failingFrom > 0 && mainStarted) {
    const long number = ++allocationsInMain;
    if (number == failingFrom) markFailure();
    if (number >= failingFrom) return true;
  }
  return bySize && size == failingSize && failuresSkipped-- <= 0;
}

// The program's main, called by mainStarting.
using Main = int (*)(int, char**, char**);
Main programMain = nullptr;

int mainStarting(int count, char** arguments, char** environment) {
  mainStarted = true;
  return programMain(count, arguments, environment);
}

}  // namespace

extern "C" {

// The C library's start of the program, which runs the constructors and
// then main: main is called through mainStarting, which tells that the
// constructors have run.
// NOLINTBEGIN(bugprone-reserved-identifier)
int __libc_start_main(Main main, int count, char** arguments, Main init, void (*fini)(),
                      void (*linkerFini)(), void* stackEnd) {
  using Start = int (*)(Main, int, char**, Main, void (*)(), void (*)(), void*);
  static const Start real = realFunction<Start>("__libc_start_main");
  programMain = main;
  return real(mainStarting, count, arguments, init, fini, linkerFini, stackEnd);
}
// NOLINTEND(bugprone-reserved-identifier)

// The C library's own allocator, found without dlsym (which may allocate).
// NOLINTBEGIN(bugprone-reserved-identifier)
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
// NOLINTEND(bugprone-reserved-identifier)

void* malloc(size_t size) {
  if (allocationFails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  // Under the address sanitizer, its allocator: the next malloc.
  using Malloc = void* (*)(size_t);
  // (The first malloc comes before any thread is started.)
  static std::atomic<bool> finding{false};
  static std::atomic<Malloc> next{nullptr};
  Malloc real = next.load();
  if (real == nullptr) {
    if (finding) return __libc_malloc(size);
    finding = true;
    real = realFunction<Malloc>("malloc");
    finding = false;
    next = real;
  }
  return real(size);
}

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
// calloc and realloc the same way. (dlsym may call calloc: while the next
// one is looked for, the C library's serves.)
void* calloc(size_t count, size_t size) {
  if (count != 0 && size <= static_cast<size_t>(-1) / count &&
      allocationFails(count * size, false)) {
    errno = ENOMEM;
    return nullptr;
  }
  using Calloc = void* (*)(size_t, size_t);
  static std::atomic<bool> finding{false};
  static std::atomic<Calloc> next{nullptr};
  Calloc real = next.load();
  if (real == nullptr) {
    if (finding) return __libc_calloc(count, size);
    finding = true;
    real = realFunction<Calloc>("calloc");
    finding = false;
    next = real;
  }
  return real(count, size);
}

void* realloc(void* memory, size_t size) {
  if (allocationFails(size, false)) {
    errno = ENOMEM;
    return nullptr;
  }
  using Realloc = void* (*)(void*, size_t);
  static std::atomic<bool> finding{false};
  static std::atomic<Realloc> next{nullptr};
  Realloc real = next.load();
  if (real == nullptr) {
    if (finding) return __libc_realloc(memory, size);
    finding = true;
    real = realFunction<Realloc>("realloc");
    finding = false;
    next = real;
  }
  return real(memory, size);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

// The C library's own functions, defined again: their parameters are named
// here, not with the reserved names of the library's headers.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (readFails(fd)) {
    errno = EIO;
    return -1;
  }
  if (!watchRead(offset)) return -1;
  changeOnFirstRead(fd);
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const Pread real = realFunction<Pread>("pread");
  return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  if (readFails(fd)) {
    errno = EIO;
    return -1;
  }
  if (!watchRead(offset)) return -1;
  changeOnFirstRead(fd);
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const Pread real = realFunction<Pread>("pread64");
  return real(fd, buffer, count, offset);
}

int unlink(const char* path) {
  if (settingOf("KELDORSCAN_FAULT_UNLINK") != 0) {
    errno = EPERM;
    return -1;
  }
  using Unlink = int (*)(const char*);
  static const Unlink real = realFunction<Unlink>("unlink");
  return real(path);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openWatched("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openWatched("open64", path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAtWatched("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAtWatched("openat64", folder, path, flags, mode);
}

int mkdir(const char* path, mode_t mode) {
  using Mkdir = int (*)(const char*, mode_t);
  static const Mkdir real = realFunction<Mkdir>("mkdir");
  const int made = real(path, mode);
  const char* pattern = std::getenv("KELDORSCAN_FAULT_REPLACE_MADE_FOLDER");
  const char* with = std::getenv("KELDORSCAN_FAULT_REPLACE_WITH");
  if (made != 0 || pattern == nullptr || with == nullptr || ::fnmatch(pattern, path, 0) != 0) {
    return made;
  }
  const int saved = errno;
  if (std::strncmp(with, "link:", 5) == 0) {
    ::rmdir(path);
    ::symlink(with + 5, path);
  } else if (std::strncmp(with, "owner:", 6) == 0) {
    ::chown(path, static_cast<uid_t>(std::strtol(with + 6, nullptr, 10)), static_cast<gid_t>(-1));
  } else if (std::strcmp(with, "removed") == 0) {
    static std::atomic<bool> removed{false};
    if (!removed.exchange(true)) ::rmdir(path);
  }
  errno = saved;
  return made;
}

int pthread_getattr_np(pthread_t thread, pthread_attr_t* attributes) {
  using Get = int (*)(pthread_t, pthread_attr_t*);
  inThreadAttributes = true;
  static const Get real = realFunction<Get>("pthread_getattr_np");
  const int got = real(thread, attributes);
  inThreadAttributes = false;
  return got;
}

ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) {
  if (settingOf("KELDORSCAN_FAULT_GETXATTR") != 0) {
    errno = EIO;
    return -1;
  }
  using Get = ssize_t (*)(const char*, const char*, void*, size_t);
  static const Get real = realFunction<Get>("lgetxattr");
  return real(path, name, value, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  if (settingOf("KELDORSCAN_FAULT_GETXATTR") != 0) {
    errno = EIO;
    return -1;
  }
  using Get = ssize_t (*)(int, const char*, void*, size_t);
  static const Get real = realFunction<Get>("fgetxattr");
  return real(fd, name, value, size);
}

int fsync(int fd) {
  if (settingOf("KELDORSCAN_FAULT_FSYNC") != 0) {
    errno = EIO;
    return -1;
  }
  using Fsync = int (*)(int);
  static const Fsync real = realFunction<Fsync>("fsync");
  return real(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (writeFails(fd)) {
    errno = ENOSPC;
    return -1;
  }
  watchWrite(count);
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write real = realFunction<Write>("write");
  return real(fd, bytes, count);
}

int close(int fd) {
  watchClose(fd);
  if (fd >= 0 && fd < kWatchedDescriptors)
    writesFail[fd] = readsFail[fd] = changesOnRead[fd] = false;
  using Close = int (*)(int);
  static const Close real = realFunction<Close>("close");
  return real(fd);
}

// NOLINTEND(readability-inconsistent-declaration-parameter-name)

}  // extern "C"

// Where the program's operator new is not its own (a build with the address
// sanitizer, whose operator new does not call malloc), these take its place,
// so that its allocations meet the failing malloc too. Each pair is malloc
// and free.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)
void* operator new(std::size_t size) {
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t& /*unused*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t& /*unused*/) noexcept {
  std::free(memory);
}
// NOLINTEND(cppcoreguidelines-no-malloc)
