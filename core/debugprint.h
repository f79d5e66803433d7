// Helpers to call by hand from a debugger: flag names, reference counts and
// a full description of one space. Nothing in the interpreter calls them.
#pragma once

#include "core/records.h"

// " title", the names of the set flags, "\n"; standard output.
void detail_type(const char *title, u32 flags);
void type(u32 flags);

// Reference count of the block at payload (-777 for null), and its header.
i32 refr(const void *payload);
void *refer(void *payload);

// Flags, kind, counts, shape or name, reference counts and the value.
void at(space *v);
