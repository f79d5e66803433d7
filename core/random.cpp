// Random streams: minimal-standard multiplicative congruential generators.
#include <cmath>
#include <ctime>

#include "core/math.h"

i32 prngs_seed = PRNG_DEFAULT_SEED;

// Schrage's method: no intermediate leaves 32 bits, for every i32 state.
i32 PRNGS(i32 *stream) {
  i32 x = *stream;
  i32 hi = x / PRNG_QUOTIENT;
  i32 lo = x - PRNG_QUOTIENT * hi;
  i32 t = PRNG_MULTIPLIER * lo - PRNG_REMAINDER * hi;
  i32 next = t > 0 ? t : t + PRNG_MODULUS;
  *stream = next;
  return next;
}

// States that step to 2^31-1 for ever.
static bool stuck(i32 s) { return s == 0 || s == PRNG_MODULUS || s == -PRNG_MODULUS; }

static u32 offset_state(u32 s, int unit) {
  // Unsigned arithmetic: the sum wraps as the signed state would.
  return s + static_cast<u32>(PRNG_UNIT_OFFSET) * static_cast<u32>(unit);
}

void SEED_PRNGS(int unit, i32 *stream, int seed) {
  u32 s;
  if (seed > 0)
    s = static_cast<u32>(seed) % static_cast<u32>(PRNG_MODULUS);
  else if (seed == 0)
    s = PRNG_DEFAULT_SEED;
  else
    s = static_cast<u32>(std::time(nullptr)) % static_cast<u32>(PRNG_MODULUS);
  i32 state = static_cast<i32>(offset_state(s, unit));
  // A stuck state is seeded as seed 0 would be, the same on every unit.
  if (stuck(state)) state = static_cast<i32>(offset_state(PRNG_DEFAULT_SEED, unit));
  *stream = state;
}

int seed_of_real(double x, int worker) {
  double p = std::trunc(x * 1000000.0);
  // Out of range (NaN included): the conversion the hardware would make
  // gives 0 in the low word.
  double limit = worker ? 9223372036854775808.0 : 4294967296.0;
  if (!(std::fabs(p) < limit)) return 0;
  u32 low = static_cast<u32>(static_cast<u64>(static_cast<i64>(p)));
  return static_cast<i32>(low);
}
