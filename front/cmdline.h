// The command line: switches, the usage text and the version texts.
#pragma once

#include <cstdio>

// Reads the arguments from the last to the first and sets the switches of
// core/globals.h and core/coprocessor.h. Returns -1 when start-up goes on,
// otherwise the status to exit with, after writing what the option asks for
// (usage, version, complaints) to standard output.
int commandline(int argc, char **argv);

// The usage text, with the program's name.
void usage(FILE *out, const char *program);

// Largest slot count laid out; larger -c and -th products are capped to it.
constexpr unsigned MAXSLOTS = 4096;
