// Integer powers that are exact in a double, without the library's pow.
#pragma once

#include "core/records.h"

// base^exponent into v when the exponent is 0 .. 63 and the power's
// magnitude is at most 2^53 (the double pow gives for the pair); false,
// and v untouched, for every other pair.
bool exact_integer_power(i32 base, i32 exponent, double &v);
