// The compile driver: compiles one chunk of program text into a code block.
#pragma once

#include <cstdio>

#include "core/records.h"

struct scope_rec;

// Compiles the next chunk into `code`; returns the records written up to and
// including END, or 0 when the compilation was abandoned.
int fill(space *code, scope_rec *scope, space *quads, FILE *in, char **text, int newline_mode);
