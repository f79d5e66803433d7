// Opening files named by character values under the directory constraint,
// and closing and rewinding the streams that OPEN made.
#include "front/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"

namespace {

// Links followed before a name counts as looping.
constexpr int MAXHOPS = 40;

bool under(const char *path, const char *dir) {
  size_t n = std::strlen(dir);
  if (n == 1 && dir[0] == '/') return true;
  return std::strncmp(path, dir, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// The directory part of `name` into `out` ("." when there is none).
void parent_of(const char *name, char *out) {
  size_t n = std::strlen(name);
  if (n >= PATH_MAX) n = PATH_MAX - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
  while (n > 1 && out[n - 1] == '/') out[--n] = '\0';
  char *slash = std::strrchr(out, '/');
  if (!slash) {
    std::strcpy(out, ".");
  } else if (slash == out) {
    out[1] = '\0';
  } else {
    *slash = '\0';
  }
}

bool inside(const char *name, const char *cwd, int hops) {
  char resolved[PATH_MAX];
  if (realpath(name, resolved)) return under(resolved, cwd);
  struct stat st;
  if (lstat(name, &st) == 0) {
    // A dangling link: where it points decides, since "w" would create it.
    if (!S_ISLNK(st.st_mode) || hops >= MAXHOPS) return false;
    char target[PATH_MAX];
    ssize_t k = readlink(name, target, sizeof target - 1);
    if (k < 0) return false;
    target[k] = '\0';
    if (target[0] == '/') return inside(target, cwd, hops + 1);
    char next[PATH_MAX];
    parent_of(name, next);
    size_t used = std::strlen(next);
    if (used + 1 + size_t(k) >= sizeof next) return false;
    next[used] = '/';
    std::memcpy(next + used + 1, target, size_t(k) + 1);
    return inside(next, cwd, hops + 1);
  }
  // Not there: it would be made in its directory.
  char dir[PATH_MAX];
  parent_of(name, dir);
  if (std::strcmp(dir, name) == 0) return false;
  return inside(dir, cwd, hops);
}

FILE **open_streams = nullptr;
size_t open_count = 0;
size_t open_capacity = 0;

[[noreturn]] void fail(int code, space *slot, space *pc) {
  exception(code, &slot, pc);
  error_jump(-1);
}

// op 0 closes, 1 rewinds.
void walk(space *v, space *pc, int op) {
  if (!(v->flags & HASFILE)) fail(op ? 728 : 727, v, pc);
  element *cells = items(*v);
  u32 n = (v->flags & SINGLEITEM) ? 1 : v->elements;
  if (!cells) n = 0;
  for (u32 k = n; k-- > 0;) {
    element &e = cells[k];
    if (space *sub = nested_array(e)) {
      walk(sub, pc, op);
    } else if (e.kind == KIND_FILE && stream_is_open(e.f.stream)) {
      if (op) {
        std::rewind(e.f.stream);
      } else {
        forget_stream(e.f.stream);
        std::fclose(e.f.stream);
        // Copies sharing this block see the stream gone.
        e.f.stream = nullptr;
      }
    }
  }
}

}  // namespace

int checkpath_lexical(const char *name) {
  if (name[0] == '/') return 0;
  long level = 0;
  for (const char *p = name; *p;) {
    const char *end = std::strchr(p, '/');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    if (len == 1 && p[0] == '.') {
    } else if (len == 2 && p[0] == '.' && p[1] == '.') {
      if (--level < 0) return 0;
    } else if (len > 0) {
      ++level;
    }
    p += len;
    if (*p == '/') ++p;
  }
  return 1;
}

bool resolves_inside(const char *name) {
  char cwd[PATH_MAX];
  if (!realpath(".", cwd)) return false;
  return inside(name[0] ? name : ".", cwd, 0);
}

int checkpath(const char *name) { return checkpath_lexical(name) && resolves_inside(name) ? 1 : 0; }

char *filename_of(const space &v, int *why) {
  if (!(v.flags & HASASCII) || (v.flags & COMPLEXED) || v.rank < 0) {
    *why = 1;
    return nullptr;
  }
  if (v.rank > 1) {
    *why = 2;
    return nullptr;
  }
  const element *cells = items(v);
  u64 n = (v.flags & ISEMPTY) || !cells ? 0 : (v.flags & ISSCALAR) ? 1 : v.elements;
  char *name = static_cast<char *>(newblock(n + 2));
  for (u64 k = 0; k < n; ++k) name[k] = char(cells[k].a);
  name[n] = '\0';
  *why = 0;
  return name;
}

FILE *openfile(space *pc, space *slot, const char *mode, char **name_out) {
  int why = 0;
  char *name = filename_of(*slot, &why);
  if (!name) fail(why == 1 ? 706 : 707, slot, pc);
  if (constraindirectories && !checkpath(name)) {
    dropref(name);
    fail(720, slot, pc);
  }
  FILE *f = std::fopen(name, mode);
  if (!f) {
    dropref(name);
    fail(712, slot, pc);
  }
  if (name_out)
    *name_out = name;
  else
    dropref(name);
  return f;
}

FILE *open_for_reading(const char *name) {
  // A FIFO's open waits for a writer; an interrupt breaks the wait off.
  int fd;
  do {
    fd = open(name, O_RDONLY);
  } while (fd < 0 && errno == EINTR && !pending_signal);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE *f = fdopen(fd, "r");
  if (!f) close(fd);
  return f;
}

bool stage_file(const char *name, staged_file *s) {
  s->f = nullptr;
  s->temp[0] = '\0';
  if (!name[0] || std::strlen(name) >= sizeof s->target) return false;
  std::strcpy(s->target, name);
  struct stat st;
  bool exists = stat(name, &st) == 0;
  struct stat link;
  // A device or a FIFO is not replaced, and a dangling link makes its
  // target: both are written as they are.
  if ((exists && !S_ISREG(st.st_mode)) || (!exists && lstat(name, &link) == 0)) {
    s->f = std::fopen(name, "w");
    return s->f != nullptr;
  }
  if (exists) {
    // The file a link names is replaced, not the link; a file that could
    // not be written in place is refused as before.
    if (!realpath(name, s->target) || access(s->target, W_OK) != 0) return false;
  }
  char dir[PATH_MAX];
  parent_of(s->target, dir);
  if (std::snprintf(s->temp, sizeof s->temp, "%s/.kalmetXXXXXX", dir) >= int(sizeof s->temp)) {
    s->temp[0] = '\0';
    return false;
  }
  int fd = mkstemp(s->temp);
  if (fd < 0) {
    s->temp[0] = '\0';
    return false;
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
      // Only a privileged user can give the new file the old one's owner;
      // anyone else's new file is their own.
      int given = fchown(fd, st.st_uid, st.st_gid);
      (void)given;
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  s->f = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
  if (!s->f) {
    close(fd);
    unlink(s->temp);
    s->temp[0] = '\0';
    return false;
  }
  return true;
}

bool commit_staged(staged_file *s) {
  bool ok = std::fflush(s->f) == 0 && !std::ferror(s->f);
  if (ok && s->temp[0]) ok = fsync(fileno(s->f)) == 0;
  if (std::fclose(s->f) != 0) ok = false;
  s->f = nullptr;
  if (s->temp[0]) {
    if (ok && rename(s->temp, s->target) != 0) ok = false;
    if (!ok) unlink(s->temp);
    s->temp[0] = '\0';
  }
  return ok;
}

bool finish_output(FILE *f) {
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (f == stdout) {
    clearerr(f);
  } else if (std::fclose(f) != 0) {
    ok = false;
  }
  return ok;
}

void closefile(space *slot, space *pc) { walk(slot, pc, 0); }
void rewindfile(space *slot, space *pc) { walk(slot, pc, 1); }

void register_stream(FILE *f) {
  if (open_count == open_capacity) {
    size_t cap = open_capacity ? open_capacity * 2 : 16;
    void *grown = std::realloc(open_streams, cap * sizeof(FILE *));
    if (!grown) exceptionjump(27);
    open_streams = static_cast<FILE **>(grown);
    open_capacity = cap;
  }
  open_streams[open_count++] = f;
}

bool stream_is_open(FILE *f) {
  if (!f) return false;
  for (size_t k = 0; k < open_count; ++k)
    if (open_streams[k] == f) return true;
  return false;
}

void forget_stream(FILE *f) {
  for (size_t k = 0; k < open_count; ++k)
    if (open_streams[k] == f) {
      open_streams[k] = open_streams[--open_count];
      return;
    }
}
