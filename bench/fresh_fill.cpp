// The reference for INTERVAL: a plain loop that fills a freshly allocated
// block of n 40-byte records, as the interpreter's items are laid out.
// Prints the milliseconds of the allocation and the fill, best of three.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct item {
  std::int32_t kind;
  std::uint16_t representation, attributes;
  std::int32_t i;
  char rest[28];
};
static_assert(sizeof(item) == 40, "item size");

int main(int argc, char **argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 10000000;
  double best = 1e30;
  long check = 0;
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    item *v = static_cast<item *>(std::calloc(size_t(n), sizeof(item)));
    if (!v) return 1;
    for (long j = 0; j < n; ++j) {
      std::memset(&v[j], 0, sizeof(item));
      v[j].kind = 4;
      v[j].i = std::int32_t(j);
    }
    check += v[n - 1].i;
    std::free(v);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms < best) best = ms;
  }
  std::printf("%.1f\n", best + double(check & 0) );
  return 0;
}
