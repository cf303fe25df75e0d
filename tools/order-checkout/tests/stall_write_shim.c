// A test's stand-in for "killed while writing a file": loaded with LD_PRELOAD into a program,
// it lets the program run as it is until its first write to a file whose path holds the text
// of QUILLORA_STALL_WRITE_TO; that write never returns, and the file named by
// QUILLORA_STALL_WRITE_MARK is made, so the test waits on that step and kills the program
// there, with the file open and nothing of it written. QUILLORA_STALL_WRITE_AFTER lets that many
// such files be written first (a file counts at its first write). Files are followed by the descriptors
// open(), openat() and the mkstemp() family hand out; nothing else is changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

enum { kWatchedLimit = 65536 };
static volatile unsigned char watched[kWatchedLimit];

static int written;  // files of that name written to so far

// Files opened for writing only count.
static void Note(int fd, const char* path, int flags) {
  if (fd < 0 || fd >= kWatchedLimit) return;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    watched[fd] = 0;
    return;
  }
  const char* part = getenv("QUILLORA_STALL_WRITE_TO");
  watched[fd] = part && *part && path && strstr(path, part) ? 1 : 0;
}

static void* Next(const char* name) {
  return dlsym(RTLD_NEXT, name);
}

static mode_t ModeOf(int flags, va_list list) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(list, int) : 0;
}

#define OPEN_LIKE(name)                                                   \
  int name(const char* path, int flags, ...) {                            \
    va_list list;                                                         \
    va_start(list, flags);                                                \
    const mode_t mode = ModeOf(flags, list);                              \
    va_end(list);                                                         \
    int (*real)(const char*, int, ...) = Next(#name);                     \
    const int fd = real(path, flags, mode);                               \
    Note(fd, path, flags);                                                       \
    return fd;                                                            \
  }
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                                 \
  int name(int dir, const char* path, int flags, ...) {                   \
    va_list list;                                                         \
    va_start(list, flags);                                                \
    const mode_t mode = ModeOf(flags, list);                              \
    va_end(list);                                                         \
    int (*real)(int, const char*, int, ...) = Next(#name);                \
    const int fd = real(dir, path, flags, mode);                          \
    Note(fd, path, flags);                                                       \
    return fd;                                                            \
  }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

int __open_2(const char* path, int flags) {
  int (*real)(const char*, int) = Next("__open_2");
  const int fd = real(path, flags);
  Note(fd, path, flags);
  return fd;
}

int __open64_2(const char* path, int flags) {
  int (*real)(const char*, int) = Next("__open64_2");
  const int fd = real(path, flags);
  Note(fd, path, flags);
  return fd;
}

#define MKSTEMP_LIKE(name, params, args)       \
  int name params {                            \
    int(*real) params = Next(#name);           \
    const int fd = real args;                  \
    Note(fd, pattern, O_RDWR);                         \
    return fd;                                 \
  }
MKSTEMP_LIKE(mkstemp, (char* pattern), (pattern))
MKSTEMP_LIKE(mkstemp64, (char* pattern), (pattern))
MKSTEMP_LIKE(mkostemp, (char* pattern, int flags), (pattern, flags))
MKSTEMP_LIKE(mkostemp64, (char* pattern, int flags), (pattern, flags))
MKSTEMP_LIKE(mkstemps, (char* pattern, int suffix), (pattern, suffix))
MKSTEMP_LIKE(mkostemps, (char* pattern, int suffix, int flags), (pattern, suffix, flags))

int close(int fd) {
  if (fd >= 0 && fd < kWatchedLimit) watched[fd] = 0;
  int (*real)(int) = Next("close");
  return real(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  // A file counts at its first write (a lock file, opened for writing and never written, does not).
  if (fd >= 0 && fd < kWatchedLimit && watched[fd] == 1) {
    const char* after = getenv("QUILLORA_STALL_WRITE_AFTER");
    watched[fd] = __atomic_fetch_add(&written, 1, __ATOMIC_SEQ_CST) >= (after ? atoi(after) : 0) ? 3 : 2;
  }
  if (fd >= 0 && fd < kWatchedLimit && watched[fd] == 3) {
    const char* mark = getenv("QUILLORA_STALL_WRITE_MARK");
    if (mark && *mark) {
      const int made = (int)syscall(SYS_openat, AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (made >= 0) syscall(SYS_close, made);
    }
    for (;;) pause();
  }
  ssize_t (*real)(int, const void*, size_t) = Next("write");
  return real(fd, bytes, count);
}
