// MAGNITUDE, DIRECTION, RECIPROCAL, NATURALLOG and EXPONENTIAL, and DIVIDE
// and POWER by a scalar, on real, complex and quaternion vectors, serial, in
// place and refilled before each call: the per-item cost of the functions built on a
// modulus, whose scaled form must stay off the common path. Items are of
// moderate size, so only the plain formulas run. Run by hand through
// bench/monadic_moduli.sh.
#include "bench/bench_harness.h"

namespace {

using namespace bench;

using monadic_fn = void (*)(space *, space *, space *, int);

void fill(element *e, u32 n, i32 kind) {
  for (u32 i = 0; i < n; ++i) {
    double x = (i % 1000) * 0.01 + 0.5, y = (i % 777) * 0.02 - 7.0;
    e[i].kind = kind;
    e[i].representation = REPR_NUMBER;
    e[i].attributes = 0;
    if (kind == REAL) {
      e[i].name = nullptr;
      e[i].r = x;
    } else if (kind == COMPLEX) {
      e[i].name = nullptr;
      e[i].c[0] = x;
      e[i].c[1] = y;
    } else {
      e[i].q[0] = x;
      e[i].q[1] = y;
      e[i].q[2] = 0.5 * x - 1.0;
      e[i].q[3] = 3.0 - y;
    }
  }
}

u32 flag_of(i32 kind) { return kind == REAL ? HASREAL : kind == COMPLEX ? HASCOMPLEX : HASQUATERNION; }

space make(u32 n, i32 kind) {
  return make_vector_with(n, flag_of(kind), [&](element *e, u32 m) { fill(e, m, kind); });
}

// Seconds per call of fn on v, written over in place and refilled first.
double time_monadic(monadic_fn fn, u16 op, space &v, i32 kind, int reps) {
  space pc = record(op);
  double best = 1e30;
  for (int k = 0; k < reps; ++k) {
    fill(items(v), v.elements, kind);
    // The result may change the kind (MAGNITUDE gives reals): start again
    // from the operand's flags.
    v.flags = ISVECTOR | flag_of(kind);
    sp = stack;
    *++sp = v;
    double t0 = now();
    fn(sp, &pc, quads, 0);
    wait_for_coprocessors();
    double t = now() - t0;
    v = *sp;
    *sp-- = space{};
    if (t < best) best = t;
  }
  return best;
}

space scalar_real(double x) {
  space v{};
  v.flags = ISSCALAR | HASREAL;
  v.elements = 1;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = REAL;
  e->representation = REPR_NUMBER;
  e->r = x;
  v.data_pointer = e;
  return v;
}

void body(const args &a) {
  processors = 1;
  const char *kinds[] = {"real", "cmplx", "quat"};
  const i32 kind_of[] = {REAL, COMPLEX, QUATERNION};
  struct m {
    const char *name;
    monadic_fn fn;
    u16 op;
  } ms[] = {{"MAGNITUDE", magnitude, OP_MAGNITUDE},
            {"DIRECTION", direction, OP_DIRECTION},
            {"RECIPROCAL", reciprocal, OP_RECIPROCAL},
            {"NATURALLOG", naturallog, OP_NATURALLOG},
            {"EXPONENTIAL", exponential, OP_EXPONENTIAL}};
  struct d {
    const char *name;
    dyadic_fn fn;
    u16 op;
    double right;
  } ds[] = {{"DIVIDE", divide, OP_DIVIDE, 1.25}, {"POWER", power, OP_POWER, 0.75}};
  std::printf("%-12s %-5s %10s\n", "function", "kind", "ns/item");
  for (const m &f : ms)
    for (int k = 0; k < 3; ++k) {
      space v = make(a.n, kind_of[k]);
      double t = time_monadic(f.fn, f.op, v, kind_of[k], a.reps);
      std::printf("%-12s %-5s %10.3f\n", f.name, kinds[k], t / a.n * 1e9);
      dereferencepoint(&v);
    }
  for (const d &f : ds)
    // POWER takes no quaternion base.
    for (int k = 0; k < (f.op == OP_POWER ? 2 : 3); ++k) {
      space v = make(a.n, kind_of[k]);
      space r = scalar_real(f.right);
      i32 kind = kind_of[k];
      double t = time_call(f.fn, f.op, v, r, a.reps, [&] {
        fill(items(v), v.elements, kind);
        v.flags = ISVECTOR | flag_of(kind);
      });
      std::printf("%-12s %-5s %10.3f\n", f.name, kinds[k], t / a.n * 1e9);
      dereferencepoint(&v);
      dereferencepoint(&r);
    }
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv, body); }
