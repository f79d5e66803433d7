// Opening files named by character values, the directory constraint, and
// closing and rewinding the streams of file values.
#pragma once

#include <climits>
#include <cstdio>

#include "core/records.h"

// Opens the file named by the value in *slot with `mode`. The name (a
// counted text) is stored in *name_out when given, else released. On
// failure reports 706, 707, 720 or 712 and jumps to the recovery point.
FILE *openfile(space *pc, space *slot, const char *mode, char **name_out);

// 1 when `name` may be opened under the directory constraint, else 0:
// the lexical test, then the test of where the name resolves.
int checkpath(const char *name);
// The lexical test alone: no leading '/', ".." never climbs above the start.
int checkpath_lexical(const char *name);
// True when the name, followed through symbolic links, stays inside the
// current directory (a name that does not exist is judged by its directory).
bool resolves_inside(const char *name);

// Opens `name` for reading as a stream: a file, a device, a FIFO (the open
// waits for a writer, as open(2) does, unless an interrupt comes). Null for
// a directory and for a name that does not open.
FILE *open_for_reading(const char *name);

// A file that is written whole or not at all: the text goes to a new file
// beside the target, which replaces it only once every byte is written and
// on disk. The new file gets the target's mode and owner, or the mode a new
// file gets under the umask. A device or a FIFO is written directly.
struct staged_file {
  FILE *f;
  char temp[PATH_MAX];    // the new file; empty when the target is written directly
  char target[PATH_MAX];  // the file it replaces
};
// False when the file cannot be made; nothing has changed then.
bool stage_file(const char *name, staged_file *s);
// Flushes, syncs and closes the stream and renames the new file into
// place. False when a write, the sync, the close or the rename failed: the
// new file is gone and the target is as it was.
bool commit_staged(staged_file *s);

// Flushes and closes a written stream (standard output is only flushed).
// False when a write or the close failed.
bool finish_output(FILE *f);

// Close or rewind every stream of the file value in *slot (727, 728 and
// the jump otherwise).
void closefile(space *slot, space *pc);
void rewindfile(space *slot, space *pc);

// The file name held by a character value: a new counted text, or null
// when the value does not name a file (not characters: *why 1; rank above
// 1: *why 2).
char *filename_of(const space &v, int *why);

// Streams opened by OPEN and still open. A stream is closed once only,
// whatever copies of its file item remain.
void register_stream(FILE *f);
bool stream_is_open(FILE *f);
void forget_stream(FILE *f);
