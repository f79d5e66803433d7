// The two records every datum is built from, and the constants that describe them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

using i16 = int16_t;
using u16 = uint16_t;
using i32 = int32_t;
using u32 = uint32_t;
using i64 = int64_t;
using u64 = uint64_t;

struct scope_rec;
struct bucket;

// A value, a binding, an instruction or a record of a function body.
// On 64 bits `first_index`/`last_index` share their 8 bytes with the
// `scope` pointer: only values use the indices, only FUNCTIONEND and
// function headers use `scope`, and only name records (VARIABLE, ADDRESS,
// LABEL) use `table`, the table current where their binding was found
// (those keep `last_index` 0).
struct space {
  i32 rank;             // >= 0 axes; < 0 record kind
  u32 flags;            // 0 marks the END record
  void *shape_pointer;  // shape block, or the name of a named record
  i16 depth;            // depth / opcode / arguments
  u16 operand;          // operand / locals / scope_tag
  u32 elements;
  union {
    struct {
      u32 first_index;
      u32 last_index;
    };
    scope_rec *scope;
    bucket *table;
  };
  void *data_pointer;
};

// Field aliases used by records that are not values.
inline u16 &opcode_of(space &s) { return reinterpret_cast<u16 &>(s.depth); }
inline u16 opcode_of(const space &s) { return static_cast<u16>(s.depth); }
inline u16 &locals_of(space &s) { return s.operand; }
inline u16 &scope_tag_of(space &s) { return s.operand; }

// One item of a data block.
struct element {
  i32 kind;
  u16 representation;
  u16 attributes;
  union {
    double q[4];  // quaternion: no name slot
    struct {
      char *name;
      union {
        unsigned char a;  // ascii
        u16 u;            // unicode
        i32 i;            // integer
        double r;         // real
        double c[2];      // complex
        space *sub;       // subarray: block holding one space
        double *o;        // octonion: block of eight doubles
        struct {
          FILE *stream;
          void *spare_pointer;
          space *open_operand;
        } f;
      };
    };
  };
};

static_assert(sizeof(space) == 40, "space is 40 bytes");
static_assert(sizeof(element) == 40, "element is 40 bytes");
static_assert(offsetof(element, q) == 8 && offsetof(element, name) == 8, "payload starts at 8");
static_assert(offsetof(space, data_pointer) == 32, "field order");

// Record kinds (negative rank).
constexpr i32 RANK_END = -10;
constexpr i32 LOCALVARIABLE = -9;
constexpr i32 LOCALADDRESS = -8;
constexpr i32 ADDRESS = -7;
constexpr i32 OPERATOR = -6;
constexpr i32 FUNCTION = -5;
constexpr i32 VARIABLE = -4;
constexpr i32 LABEL = -3;
constexpr i32 UNUSED = -2;
constexpr i32 INVALID = -1;
constexpr i32 SCALAR = 0;

// Flag word.
constexpr u32 ISVARIABLE = 0x1;
constexpr u32 ISLOCAL = 0x2;
constexpr u32 ISADDRESS = 0x4;
constexpr u32 ISFUNCTION = 0x8;
constexpr u32 ISOPERATOR = 0x10;
constexpr u32 INOUT = 0x20;
constexpr u32 COMPLEXED = 0x40;
constexpr u32 STRUCTURED = 0x80;
constexpr u32 HASASCII = 0x100;
constexpr u32 HASUNICODE = 0x200;
constexpr u32 HASINTEGER = 0x400;
constexpr u32 HASREAL = 0x800;
constexpr u32 HASCOMPLEX = 0x1000;
constexpr u32 HASQUATERNION = 0x2000;
constexpr u32 HASOCTONION = 0x4000;
constexpr u32 HASFUNCTION = 0x8000;
constexpr u32 ISSCALAR = 0x10000;
constexpr u32 ISONEELEMENT = 0x20000;
constexpr u32 ISVECTOR = 0x40000;
constexpr u32 ISARRAY = 0x80000;
constexpr u32 ISSTRUCTURE = 0x100000;
constexpr u32 ISEMPTY = 0x200000;
constexpr u32 HASFILE = 0x400000;
constexpr u32 ISPROBABLE = 0x800000;
constexpr u32 SAMERANK = 0x1000000;
constexpr u32 LEFTSCALAR = 0x2000000;
// On a VARIABLE record of a word that shadows an instruction: the meaning its
// compile found lies outside the global table, so the word is looked up
// along the chain at every use, whatever an earlier use found.
constexpr u32 CHAINWORD = 0x4000000;
constexpr u32 CONDITIONAL = 0x10000000;
constexpr u32 YES = 0x20000000;
constexpr u32 GLOBAL = 0x40000000;
constexpr u32 GLOBALCHANGE = 0x80000000;

