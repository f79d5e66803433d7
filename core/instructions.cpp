// The tables of the instruction set.
#include "core/instructions.h"

#include <bit>
#include <cstring>

const char Instructions[NINSTRUCTIONS][32] = {
#define INSTR(id, name, cat, c0, c1) name,
#include "core/instructions.def"
#undef INSTR
};

#define INSTR(id, name, cat, c0, c1) \
  static_cast<u16>((static_cast<unsigned char>(c0) << 8) | static_cast<unsigned char>(c1)),
u16 Addressnames[NINSTRUCTIONS] = {
#include "core/instructions.def"
};
const u16 Addressnames_defined[NINSTRUCTIONS] = {
#include "core/instructions.def"
};
#undef INSTR

unsigned char Instructionlengths[NINSTRUCTIONS];

void exchange_addressnames() {
  // A second exchange would read every code reversed.
  static bool exchanged = false;
  if (exchanged) return;
  exchanged = true;
  // The first character goes to the lower address; on a big-endian
  // machine the definition already lies that way.
  if constexpr (std::endian::native == std::endian::little) {
    for (u16 &v : Addressnames) v = static_cast<u16>((v >> 8) | (v << 8));
  }
}

void initinstrlens() {
  for (int k = 0; k < NINSTRUCTIONS - 1; ++k)
    Instructionlengths[k] = static_cast<unsigned char>(std::strlen(Instructions[k]) + 1);
  Instructionlengths[NINSTRUCTIONS - 1] = 0;
}
