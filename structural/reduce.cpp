// REDUCE: folds the first axis (the fastest-varying one).
#include "core/primitives.h"
#include "structural/reduction.h"

void reduce(space **spp, space *pc, space *quads) { reduction(spp, pc, quads, false); }
