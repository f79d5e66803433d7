// Debug printers; they write to standard output.
#include "core/debugprint.h"

#include <cstdio>

#include "core/globals.h"
#include "core/refderef.h"
#include "core/support.h"

namespace {

// Each name begins with its own blank, so the loop can print entries back to back with no
// separator logic.
struct flagname {
  u32 bit;
  const char *name;
};

// The order of the listing, not of the bits.
constexpr flagname flagnames[] = {
    {ISVARIABLE, " ISVARIABLE"},     {ISLOCAL, " ISLOCAL"},
    {ISADDRESS, " ISADDRESS"},       {ISFUNCTION, " ISFUNCTION"},
    {INOUT, " INOUT"},               {COMPLEXED, " COMPLEXED"},
    {GLOBAL, " GLOBAL"},             {GLOBALCHANGE, " GLOBALCHANGE"},
    {STRUCTURED, " STRUCTURED"},     {HASASCII, " HASASCII"},
    {HASUNICODE, " HASUNICODE"},     {HASINTEGER, " HASINTEGER"},
    {HASREAL, " HASREAL"},           {HASCOMPLEX, " HASCOMPLEX"},
    {HASQUATERNION, " HASQUATERNION"}, {HASOCTONION, " HASOCTONION"},
    {HASFUNCTION, " HASFUNCTION"},   {ISSCALAR, " ISSCALAR"},
    {ISONEELEMENT, " ISONEELEMENT"}, {ISVECTOR, " ISVECTOR"},
    {ISARRAY, " ISARRAY"},           {ISSTRUCTURE, " ISSTRUCTURE"},
    {ISEMPTY, " ISEMPTY"},           {HASFILE, " HASFILE"},
    {ISPROBABLE, " ISPROBABLE"},     {SAMERANK, " SAMERANK"},
    {LEFTSCALAR, " LEFTSCALAR"},     {CONDITIONAL, " CONDITIONAL"},
    {ISOPERATOR, " ISOPERATOR"},
};

}  // namespace

// A zero word prints END and then matches no table entry. Otherwise names come out in table order:
// ISSCALAR | HASINTEGER gives " HASINTEGER ISSCALAR". Bits without an entry are silently left out.
void detail_type(const char *title, u32 flags) {
  std::printf(" %s", title);
  if (flags == 0) std::fputs(" END", stdout);
  for (const flagname &f : flagnames) {
    if (!(flags & f.bit)) continue;
    std::fputs(f.name, stdout);
    // YES has no entry of its own and is shown only beside CONDITIONAL, whose outcome it holds.
    if (f.bit == CONDITIONAL) std::fputs(flags & YES ? " YES" : " NO", stdout);
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void type(u32 flags) { detail_type("", flags); }

// The marker keeps a null pointer apart from a block whose count is 0.
i32 refr(const void *payload) { return payload ? refcount(payload) : -777; }

// The header on this build is 16 bytes: the size, the count and a spare word.
constexpr size_t BLOCKHEADER = 16;

// Steps back over the header: a payload at 0x1010 gives 0x1000.
void *refer(void *payload) { return payload ? static_cast<char *>(payload) - BLOCKHEADER : nullptr; }

// v itself must not be null, but its data and shape pointers may be.
void at(space *v) {
  detail_type("", v->flags);
  // The table is offset by 10, so rank 0 reads entry 10 and rank 1 entry 11; higher ranks print as
  // numbers.
  if (v->rank >= RANK_END && v->rank <= 1)
    std::fputs(Ranks[v->rank + 10], stdout);
  else
    std::printf("rank %d", v->rank);
  // A function record keeps its argument count in depth and its number of locals in operand.
  if (v->rank == FUNCTION)
    std::printf(" arguments %d, locals %d,", v->depth, v->operand);
  else
    std::printf(" depth %d,", v->depth);
  std::printf(" elements %d ", static_cast<int>(v->elements));
  // In these records shape_pointer leads to name text, so it must not be read as axis lengths.
  if (v->flags & (ISVARIABLE | ISADDRESS | ISFUNCTION | ISOPERATOR)) {
    if (v->shape_pointer) std::printf("%s\n", static_cast<const char *>(v->shape_pointer));
  } else {
    std::fputs(" shape: [ ", stdout);
    if (v->shape_pointer && v->rank > 0)
      for (i32 k = 0; k < v->rank; ++k) std::printf("%ld ", static_cast<long>(shape(*v)[k].i));
    std::fputs("]\n", stdout);
  }
  std::printf("refr(data_pointer) %ld, refr(shape_pointer) %ld", static_cast<long>(refr(v->data_pointer)),
              static_cast<long>(refr(v->shape_pointer)));
  if (v->flags == 0) {
    if (v->shape_pointer)
      std::printf(", refr(shape_pointer) %ld\n", static_cast<long>(refr(v->shape_pointer)));
    else
      std::fputs(", refr(shape_pointer) NONE\n", stdout);
  }
  // PrintOut is 1 only around this print and ends at 0 whatever it held before. Level 0 with
  // readable 1 selects the re-readable form, without the inspection labels.
  PrintOut = 1;
  // The END record (flags 0, rank 0) has no element to print.
  if (v->flags == 0 && v->rank == 0)
    std::fputs("\n END", stdout);
  else
    disass(stdout, "\n", v, 0, 1);
  PrintOut = 0;
  std::fputs("\n\n", stdout);
  std::fflush(stdout);
}
