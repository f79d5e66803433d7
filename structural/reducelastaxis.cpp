// REDUCELASTAXIS: folds the last axis.
#include "core/primitives.h"
#include "structural/reduction.h"

void reducelastaxis(space **spp, space *pc, space *quads) { reduction(spp, pc, quads, true); }
