// The instruction timing report: rates and shares of rows that took no
// measurable time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/globals.h"
#include "core/instructions.h"
#include "core/timing.h"

namespace {

// Runs timingreport into an unnamed temporary file and reads all of it back, so a test can search
// the report as one string. c is an int so that EOF stays distinct from a byte of 0xFF.
std::string report() {
  FILE *f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  timingreport(f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
  std::fclose(f);
  return text;
}

// Rows that took no measurable time, and a variance that rounding leaves a
// little below 0.
TEST(TimingReport, NoRateOrShareIsInfiniteOrNotANumber) {
  unsigned char saved_flops = flops;
  u64 saved_verbs = verbs;
  flops = 1;
  verbs = 3;
  cleartiming();
  InstructionTiming[OP_SWAP].n = 2;
  InstructionTiming[OP_IDENTICAL].n = 3;
  InstructionTiming[OP_IDENTICAL].f = 4;
  std::string zero = report();
  InstructionTiming[OP_SWAP].n = 0;
  // Five runs totalling 0.5 have a mean of 0.1, and squares totalling 0.05 have a mean of 0.01,
  // which is 0.1 squared, so the variance is 0 but for rounding. A tiny negative left there would
  // give nan as its square root.
  InstructionTiming[OP_IDENTICAL].n = 5;
  InstructionTiming[OP_IDENTICAL].t = 0.5;
  InstructionTiming[OP_IDENTICAL].t2 = 0.05;
  std::string rounded = report();
  cleartiming();
  flops = saved_flops;
  verbs = saved_verbs;

  for (const std::string &text : {zero, rounded}) {
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  }
  EXPECT_NE(zero.find("SWAP:\t\t  0.000    op/S\t\t\t   0.000   nS,\t   0.000 %t"), std::string::npos)
      << zero;
  EXPECT_NE(zero.find("  0.000    flop/S,   4.000    fpops"), std::string::npos) << zero;
  EXPECT_NE(zero.find("verbs per second:     0.000    S/v"), std::string::npos) << zero;
  EXPECT_NE(rounded.find("   0.000   nS sdev"), std::string::npos) << rounded;
}

}  // namespace
