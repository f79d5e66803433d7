// The read-compile-execute loop and the exit sequence.
#pragma once

// Runs chunks until ENDPROCESS, then the exit sequence; returns the status
// that main returns.
int readcompileexecute();

// Releases what a session holds: the stack, the scopes and their tables,
// the remembered names, #IO and #CT.
void release_session();
