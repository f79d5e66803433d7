// What the members that only relabel items share (POLAR, CARTESIAN, RAD,
// DEG, BINARY, NUMBER): the item kept whole under a new form.
#pragma once

#include "monadic/monadic_rules.h"

// The item's kind, values and name word under a new representation and
// attribute word; an octonion gets the block the frame's rule gives it.
template <i32 K>
inline void relabel(const element &s, element &d, u16 rep, u16 att, monadic_ctx &c) {
  if constexpr (K == OCTONION) {
    double v[8];
    load_components<K>(s, v);
    char *name = s.name;
    put<K>(d, v, rep, att, c);
    d.name = name;
  } else {
    keep(s, d, c);
    d.representation = rep;
    d.attributes = att;
  }
}
