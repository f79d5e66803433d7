// Clocks, the timing line of -t, the run report of -p/-pp, the instruction
// timing report of -i/-if/-it/-is and the Spent line.
#include "core/timing.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/support.h"

// Sums seconds, squared seconds, element operations and floating-point operations per instruction,
// and prints rates and averages from those sums. entertiming and enter_job_flops add to the table
// that cleartiming zeroes. timingreport reads it in two passes: totals first, because each row
// prints its share of the total time, then the rows and a summary. The column helpers write to the
// stream that timingreport stores in rep, so they work only after it has been set. writetime keeps
// its own interval in prevtime and tval, apart from the table.
timing_row InstructionTiming[TIMINGROWS];
double prevtime = 0;
double duration = 0;

// Wall-clock seconds since the epoch. The system clock can be set back between two readings, so a
// difference may be negative.
double readclock() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return double(tv.tv_sec) + double(tv.tv_usec) / 1000000.0;
}

void cleartiming() {
  // The four fields are stored one after another, so a row being entered at the same moment could
  // end up partly cleared.
  for (timing_row &r : InstructionTiming) r.t = r.t2 = r.n = r.f = 0.0;
}

namespace {
// The load and the store are separate steps: a sum is exact only while one thread at a time adds
// to that field.
void add(std::atomic<double> &a, double v) { a.store(a.load(std::memory_order_relaxed) + v); }

// A rate or a share of a time: the clock ticks in microseconds, so a short
// run measures 0, and what took no measurable time shows 0.
double per(double x, double t) { return t != 0 ? x / t : 0.0; }

// A standard deviation from the sums: rounding can leave the variance a
// little below 0.
double deviation(double sum2, double n, double mean) {
  // Mean of the squares less the square of the mean: for times 1 and 3, 10 / 2 - 2 * 2 = 1. With
  // 0.0 as the first argument, std::max also turns a NaN variance into 0. The caller must pass n
  // above 0.
  return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}
}  // namespace

void entertiming(u32 row, double seconds, u64 ops, u64 fl) {
  // A call started by an n-adic or a many-argument FUNCTION record names a
  // row beyond the table: it is not entered.
  if (row >= u32(TIMINGROWS)) return;
  timing_row &r = InstructionTiming[row];
  add(r.t, seconds);
  // The square is taken per call, before summing; it cannot be recovered from the total later, and
  // the deviation needs it.
  add(r.t2, seconds * seconds);
  // A call that reports no element operations counts as one, so its row has n above 0 and
  // timingreport does not skip it.
  add(r.n, ops ? double(ops) : 1.0);
  add(r.f, double(fl));
}

void enter_job_flops(u16 opcode, u64 fl) {
  // Only the floating-point count grows here, not time or n. A row that got nothing else stays out
  // of the report, which requires n above 0.
  if (opcode < TIMINGROWS) add(InstructionTiming[opcode].f, double(fl));
}

void writetime(int rank, int opcode) {
  (void)rank;
  // With performance set, tval is used as it stands, so it must already hold the end time of the
  // interval.
  if (!performance) tval = readclock();
  // Whole microseconds; a 64-bit count, so long runs are not wrapped.
  double elapsed = tval - prevtime;
  // A clock set back gives 0 here; converting a negative double to an unsigned type would be
  // undefined.
  u64 u = elapsed > 0 ? u64(elapsed * 1000000.0) : 0;
  // Minutes, seconds, milliseconds and microseconds are cut from one count: 61234567 prints as
  // 01.01 234mS 567uS.
  std::printf("\n--> \t\xE4t = %.2ld.%.2ld %.3ldmS %.3lduS", long(u / 60000000), long(u % 60000000 / 1000000),
              long(u % 1000000 / 1000), long(u % 1000));
  if (opcode == -1) std::putchar('\n');
  // The clock is read again after printing, so the time spent on this line is not charged to the
  // next interval.
  tval = prevtime = readclock();
}

void writeperformance() {
  std::putchar('\n');
  double ops = double(operators), elem = double(operations);
  if (performance && operators != 0)
    std::printf(
        "\n-->\tExecuted %.0lf operators, %.0lf operations.\n-->\tPerformance:\t%.2lf Kalmet "
        "operators/sec,\n\t\t\t%.2lf scalar operations/sec.\n",
        ops, elem, per(ops, duration), per(elem, duration));
  // Independent of the performance test above. The nested per calls give 0 when either duration or
  // MHz is 0.
  if (processor_performance)
    std::printf("\n-->\tProcessor performance: %lg Kalmet operations per Mhz\n",
                per(per(ops + elem, duration), double(MHz)));
}

