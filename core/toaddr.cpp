// Key texts: a compact string for any space, used as a symbol-table name.
// Numbers go in nibble text ('@' plus each 4-bit group, least significant
// first), written with shifts rather than formatted printing.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/instructions.h"
#include "core/math.h"
#include "core/refderef.h"
#include "core/support.h"

namespace {

// Builds a key by walking a space recursively: key chooses the form by rank, itemkey writes one
// array element, operatorkey and functionkey write program records, and nested arrays and function
// bodies return to key one depth further down. Everything is appended through put and puts_ to one
// shared keybuf, whose block may move whenever it grows, so no pointer into it may be kept across
// an append. TOAddr allocates the buffer and trims it; TOAddr1 continues at a given position and
// adds the terminator.
constexpr u64 PERITEM = 136;
// The first reservation of TOAddr; a larger key grows the buffer as it goes.
constexpr u64 FIRSTRESERVE = 1 << 20;
// Deeper nesting is keyed as an unknown item rather than risking the stack.
constexpr int MAXDEPTH = 3000;

// Points at the caller's own buffer pointer, so a block moved by grow is seen by the caller too.
// pos is the next byte to write and does not count a terminator.
struct keybuf {
  char **buf;
  u64 cap;
  u64 pos;
};

// By at least half of what it holds: a long key grown by a few thousand
// characters at a time cost the square of its length to copy.
void grow(keybuf &k, u64 more) {
  // With cap 1000, asking for 100 more gives 1500, and asking for 800 more gives 1800.
  k.cap += more > k.cap / 2 ? more : k.cap / 2;
  *k.buf = static_cast<char *>(Reallocate(*k.buf, k.cap));
}

// Room for n more characters and the terminator.
inline void room(keybuf &k, u64 n) {
  if (k.pos + n + 1 > k.cap) grow(k, k.pos + n + 1 - k.cap + 1024);
}

void put(keybuf &k, char c) {
  room(k, 1);
  (*k.buf)[k.pos++] = c;
}

void puts_(keybuf &k, const char *s, u64 n) {
  room(k, n);
  std::memcpy(*k.buf + k.pos, s, n);
  k.pos += n;
}

void puts_(keybuf &k, const char *s) { puts_(k, s, std::strlen(s)); }

// Nibble text of n at out, no terminator; returns its length (at most 9).
int nibbles(char *out, i32 n) {
  int len = 0;
  u32 m = static_cast<u32>(n);
  // Negating as unsigned keeps the smallest i32 defined: it becomes 2147483648, eight digits after
  // the '-', the longest result.
  if (n < 0) {
    out[len++] = '-';
    m = 0u - m;
  }
  // The body runs at least once, so 0 gives "@". 300 is 1, 2, 12 in base 16 and comes out reversed
  // as "LBA".
  do {
    out[len++] = static_cast<char>('@' + (m & 15));
    m >>= 4;
  } while (m);
  return len;
}

void nibble(keybuf &k, i32 n) {
  char t[12];
  puts_(k, t, nibbles(t, n));
}

// Real form of a non-zero finite v, no terminator.
int realform(char *out, double v) {
  if (v == 0 || !std::isfinite(v)) return nibbles(out, 0);
  double a = std::fabs(v);
  // The inner truncation makes this a rough exponent, not the exact floor of log2: 10 gives log
  // 2.30, cut to 2, then 2.89, cut to 2. The scaled value is then 2.5, written "B:BH". Changing
  // the rounding changes the text of existing keys.
  int e = static_cast<int>(std::trunc(std::trunc(std::log(a)) / 0.6931471805599453));
  int len = nibbles(out, e);
  out[len++] = ':';
  if (v < 0) out[len++] = '-';
  double m = std::ldexp(a, -e);
  // Each round takes one base-16 digit off the front. Sixteen are enough for a double's 53
  // significant bits, and the loop stops early once nothing is left.
  for (int digits = 0; digits < 16; ++digits) {
    int d = static_cast<int>(std::trunc(m));
    if (d > 15) d = 15;
    out[len++] = static_cast<char>('@' + d);
    m -= d;
    if (m == 0) break;
    m *= 16;
  }
  return len;
}

// The bound keeps the cast to i32 in range and rejects infinity, which equals its own floor.
// Negative zero passes and gets the same text as 0.
inline bool keyintegral(double v) { return std::floor(v) == v && std::fabs(v) < 2147483647.0; }

// Component form, no terminator.
int componentform(char *out, double v) {
  if (std::isnan(v)) {
    out[0] = 'X';
    return 1;
  }
  // Positive infinity adds no characters and negative infinity only the sign, unlike a REAL item,
  // which itemkey spells Z or -Z.
  if (std::isinf(v)) {
    if (v > 0) return 0;
    out[0] = '-';
    return 1;
  }
  if (keyintegral(v)) return nibbles(out, static_cast<i32>(v));
  return realform(out, v);
}

// Operator code of an opcode in reading order (what the start-up exchange
// leaves in Addressnames); beyond the table two NULs like its last rows.
void opcode(keybuf &k, u32 op) {
  char c[2] = {0, 0};
  if (op < NINSTRUCTIONS) {
    c[0] = static_cast<char>(Addressnames_defined[op] >> 8);
    c[1] = static_cast<char>(Addressnames_defined[op] & 0xFF);
  }
  puts_(k, c, 2);
}

// Stops at n bytes or at an earlier NUL; a null pointer adds nothing.
void text(keybuf &k, const void *p, u32 n) {
  if (p) puts_(k, static_cast<const char *>(p), strnlen(static_cast<const char *>(p), n));
}

void key(keybuf &k, const space &v, int depth);

void hyper(keybuf &k, const element &e, const double *c, int n) {
  put(k, '\\');
  if (e.representation == REPR_NUMBER) put(k, '#');
  double p[8];
  const char *letters = "ijklmno";
  if (e.representation == REPR_POLAR) {
    if (n == 2)
      polarcomplex(p, c);
    else if (n == 4)
      polarquat(p, c);
    else
      polarocto(p, c);
    // Polar values use other separator letters, so their components cannot be read as rectangular
    // ones.
    c = p;
    letters = "pqrstuv";
  }
  // Trailing zero components are dropped, but the first is kept. 3, 0, 2, 0 is written after the
  // backslash as "Ci@jB".
  int last = n;
  while (last > 1 && c[last - 1] == 0) --last;
  char t[40];
  for (int j = 0; j < last; ++j) {
    if (j) put(k, letters[j - 1]);
    puts_(k, t, componentform(t, c[j]));
  }
}

void itemkey(keybuf &k, const element &e, int depth) {
  char t[40];
  switch (e.kind) {
    case SUBARRAY:
      put(k, '(');
      if (e.sub) {
        u64 need = static_cast<u64>(e.sub->elements) * PERITEM;
        // Reserves for the whole nested array at once to save repeated copying. It is only an
        // estimate, since each append still checks its room.
        if (k.pos + need + 1 > k.cap) grow(k, need);
        key(k, *e.sub, depth + 1);
      }
      put(k, ')');
      if (2 * k.pos > k.cap) grow(k, 1024);
      return;
    case ASCII:
      t[0] = '\'';
      t[1] = static_cast<char>(e.a);
      t[2] = '\'';
      puts_(k, t, 3);
      return;
    case UNICODE:
      puts_(k, t, std::snprintf(t, sizeof t, "'%X'", e.u));
      return;
    case INTEGER:
      put(k, '\\');
      nibble(k, e.i);
      return;
    case REAL:
      put(k, '\\');
      if (std::isnan(e.r))
        put(k, 'X');
      else if (std::isinf(e.r))
        puts_(k, e.r > 0 ? "Z" : "-Z");
      else
        puts_(k, t, keyintegral(e.r) ? nibbles(t, static_cast<i32>(e.r)) : realform(t, e.r));
      return;
    case COMPLEX:
      hyper(k, e, e.c, 2);
      return;
    case QUATERNION:
      hyper(k, e, e.q, 4);
      return;
    case OCTONION:
      if (e.o) {
        hyper(k, e, e.o, 8);
        return;
      }
      [[fallthrough]];
    default:
      puts_(k, "??? ");
      return;
  }
}

void operatorkey(keybuf &k, const space &v) {
  // Pads so that the operator text starts at an even offset in the buffer, which counts whatever
  // stood before pos.
  if (k.pos & 1) put(k, ' ');
  u16 op = opcode_of(v);
  switch (op) {
    case OP_OUTERPRODUCT:
    case OP_SCAN:
    case OP_SCANAXIS:
    case OP_SCANLASTAXIS:
    case OP_REDUCE:
      switch (v.operand) {
        case OP_MULTIPLY: puts_(k, "Rp"); return;
        case OP_ADD: puts_(k, "Us"); return;
        case OP_AND: puts_(k, "La"); return;
        case OP_OR: puts_(k, "Na"); return;
        default: opcode(k, v.operand); opcode(k, op); return;
      }
    case OP_REDUCEAXIS:
    case OP_REDUCELASTAXIS:
    case OP_REDUCENWISE:
    case OP_REDUCENWISEAXIS:
    case OP_REDUCENWISELASTAXIS:
      opcode(k, v.operand);
      opcode(k, op);
      return;
    case OP_MASK:
      if (v.operand) opcode(k, v.operand);
      opcode(k, op);
      return;
    case OP_CHECK:
      opcode(k, op);
      text(k, v.data_pointer, v.elements);
      return;
    case OP_NOOP:
      text(k, v.data_pointer, v.elements);
      return;
    case OP_IF_YES:
    case OP_IF_NO:
      if (v.operand != MARK_WRAPPED_FUNCTION) {
        // In these records elements holds an opcode, not a count, and its code comes before the
        // operand's.
        if (v.elements) opcode(k, v.elements);
        opcode(k, v.operand);
      }
      opcode(k, op);
      return;
    default:
      opcode(k, op);
      return;
  }
}

void functionkey(keybuf &k, const space &v, int depth) {
  if (v.operand) {
    puts_(k, "vA");
    nibble(k, v.operand);
  }
  static constexpr const char *heads[] = {"nI", "mO", "dY", "tR"};
  // Here depth selects the head: 0 to 3 index the table, a negative one gives "fU", and 5 gives
  // "aREfU".
  if (v.depth < 0)
    puts_(k, "fU");
  else if (v.depth <= 3)
    puts_(k, heads[v.depth]);
  else {
    puts_(k, "aR");
    nibble(k, v.depth);
    puts_(k, "fU");
  }
  if (const space *body = static_cast<const space *>(v.data_pointer))
    for (const space *r = body + 1; !isend(*r); ++r) {
      key(k, *r, depth + 1);
      if (2 * k.pos > k.cap) grow(k, 1024);
    }
  put(k, ';');
  if (v.flags & ISOPERATOR) puts_(k, "oP");
}

void namekey(keybuf &k, const space &v, const char *lead) {
  puts_(k, lead);
  if (v.shape_pointer) puts_(k, static_cast<const char *>(v.shape_pointer));
  put(k, ' ');
}

void key(keybuf &k, const space &v, int depth) {
  if (depth > MAXDEPTH) {
    puts_(k, "??? ");
    return;
  }
  if (v.flags & ISEMPTY) {
    put(k, '.');
    return;
  }
  switch (v.rank) {
    case LOCALVARIABLE:
    case LOCALADDRESS:
      puts_(k, v.rank == LOCALVARIABLE ? "&" : "@&");
      // The index is written plus one, so index 0, or no data, gives "A".
      nibble(k, (v.data_pointer ? items(v)[0].i : 0) + 1);
      return;
    case ADDRESS:
    case LABEL:
      namekey(k, v, "@");
      return;
    case VARIABLE: {
      u16 tag = v.operand;
      namekey(k, v, tag == TAG_SAIL ? "$" : tag == TAG_SLIL ? "." : tag == TAG_SAIG ? "_" : "");
      return;
    }
    case UNUSED:
      put(k, 'X');
      return;
    case INVALID:
      put(k, 'Y');
      return;
    case OPERATOR:
      operatorkey(k, v);
      return;
    case FUNCTION:
      functionkey(k, v, depth);
      return;
    default:
      break;
  }
  if (!v.data_pointer) {
    puts_(k, "$.");
    return;
  }
  const element *cells = items(v);
  // A rank 0 value counts as one item whatever elements says.
  u32 n = v.rank == 0 ? 1 : v.elements;
  bool scalar = v.flags & ISSCALAR;
  if ((v.flags & (COMPLEXED | STRUCTURED | HASASCII)) == HASASCII) {
    // Quotes mark character text only when nested; at depth 0 the characters stand bare.
    if (depth) put(k, '\'');
    for (u32 i = 0; i < n; ++i) {
      if (cells[i].kind == ASCII)
        put(k, static_cast<char>(cells[i].a));
      else
        itemkey(k, cells[i], depth);
    }
    if (depth) put(k, '\'');
  } else if (scalar) {
    put(k, '`');
    itemkey(k, cells[0], depth);
    puts_(k, ")`");
  } else {
    if (v.depth) put(k, '(');
    for (u32 i = 0; i < n; ++i) itemkey(k, cells[i], depth);
    if (v.depth) put(k, ')');
  }
  // Without the shape, a 2 by 3 and a 3 by 2 array of equal items would share a key; they end in
  // "[$B$C]" and "[$C$B]".
  if (!scalar && v.rank > 1 && v.shape_pointer) {
    put(k, '[');
    for (i32 a = 0; a < v.rank; ++a) {
      put(k, '$');
      nibble(k, shape(v)[a].i);
    }
    put(k, ']');
  }
  if (v.flags & CONDITIONAL) puts_(k, v.flags & YES ? "?y" : "?n");
}

}  // namespace