// Flag groups tested as a whole.
constexpr u32 KINDBITS = 0x7F00;            // HASASCII .. HASOCTONION
constexpr u32 KINDBITS_FILE = 0x407F00;     // with HASFILE
constexpr u32 SINGLEITEM = 0x30000;         // ISSCALAR | ISONEELEMENT
constexpr u32 OWNSREFS = 0x404080;          // STRUCTURED | HASOCTONION | HASFILE
constexpr u32 MIXED = 0xC0;                 // COMPLEXED | STRUCTURED
// Items a scalar function must look at one by one: a file is no kind of
// COMPLEXED's count, so a vector of numbers and a file is not MIXED.
constexpr u32 BYITEM = 0x4000C0;            // MIXED | HASFILE
constexpr u32 SHAPEFLAGS = ISSCALAR | ISONEELEMENT | ISVECTOR | ISARRAY | ISEMPTY;
constexpr u32 RESULTKEEP = 0xFFBF80BF;      // what a scalar primitive keeps of the left flags

// Element kinds.
constexpr i32 KIND_NONE = 0;
constexpr i32 SUBARRAY = 1;
constexpr i32 ASCII = 2;
constexpr i32 UNICODE = 3;
constexpr i32 INTEGER = 4;
constexpr i32 REAL = 5;
constexpr i32 COMPLEX = 6;
constexpr i32 QUATERNION = 7;
constexpr i32 OCTONION = 8;
constexpr i32 KIND_CONTINUATION = 9;
constexpr i32 KIND_FILLER = 10;
constexpr i32 KIND_FILE = 11;

// Representation.
constexpr u16 REPR_TEXT = 0;
constexpr u16 REPR_BOOLEAN = 0x1;
constexpr u16 REPR_LOGICAL = 0x2;
constexpr u16 REPR_BINARY = 0x4;
constexpr u16 REPR_NUMBER = 0x8;
constexpr u16 REPR_CARTESIAN = 0x10;
constexpr u16 REPR_POLAR = 0x40;
constexpr u16 REPR_TIME = 0x200;
constexpr u16 REPR_PARAMETER = 0x1000;

// Attributes.
constexpr u16 ATTR_PROBABLE = 0x1;
constexpr u16 ATTR_DEGREES = 0x20;
constexpr u16 ATTR_R = 0x100;
constexpr u16 ATTR_NAMED = 0x4000;
constexpr u16 ATTR_HIDDEN = 0x8000;

// The HAS bit of an element kind (0 for kinds that are no items).
constexpr u32 kindbit(i32 kind) {
  switch (kind) {
    case SUBARRAY: return STRUCTURED;
    case ASCII: return HASASCII;
    case UNICODE: return HASUNICODE;
    case INTEGER: return HASINTEGER;
    case REAL: return HASREAL;
    case COMPLEX: return HASCOMPLEX;
    case QUATERNION: return HASQUATERNION;
    case OCTONION: return HASOCTONION;
    case KIND_FILE: return HASFILE;
    default: return 0;
  }
}

// More than one of the kind bits 0x100..0x4000 (HASFILE does not count).
constexpr bool mixedkinds(u32 flags) {
  u32 k = flags & KINDBITS;
  return (k & (k - 1)) != 0;
}

// COMPLEXED recomputed for a value of `elements` items.
constexpr u32 withcomplexed(u32 flags, u32 elements) {
  flags &= ~u32(COMPLEXED);
  if (elements > 1 && mixedkinds(flags)) flags |= COMPLEXED;
  return flags;
}

// Items and shape of a value.
inline element *items(const space &v) { return static_cast<element *>(v.data_pointer); }
inline element *shape(const space &v) { return static_cast<element *>(v.shape_pointer); }

// The END record closes every code block and body: flags 0.
constexpr bool isend(const space &r) { return r.flags == 0; }

// The names of record kinds, indexed by rank + 10.
extern const char Ranks[12][32];
