// The read-compile-execute loop and the exit sequence.
#pragma once

// Runs chunks until ENDPROCESS, then the exit sequence; returns the status
// that main returns.
int readcompileexecute();

// The chunks alone: read from standard input and run until ENDPROCESS or
// the end of input.
void readcompile_chunks();

// Releases what a session holds: the stack, the scopes and their tables,
// the remembered names, #IO and #CT.
void release_session();
