// Texts that describe the program itself: the banner, the build line and
// the -vv listing of record sizes and numeric limits.
#pragma once

// The version banner in a new malloc'd buffer; the caller frees it.
char *version();

// "<system> at <time and date> with\n <compiler>" in a new malloc'd buffer;
// the caller frees it.
char *system_architecture();

// Writes the record sizes and numeric limits to standard output.
void internals();
