// The random truth draws of BOOLEAN and PROBABLY.
#pragma once

#include "core/records.h"

// 1 above 0.5, 0 below it; exactly 0.5 or NaN is drawn from `stream`
// (drawing again while the draw equals x) and marks v ISPROBABLE. The
// second argument is reserved and not read.
i32 BOOL_R(double x, double reserved, space *v, i32 *stream);

// 1 with probability p, else 0, drawn from `stream`; adds 1 per draw and
// 1 more (or 1 without a draw) to *counter. The second argument is
// reserved and not read.
i32 probable_r(double p, double reserved, u64 *counter, i32 *stream);
