// The element-wise dyadic functions by family at 10,000 to 10,000,000
// items: a plain C++ loop over the same 40-byte items, NumPy's figures when
// bench/elementwise.sh could make them, and each function serial and split,
// written in place and into a fresh result. Nanoseconds per item, the median
// of the calls. Run through bench/elementwise.sh.
//   elementwise UNITS [NUMPY-FIGURES-FILE] [LARGEST-ITEMS] [FAMILY]
#include <algorithm>
#include <map>
#include <string>
#include <thread>

#include "bench/bench_harness.h"

namespace {

using namespace bench;

enum operands { NUMBERS, BOOLEANS };

struct entry {
  function f;
  operands kind;
};

struct family {
  const char *name;
  std::vector<entry> members;
};

const std::vector<family> families = {
    {"add", {{{"ADD", add, OP_ADD}, NUMBERS}, {{"SUBTRACT", subtract, OP_SUBTRACT}, NUMBERS}}},
    {"muldiv",
     {{{"MULTIPLY", multiply, OP_MULTIPLY}, NUMBERS},
      {{"DIVIDE", divide, OP_DIVIDE}, NUMBERS},
      {{"RESIDUE", residue, OP_RESIDUE}, NUMBERS}}},
    {"minmax",
     {{{"MAXIMUM", maximum, OP_MAXIMUM}, NUMBERS}, {{"MINIMUM", minimum, OP_MINIMUM}, NUMBERS}}},
    {"power", {{{"POWER", power, OP_POWER}, NUMBERS}}},
    {"compare",
     {{{"LESS", less, OP_LESS}, NUMBERS},
      {{"GREATER", greater, OP_GREATER}, NUMBERS},
      {{"IDENTICAL", identical, OP_IDENTICAL}, NUMBERS}}},
    {"logic",
     {{{"AND", and_, OP_AND}, BOOLEANS},
      {{"OR", or_, OP_OR}, BOOLEANS},
      {{"EQUIVALENT", equivalent, OP_EQUIVALENT}, BOOLEANS}}},
};

// Integers 1 .. 1000 on the left, 1 .. 7 on the right (small enough that
// POWER stays in range); booleans in runs of 3 and 5.
space make_operand(u32 n, operands kind, bool left) {
  if (kind == NUMBERS)
    return make_numbers(n, false, [=](u32 i) { return left ? 1 + i % 1000 : 1 + i % 7; });
  space v = make_numbers(n, false, [=](u32 i) { return (i / (left ? 3 : 5)) & 1; });
  for (u32 i = 0; i < n; ++i) items(v)[i].representation = REPR_BOOLEAN;
  return v;
}

int calls_for(u32 n) {
  u64 c = 20000000ull / n;
  return int(std::clamp<u64>(c, 5, 2000));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One unit's slice of the left items set back from the source.
void restore_slice(const coprocessor_job &j, u32 unit, i32 *) {
  i64 lo = LOWER(j.elements, j.units, unit), hi = UPPER(j.elements, j.units, unit);
  if (hi >= lo) std::memcpy(j.result_data + lo, j.first_data + lo, u64(hi - lo + 1) * sizeof(element));
  from_coprocessor[unit].result_flags = 0;
}

// The left items set back from `source`. When the call is split, each unit
// sets back the slice it then computes, as it would find the items a split
// call before it had written: the timing then shows the call, not the
// transfer of the main thread's freshly written items to the other cores.
void restore(space &left, const space &source, space &pc) {
  left.flags = source.flags;
  if (!split_work(source.elements, 0)) {
    std::memcpy(left.data_pointer, source.data_pointer, u64(source.elements) * sizeof(element));
    return;
  }
  coprocessor_job *j = begin_job();
  j->elements = source.elements;
  j->first_data = items(source);
  j->result_data = items(left);
  j->request = 1;
  j->request_handler = restore_slice;
  post_job(&pc, opcode_of(pc));
  restore_slice(*j, 0, nullptr);
  wait_for_coprocessors();
}

// Seconds per call, in place: the left operand is the destination and is
// set back to `source` before each call, outside the timing.
double in_place(const function &f, const space &source, const space &right, int calls) {
  space pc = record(f.op);
  space left = source;
  left.data_pointer = newblock_n(source.elements, sizeof(element));
  addref(left.shape_pointer);
  std::vector<double> t;
  for (int k = 0; k < calls; ++k) {
    restore(left, source, pc);
    t.push_back(timed_call(f.fn, pc, left, right));
  }
  dereferencepoint(&left);
  return median(t);
}

// Seconds per call into a fresh result: both operands stay held.
double fresh(const function &f, const space &left, const space &right, int calls) {
  space pc = record(f.op);
  std::vector<double> t;
  for (int k = 0; k < calls; ++k) {
    space l = left;
    addref(l.data_pointer);
    addref(l.shape_pointer);
    t.push_back(timed_call(f.fn, pc, l, right));
    dereferencepoint(&l);
  }
  return median(t);
}

// The plain loop: integer sum of two 40-byte items' payloads into the
// left item, as ADD does for integers in place.
double plain(const space &source, const space &right, int calls) {
  u32 n = source.elements;
  std::vector<element> a(items(source), items(source) + n);
  const element *b = items(right);
  std::vector<double> t;
  for (int k = 0; k < calls; ++k) {
    double t0 = now();
    element *d = a.data();
    for (u32 i = 0; i < n; ++i) {
      d[i].kind = INTEGER;
      d[i].i = d[i].i + b[i].i;
    }
    t.push_back(now() - t0);
    asm volatile("" ::"r"(d) : "memory");
  }
  return median(t);
}

// The plain loop into a separate block, each 40-byte item written whole
// (kind, representation, payload, the rest zero): the floor of a fresh
// result on these items, the block being reused from call to call as the
// interpreter reuses its kept block.
double plain_fresh(const space &source, const space &right, int calls) {
  u32 n = source.elements;
  const element *a = items(source), *b = items(right);
  std::vector<element> out(n);
  std::vector<double> t;
  for (int k = 0; k < calls; ++k) {
    double t0 = now();
    element *d = out.data();
    for (u32 i = 0; i < n; ++i) {
      std::memset(&d[i], 0, sizeof(element));
      d[i].kind = INTEGER;
      d[i].representation = REPR_NUMBER;
      d[i].i = a[i].i + b[i].i;
    }
    t.push_back(now() - t0);
    asm volatile("" ::"r"(d) : "memory");
  }
  return median(t);
}

// The same on `units` threads, each writing its share into the one block:
// the memory system's ceiling for a split fresh result. Thread start is in
// the time, so it is taken only from 1,000,000 items on.
double plain_fresh_split(const space &source, const space &right, u32 units, int calls) {
  u32 n = source.elements;
  const element *a = items(source), *b = items(right);
  std::vector<element> out(n);
  element *d = out.data();
  return best_of(calls, [&] {
    std::vector<std::thread> pool;
    for (u32 u = 0; u < units; ++u)
      pool.emplace_back([&, u] {
        u32 lo = u32(u64(n) * u / units), hi = u32(u64(n) * (u + 1) / units);
        for (u32 i = lo; i < hi; ++i) {
          std::memset(&d[i], 0, sizeof(element));
          d[i].kind = INTEGER;
          d[i].representation = REPR_NUMBER;
          d[i].i = a[i].i + b[i].i;
        }
      });
    for (auto &t : pool) t.join();
  });
}

// NumPy's figures: lines "FUNCTION ITEMS IN-PLACE-NS FRESH-NS".
std::map<std::string, std::pair<double, double>> read_numpy(const char *path) {
  std::map<std::string, std::pair<double, double>> m;
  if (!path) return m;
  FILE *f = std::fopen(path, "r");
  if (!f) return m;
  char name[64];
  unsigned n;
  double a, b;
  while (std::fscanf(f, "%63s %u %lf %lf", name, &n, &a, &b) == 4)
    m[std::string(name) + " " + std::to_string(n)] = {a, b};
  std::fclose(f);
  return m;
}

u32 split_units = 4;
const char *numpy_file = nullptr;
u32 largest = 10000000;
const char *only_family = nullptr;

void body(const args &a) {
  u32 units = std::min(split_units, a.units);
  auto numpy = read_numpy(numpy_file);
  const u32 sizes[] = {10000, 100000, 1000000, 10000000};
  std::printf("ns per item, median of the calls; split over %u units; NumPy int32, one thread\n",
              units);
  for (const family &fam : families) {
    if (only_family && std::strcmp(only_family, fam.name) != 0) continue;
    std::printf("\n%s\n%-11s %9s %7s %7s %7s %8s %8s %8s %8s %8s %8s\n", fam.name, "function",
                "items", "plain", "pl frsh", "pl -c f", "np inpl", "np fresh", "ser inpl", "-c inpl",
                "ser frsh", "-c frsh");
    for (const entry &e : fam.members) {
      for (u32 n : sizes) {
        if (n > largest) continue;
        int calls = calls_for(n);
        space left = make_operand(n, e.kind, true), right = make_operand(n, e.kind, false);
        double p = plain(left, right, calls), pf = plain_fresh(left, right, calls);
        char pfs[16] = "-";
        if (n >= 1000000)
          std::snprintf(pfs, sizeof pfs, "%.2f", plain_fresh_split(left, right, units, calls) * 1e9 / n);
        double s[4];
        for (int split = 0; split < 2; ++split) {
          processors = split ? units : 1;
          MIN_PARALLEL = 1001 * units;
          s[split] = in_place(e.f, left, right, calls);
          s[2 + split] = fresh(e.f, left, right, calls);
        }
        processors = a.units;
        auto it = numpy.find(std::string(e.f.name) + " " + std::to_string(n));
        char np[2][16];
        for (int k = 0; k < 2; ++k) {
          if (it == numpy.end())
            std::snprintf(np[k], sizeof np[k], "-");
          else
            std::snprintf(np[k], sizeof np[k], "%.2f", k ? it->second.second : it->second.first);
        }
        double ns = 1e9 / n;
        std::printf("%-11s %9u %7.2f %7.2f %7s %8s %8s %8.2f %8.2f %8.2f %8.2f\n", e.f.name, n,
                    p * ns, pf * ns, pfs, np[0], np[1], s[0] * ns, s[1] * ns, s[2] * ns, s[3] * ns);
        std::fflush(stdout);
        dereferencepoint(&left);
        dereferencepoint(&right);
      }
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1) split_units = u32(std::atoi(argv[1]));
  if (argc > 2) numpy_file = argv[2];
  if (argc > 3) largest = u32(std::atol(argv[3]));
  if (argc > 4) only_family = argv[4];
  char *fake[] = {argv[0]};
  return run(1, fake, body);
}
