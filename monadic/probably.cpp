// PROBABLY's draw: a crisp truth value with a given probability.
#include "core/math.h"
#include "monadic/draws.h"

i32 probable_r(double p, double, u64 *counter, i32 *stream) {
  if (p > 1.0 || p < 0.0 || p == 0.0 || p == 1.0) {
    *counter += 1;
    return p > 1.0 || p == 1.0 ? 1 : 0;
  }
  double r;
  do {
    r = prngs_real(PRNGS(stream));
    *counter += 1;
  } while (r == p);
  *counter += 1;
  return p > r ? 1 : 0;
}
