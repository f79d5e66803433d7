// Weak stand-ins for what the front end calls in modules not yet written.
#include "front/loop.h"

#define WEAK __attribute__((weak))

WEAK int readcompileexecute() { return 0; }
