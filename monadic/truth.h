// What BOOLEAN and LOGICAL share: the truth of a character.
#pragma once

#include "monadic/monadic_rules.h"

// A BINARY character is true when not 0, any other one above blank.
inline void character_truth(const element &s, element &d, monadic_ctx &c) {
  i32 t = s.representation == REPR_BINARY ? s.a != 0 : s.a > 0x20;
  put_int(d, t, REPR_BOOLEAN, 0, c);
}
