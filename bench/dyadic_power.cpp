// POWER of two large real vectors, serial and split over every core, next
// to a plain loop calling std::pow over the same 40-byte items. Run by hand
// through bench/dyadic_power.sh. The bases lie in [1, 2) and the exponents
// are 1.0000001, so that repeated powers written in place stay finite and
// take pow's general path.
#include "bench/bench_harness.h"

namespace {

using namespace bench;

void body(const args &a) {
  const table t{"function", 10, false, false};
  t.header();
  space left = make_numbers(a.n, true, [](u32 i) { return 1 + (i % 1000) * 0.001; });
  space right = make_numbers(a.n, true, [](u32) { return 1.0000001; });
  double plain = time_plain_in_place(
      left, right, true, a.reps, [](double x, double y) { return std::pow(x, y); },
      [](i32 x, i32) { return x; });
  serial_split s =
      serial_and_split(a.units, [&] { return time_call(power, OP_POWER, left, right, a.reps); });
  t.row("POWER", "", {plain, NAN, s.serial, s.split});
  dereferencepoint(&left);
  dereferencepoint(&right);
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv, body); }
