// The pieces INTERVAL's runs and grids share.
#pragma once

#include "core/coprocessor.h"
#include "core/records.h"

// An item of a numeric operand: an integer, or a real still to be tested.
struct number_in {
  bool is_integer;
  double value;
};

// The tolerant integer test against #CT (magnitudes above 2^31-1 and NaN fail).
bool tolerant_integer(double x, double ct, i64 *out);
// The numeric runs of one, two or three items.
void interval_numeric(space **spp, space *pc, const number_in *in, int count, i64 io, double ct);
// The grids of complex, quaternion and octonion operands.
void interval_grid(space **spp, space *pc, i64 io, double ct);
// Releases the operand and writes the result record of rank axes and n items
// (a new zeroed items block when n > 0).
void interval_result(space *top, i32 rank, const u32 *lengths, u64 n, u32 flags);
// Fills items 0 .. n-1 from the parameter block, split over the units when
// the job is large enough; `local` carries kind and representation.
void interval_fill_all(space *top, space *pc, coprocessor_job &local, const void *params,
                       size_t params_bytes);
// Statistics at the end of a call.
void interval_done(space *top, u64 ops);