int itox(char *out, int n) {
  int len = nibbles(out, n);
  out[len] = 0;
  return len;
}

int rtox(char *out, double v) {
  int len = realform(out, v);
  out[len] = 0;
  return len;
}

int realtox(char *out, double v) {
  int len = componentform(out, v);
  out[len] = 0;
  return len;
}

int TOAddr1(space v, int depth, char **buffer, int capacity, int pos) {
  keybuf k{buffer, capacity > 0 ? static_cast<u64>(capacity) : 0, pos > 0 ? static_cast<u64>(pos) : 0};
  if (!*buffer || k.cap == 0) {
    k.cap = k.pos + 1025;
    *buffer = static_cast<char *>(*buffer ? Reallocate(*buffer, k.cap) : newblock(k.cap));
  }
  key(k, v, depth);
  // Needed when key appended nothing, as for empty text at depth 0, and pos already fills the
  // buffer.
  room(k, 0);
  (*buffer)[k.pos] = 0;
  // This is the end position, including the starting pos, not the number of characters added.
  return static_cast<int>(k.pos);
}

char *TOAddr(space v, int depth) {
  // Three items reserve 409 bytes; 10000 would need 1360001 and are cut to FIRSTRESERVE.
  u64 want = static_cast<u64>(v.elements) * PERITEM + 1;
  if (want > FIRSTRESERVE) want = FIRSTRESERVE;
  char *buf = static_cast<char *>(newblock(want));
  int len = TOAddr1(v, depth, &buf, static_cast<int>(want), 0);
  return static_cast<char *>(Reallocate(buf, static_cast<u64>(len) + 1));
}
