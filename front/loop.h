// The read-compile-execute loop and the exit sequence.
#pragma once

// Runs chunks until ENDPROCESS, then the exit sequence; returns the status
// that main returns.
int readcompileexecute();
