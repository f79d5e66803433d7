// OR: the greater of two truth values, item by item, with the bitwise and
// the integer-with-real rules that the items' attribute and representation
// words select.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// Attribute bits shared by both items that make a pair of characters or of
// integers combine bit by bit.
constexpr u16 BITWISE_ATTRS = ATTR_PROBABLE | 0x4;

struct or_rules {
  static constexpr bool single_first = true;
  static constexpr bool restarts_flops = true;
  static constexpr bool takes(i32 pk, i32 qk) { return logic_pair(pk, qk); }

  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    u16 w = u16(p.attributes & q.attributes);
    if constexpr (PK == ASCII && QK == ASCII) {
      if (w & BITWISE_ATTRS) {
        unsigned char a = static_cast<unsigned char>(p.a | q.a);
        d.kind = ASCII;
        d.a = a;
        d.representation = w;
        d.attributes = 0;
        t.kinds |= HASASCII;
      } else {
        put_boolean(d, truth_of_char(p.a) | truth_of_char(q.a));
        t.kinds |= HASINTEGER;
      }
    } else if constexpr (PK == INTEGER && QK == INTEGER) {
      if (w & BITWISE_ATTRS) {
        i32 v = p.i | q.i;
        put_boolean(d, v);
        d.representation = w;
      } else {
        put_boolean(d, truth_of_integer(p.i) | truth_of_integer(q.i));
      }
      t.kinds |= HASINTEGER;
    } else if constexpr (PK == INTEGER && QK == REAL) {
      if (q.representation & REPR_LOGICAL) {
        // A logical partner meets the integer's own value, unclamped.
        double v = truth_max(double(p.i), q.r);
        d.kind = REAL;
        d.r = v;
        d.representation = REPR_LOGICAL;
        d.attributes = 0;
        t.kinds |= HASREAL;
        t.flops += 1;
      } else if (w & ATTR_PROBABLE) {
        // Crisp: either value not zero (a NaN is not zero).
        put_boolean(d, p.i != 0 || q.r != 0.0);
        t.kinds |= HASINTEGER;
      } else {
        graded_pair<PK, QK>(p, q, d, REPR_LOGICAL, truth_max);
        t.kinds |= HASREAL;
        t.flops += 1;
      }
    } else {
      constexpr i32 K = wider_kind(wider_kind(PK, QK), REAL);
      graded_pair<PK, QK>(p, q, d, and_or_repr<PK, QK>, truth_max);
      t.kinds |= kindbit(K);
      t.flops += shared_width<PK, QK>;
    }
  }
};

}  // namespace

constinit const dyadic_desc or_desc = make_dyadic<or_rules>(
    OP_OR, or_, 0, HASASCII | HASUNICODE | HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION,
    false, logic_refusal);

void or_(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(or_desc, spp, pc, quads, work_mode);
}