// Each part is truncated, never rounded, so no field can show 60. For e = 3725.5: 1 hour, 2
// minutes, wholemin 3720, 5 seconds and 500000 microseconds.
void writespent(FILE *out, double e) {
  int hours = int(std::trunc(e / 3600));
  int minutes = int(std::trunc(std::trunc(e - 3600.0 * hours) / 60));
  double wholemin = 60.0 * std::trunc(e / 60);
  int seconds = int(std::trunc(e - wholemin));
  int micro = int(std::trunc((e - wholemin - seconds) * 1000000.0));
  std::fprintf(out, "--- Spent: %.2d:%.2d:%.2d.%.06d ---\n\n", hours, minutes, seconds, micro);
}

// ---- The instruction timing report.

namespace {

FILE *rep;

// Four formats chosen by magnitude: at least 1e9, at least 1e6, below
// 1000, otherwise (thousands). A NaN takes the below-1000 form.
struct magnitude_formats {
  // The initialisers below are positional, in the order g, m, unit, k. Each format must consume
  // exactly one double.
  const char *g, *m, *unit, *k;
};
void magnitude(const magnitude_formats &f, double v) {
  // Tested first because every comparison with NaN is false, which would send it to the thousands
  // form at the end.
  if (std::isnan(v))
    std::fprintf(rep, f.unit, v);
  else if (v >= 1e9)
    std::fprintf(rep, f.g, v / 1e9);
  else if (v >= 1e6)
    std::fprintf(rep, f.m, v / 1e6);
  else if (v < 1000)
    std::fprintf(rep, f.unit, v);
  else
    std::fprintf(rep, f.k, v / 1000);
}

constexpr magnitude_formats colA{"%7.3lf Gop/S", "%7.3lf  Mop/S", "%7.3lf    op/S", "%7.3lf   Kop/S"};
constexpr magnitude_formats colB{"%7.3lf Gflop/S", "%7.3lf Mflop/S", "%7.3lf  flop/S",
                                 "%7.3lf Kflop/S"};
constexpr magnitude_formats colV{"\t%7.3lf Gflop/S  ", "\t%7.3lf  Mflop/S ", "\t%7.3lf    flop/S",
                                 "\t%7.3lf   Kflop/S"};
constexpr magnitude_formats colD{"%7.3lf Gflop/S", "%7.3lf  Mflop/S", "%7.3lf    flop/S",
                                 "%7.3lf   Kflop/S"};
constexpr magnitude_formats colJ{"%7.3lf Gops", "%7.3lf  Mops", "%7.3lf    ops", "%7.3lf   Kops"};
constexpr magnitude_formats colM{"      %7.3lf Gfpops  ", "      %7.3lf  Mfpops ",
                                 "      %7.3lf    fpops", "      %7.3lf   Kfpops"};
constexpr magnitude_formats colQ{"%7.3lf Gfpops", "%7.3lf  Mfpops", "%7.3lf    fpops",
                                 "%7.3lf   Kfpops"};

// Times: below 1e-6 (ns), below 0.001 (us), below 1 (ms), otherwise (s).
// A NaN takes the seconds form.
struct time_formats {
  const char *ns, *us, *ms, *s;
};
// The first limit above v picks the unit: 0.00025 prints as 250.000 uS, and 0 as 0.000 nS.
void timecol(const time_formats &f, double v) {
  if (v < 1e-6)
    std::fprintf(rep, f.ns, v * 1e9);
  else if (v < 0.001)
    std::fprintf(rep, f.us, v * 1e6);
  else if (v < 1)
    std::fprintf(rep, f.ms, v * 1000);
  else
    std::fprintf(rep, f.s, v);
}
constexpr time_formats colH{" %7.3lf   nS avg,", " %7.3lf  uS  avg,", " %7.3lf mS   avg,",
                            " %7.3lf S    avg,"};
constexpr time_formats colI{" %7.3lf   nS sdev,", " %7.3lf  uS  sdev,", " %7.3lf mS   sdev,",
                            " %7.3lf S    sdev,"};
constexpr time_formats colP{"%7.3lf   nS avg,", "%7.3lf  uS  avg,", "%7.3lf mS   avg,",
                            "%7.3lf S    avg,"};

void colE(double v) {
  if (std::isnan(v)) return;
  if (v < 1e-6)
    std::fprintf(rep, " %7.3lf   nS,", v * 1e9);
  else if (v < 0.001)
    std::fprintf(rep, " %7.3lf  uS,", v * 1e6);
  else if (v < 1)
    std::fprintf(rep, " %7.3lf mS,", v * 1000);
  else if (v < 60)
    std::fprintf(rep, " %7.3lf S,", v);
  else {
    // From a minute up the time is split: 125.5 prints as 2:5.500.
    double minutes = std::trunc(v / 60);
    std::fprintf(rep, " %7d:%.3lf m:S,", int(minutes), v - 60 * minutes);
  }
}

// Cycle columns, c in millions of cycles. A NaN takes the 1000-or-more form.
struct cycle_formats {
  // The order is units, kilo, giga, mega, with mega last; a new initialiser must follow it.
  const char *units, *kilo, *giga, *mega;
};
void cycles(const cycle_formats &f, double c) {
  if (std::isnan(c))
    std::fprintf(rep, f.giga, c / 1000);
  else if (c < 0.001)
    std::fprintf(rep, f.units, c * 1e6);
  else if (c < 1)
    std::fprintf(rep, f.kilo, c * 1000);
  else if (c >= 1000)
    std::fprintf(rep, f.giga, c / 1000);
  else
    std::fprintf(rep, f.mega, c);
}
constexpr cycle_formats colG{"%6.2lf     cy/op ", "%6.2lf   Kcy/op  ", "%6.2lf Gcy/op    ",
                             "%6.2lf  Mcy/op   "};
constexpr cycle_formats colK{"%6.2lf     cy/fp ", "%6.2lf   Kcy/fp  ", "%6.2lf Gcy/fp    ",
                             "%6.2lf  Mcy/fp   "};
constexpr cycle_formats colO{"%6.2lf     cy/op\t", "%6.2lf   Kcy/op\t", "%6.2lf Gcy/op\t",
                             "%6.2lf  Mcy/op\t"};

// Floating-point operations per element operation of a row.
void colL(double n, double f) {
  double q = f / n;
  if (std::isnan(q)) return;
  if (q >= 1) {
    std::fprintf(rep, " %7.3lf  fp/op", q);
    return;
  }
  // Below one the unit is chosen by the reciprocal. With n = 4000 and f = 2, q is 0.0005 and r is
  // 2000, so 0.500 m.fp/op is printed.
  double r = n / f;
  if (r >= 1e9)
    std::fprintf(rep, "%7.3lf n.fp/op", q * 1e9);
  else if (r >= 1e6)
    std::fprintf(rep, "%7.3lf  u.fp/op", q * 1e6);
  else if (r < 1000)
    std::fprintf(rep, " %7.3lf  fp/op", q);
  else
    std::fprintf(rep, "%7.3lf   m.fp/op", q * 1000);
}

// Operations per floating-point operation of a unit.
void colN(double N, double u) {
  double r = N / u;
  if (std::isnan(r)) return;
  if (r >= 1) {
    std::fprintf(rep, " %7.3lf  op/fp", r);
    return;
  }
  // The ratio is turned over when r is below one: N = 100 and u = 5000 give r = 0.02 and print
  // 50.000 fp/op.
  double q = u / N;
  if (q >= 1e9)
    std::fprintf(rep, "%7.3lf Gfp/op", q / 1e9);
  else if (q >= 1e6)
    std::fprintf(rep, "%7.3lf  Mfp/op", q / 1e6);
  else if (q < 1000)
    std::fprintf(rep, " %7.3lf  fp/op", q);
  else
    std::fprintf(rep, "%7.3lf   Kfp/op", q / 1000);
}

void colR(double v) {
  // Slower than one per second is shown as seconds per verb: 0.25 prints 4.000 S/v. A rate of 0
  // prints 0, through per.
  if (std::isnan(v) || v < 1)
    std::fprintf(rep, "%7.3lf    S/v", per(1, v));
  else if (v >= 1e9)
    std::fprintf(rep, "%7.3lf Gv/S", v / 1e9);
  else if (v >= 1e6)
    std::fprintf(rep, "%7.3lf  Mv/S", v / 1e6);
  else if (v >= 1000)
    std::fprintf(rep, "%7.3lf   Kv/S", v / 1000);
  else
    std::fprintf(rep, "%7.3lf    v/S", v);
}

void colS(double v) {
  if (v >= 1e9)
    std::fprintf(rep, "%7.3lf Gverbs", v / 1e9);
  else if (v >= 1e6)
    std::fprintf(rep, "%7.3lf  Mverbs", v / 1e6);
  else if (v < 1000)
    std::fprintf(rep, "%7d    verbs", int(v));
  else
    std::fprintf(rep, "%7.3lf   Kverbs", v / 1000);
}

void dashes() {
  for (int i = 0; i < 80; ++i) std::fputc('-', rep);
  std::fputc('\n', rep);
}

double seconds_of(const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1000000.0; }

}  // namespace


void timingreport(FILE *out) {
  rep = out;
  double T = 0, T2 = 0, N = 0, F = 0;
  for (int k = 1; k < TIMINGROWS; ++k) {
    const timing_row &r = InstructionTiming[k];
    // Written as a negation so that a NaN count is skipped too. The row loop below repeats the
    // test, so the totals and the printed rows cover the same instructions.
    if (!(r.n > 0)) continue;
    T += r.t;
    T2 += r.t2;
    N += r.n;
    F += r.f;
  }
  // With nothing entered, no heading is printed either. Past this point N is above 0, so the
  // divisions by N need no guard.
  if (!(N > 0)) return;
  double mhz = double(MHz);

  std::fputs("\n\nExecution timing", rep);
  std::fputs(just_summary ? ":\n-------------------------------\n" : " per operation:\n\n", rep);

  if (!just_summary) {
    for (int k = 1; k < TIMINGROWS; ++k) {
      const timing_row &r = InstructionTiming[k];
      double t = r.t, t2 = r.t2, n = r.n, f = r.f;
      if (!(n > 0)) continue;
      double mean = t / n, sd = deviation(t2, n, mean);
      std::fprintf(rep, "%s:\t", Instructions[k]);
      // With its colon, a name of up to 6 characters ends before column 8, so a second tab is
      // needed to reach column 16, where one tab takes a name of 7.
      if (std::strlen(Instructions[k]) <= 6) std::fputc('\t', rep);
      magnitude(colA, per(n, t));
      std::fputc('\t', rep);
      if (flops && f != 0)
        magnitude(terse_ops ? colV : colB, per(f, t));
      else
        std::fputc('\t', rep);
      std::fputc('\t', rep);
      colE(t);
      std::fputc('\t', rep);
      std::fprintf(rep, " %7.3lf %%t", per(t, T) * 100);
      if (!terse_ops) {
        std::fputs("\n\t", rep);
        if (processor_performance) cycles(colG, mhz * mean);
        timecol(colH, mean);
        timecol(colI, sd);
        magnitude(colJ, n);
        std::fputc('\n', rep);
        if (flops && f != 0) {
          std::fputc('\t', rep);
          // f is known to be nonzero here, so the plain division is enough.
          if (processor_performance) cycles(colK, mhz * t / f);
          colL(n, f);
          std::fputs("\t\t", rep);
          magnitude(colM, f);
          std::fputc('\n', rep);
        }
      } else {
        if (f != 0) {
          std::fputc('\t', rep);
          colL(n, f);
        }
        std::fputc('\n', rep);
      }
    }
    if (processors > 1) {
      dashes();
      std::fputs("Per processor (thread) floating point perfomance:\n", rep);
      if (flops)
        for (u32 u = 0; u < processors; ++u) {
          double total = double(from_coprocessor[u].flops_total);
          if (!(total > 0)) continue;
          std::fprintf(rep, "Processor %d:\t", int(u));
          std::fputc('\t', rep);
          // The divisor is T, the time summed over all the rows, not a time of this processor
          // alone.
          magnitude(colD, per(total, T));
          std::fputc('\t', rep);
          colN(N, total);
          std::fputc('\n', rep);
        }
    }
    dashes();
  }

  // An average per element operation, not per call, so calls with many operations weigh more.
  double avg = T / N, sd = deviation(T2, N, avg);
  std::fputs("Summary:\t", rep);
  if (processor_performance) cycles(colO, mhz * avg);
  timecol(colP, avg);
  timecol(colI, sd);
  std::fprintf(rep, " n=%.0lf\n", N);
  std::fputs("\t\t", rep);
  magnitude(colA, per(1, avg));
  std::fputs(",   ", rep);
  magnitude(colD, per(F, T));
  std::fputs(", ", rep);
  magnitude(colQ, F);
  std::fputc('\n', rep);

  rusage ru;
  // Zeroed beforehand, so a failed getrusage would yield times of 0, which per turns into rates of
  // 0.
  std::memset(&ru, 0, sizeof ru);
  getrusage(RUSAGE_SELF, &ru);
  // Processor time of the whole process, all its threads and its work outside the timed
  // instructions included, so P can differ from T in either direction.
  double ut = seconds_of(ru.ru_utime), st = seconds_of(ru.ru_stime), P = ut + st;
  std::fputs("\nRaw timing:\t", rep);
  if (processor_performance) cycles(colO, mhz * P / N);
  std::fputs("\n\t\t", rep);
  magnitude(colA, per(N, P));
  std::fputs(",   ", rep);
  magnitude(colD, per(F, P));
  std::fputs("\t(proc time)\n\t", rep);
  std::fprintf(rep, "proc:\t%7.3lf S", P);
  std::fprintf(rep, " (utime: %7.3lf S, stime: %7.3lf S)", ut, st);
  // This is T, the sum of the recorded instruction times.
  std::fprintf(rep, "\n\treal:\t%7.3lf S", T);
  std::fputs("\n\n", rep);

  std::fputs("\n\tKalmet verbs per second:   ", rep);
  colR(per(double(verbs), T));
  std::fputs(", ", rep);
  colS(double(verbs));
  std::fputc('\n', rep);
}
