// Command-line switches, slot counts and the version texts.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/refderef.h"
#include "front/cmdline.h"
#include "front/startup.h"
#include "front/symtab.h"
#include "front/system.h"

namespace {

// Runs the command-line reader on made-up argument lists and compares the global switches, exit
// statuses and printed text with what is expected, then checks the slot count, the version and
// build texts and the system variables. The switches are globals, so they are put back to their
// starting values before each run and again after the tests that change them. A run that returns
// -1 lets the program go on; other results are exit statuses. The system variables are made once
// per process and stay in place after their test.
void resetswitches() {
  quiet = 0;
  constraindirectories = 1;
  timing = performance = processor_performance = 0;
  MHz = 0;
  opstime = flops = terse_ops = just_summary = 0;
  thrds = 1;
  processors = started_processors = 0;
}

// The arguments are taken by value so that commandline gets writable text that lives through the
// call. The program name is inserted before any pointer is taken, since inserting moves the
// strings. The closing null pointer is not part of the count.
int run(std::vector<std::string> args) {
  resetswitches();
  args.insert(args.begin(), "kalmet");
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return commandline(int(args.size()), argv.data());
}

// The count expected for automatic choice; a failed query, which returns -1, counts as one
// processor.
u32 configured() {
  long n = sysconf(_SC_NPROCESSORS_CONF);
  return n <= 0 ? 1 : u32(n);
}

// The defaults repeat the values resetswitches sets, so a case lists only what its arguments
// change.
struct Switches {
  int quiet = 0, constrain = 1, timing = 0, performance = 0, pp = 0;
  u32 mhz = 0;
  int opstime = 0, flops = 0, terse = 0, summary = 0;
  i32 thrds = 1;
  // Wider and signed, so that -1 can stand beside the unsigned counts it is compared with.
  i64 processors = 0;  // -1: the configured count
};

struct Case {
  std::vector<std::string> args;
  Switches want;
};

// Takes a plain function pointer, so the lambdas in the table cannot capture anything.
Switches with(void (*set)(Switches &)) {
  Switches s;
  set(s);
  return s;
}

// Small differences matter: -cq sets quiet and the automatic count, while -c4q leaves quiet at 0.
// "-th 4" is one argument with a blank inside; as two arguments it is an error, tested below. -th3
// alone keeps 3 threads here, because it is slotcount that drops them when no processors are asked
// for.
const Case CASES[] = {
    {{}, {}},
    {{"-q"}, with([](Switches &s) { s.quiet = 1; })},
    {{"q", "-x"}, with([](Switches &s) { s.quiet = 1; })},     // the dash carries left
    {{"q", "-c"}, with([](Switches &s) { s.quiet = 1, s.processors = -1; })},
    {{"q", "-c4"}, with([](Switches &s) { s.processors = 4; })},  // a count clears it
    {{"-cq"}, with([](Switches &s) { s.quiet = 1, s.processors = -1; })},
    {{"-c0"}, with([](Switches &s) { s.processors = -1; })},
    {{"-c-3"}, with([](Switches &s) { s.processors = -1; })},  // negative: automatic
    {{"-c4q"}, with([](Switches &s) { s.processors = 4; })},
    {{"-qv"}, with([](Switches &s) { s.quiet = 1; })},         // q clears the dash
    {{"-u"}, with([](Switches &s) { s.constrain = 0; })},
    {{"u"}, with([](Switches &s) { s.constrain = 0; })},
    {{"-qu"}, with([](Switches &s) { s.quiet = 1, s.constrain = 0; })},
    {{"h"}, {}},
    {{"v"}, {}},
    {{"i"}, with([](Switches &s) { s.opstime = 1; })},
    {{"-i"}, with([](Switches &s) { s.opstime = 1; })},
    {{"-if"}, with([](Switches &s) { s.opstime = s.flops = 1; })},
    {{"-it"}, with([](Switches &s) { s.opstime = s.flops = s.terse = 1; })},
    {{"-is"}, with([](Switches &s) { s.opstime = s.summary = 1; })},
    {{"-t"}, with([](Switches &s) { s.timing = 1; })},
    {{"-p"}, with([](Switches &s) { s.performance = 1; })},
    {{"-pp1500"}, with([](Switches &s) { s.pp = 1, s.mhz = 1500; })},
    {{"-pp800q"}, with([](Switches &s) { s.pp = 1, s.mhz = 800; })},  // dash cleared
    {{"-th3"}, with([](Switches &s) { s.thrds = 3; })},
    {{"-th 4"}, with([](Switches &s) { s.thrds = 4; })},  // strtol skips the blank
    {{"-c4", "-th2"}, with([](Switches &s) { s.processors = 4, s.thrds = 2; })},
    {{"-q-t"}, with([](Switches &s) { s.quiet = s.timing = 1; })},
    {{"-x9"}, {}},
};

}  // namespace

TEST(FrontCommandLine, SwitchesFromArguments) {
  for (const Case &c : CASES) {
    std::string label;
    for (auto &a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    ASSERT_EQ(run(c.args), -1);
    const Switches &w = c.want;
    EXPECT_EQ(quiet, w.quiet);
    EXPECT_EQ(constraindirectories, w.constrain);
    EXPECT_EQ(timing, w.timing);
    EXPECT_EQ(performance, w.performance);
    EXPECT_EQ(processor_performance, w.pp);
    EXPECT_EQ(MHz, w.mhz);
    EXPECT_EQ(opstime, w.opstime);
    EXPECT_EQ(flops, w.flops);
    EXPECT_EQ(terse_ops, w.terse);
    EXPECT_EQ(just_summary, w.summary);
    EXPECT_EQ(thrds, w.thrds);
    EXPECT_EQ(processors, w.processors < 0 ? configured() : u32(w.processors));
  }
  resetswitches();
}

// The order of the arguments decides the outcome, the last being dealt with first: with -th0
// before -h the usage text wins, and the other way round the thread error does. In {"h", "-c"} the
// dash of -c carries left and turns h into a switch, while a lone h does nothing.
TEST(FrontCommandLine, ExitStatuses) {
  struct {
    std::vector<std::string> args;
    int status;
    const char *first;  // start of what is written
  } const cases[] = {
      {{"-h"}, 0, "Usage: kalmet -h"},
      {{"-th0", "-h"}, 0, "Usage: "},
      {{"-h", "-th0"}, 1, "The number of threads must be given for -th option\n"},
      {{"-th"}, 1, "The number of threads must be given for -th option\n"},
      {{"-th", "4"}, 1, "The number of threads must be given for -th option\n"},
      {{"-pp"}, 1, "Processor speed must be given for -pp option\n"},
      {{"-pp0"}, 1, "Processor speed must be given for -pp option\n"},
      {{"-ix"}, 0, "Unrecognised option: -x\n\nUsage: "},
      {{"-tq"}, 0, "Unrecognised option: -q\n\nUsage: "},
      {{"h", "-c"}, 0, "Usage: "},
      {{"-v", "-q"}, 0, "\n\n-- Kalmet 0.8 version"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    testing::internal::CaptureStdout();
    int status = run(c.args);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
    // Only the beginning is compared; output shorter than the expected start fails too.
    EXPECT_EQ(out.substr(0, std::strlen(c.first)), c.first);
  }
  resetswitches();
}

TEST(FrontSlots, LayoutFromSwitches) {
  resetswitches();
  processors = 4, thrds = 2;
  // One slot more than processors times threads: 4 * 2 + 1 = 9, and 1 * 1 + 1 = 2 below.
  EXPECT_EQ(slotcount(), 9u);
  processors = 0, thrds = 3;  // -th without -c is dropped
  EXPECT_EQ(slotcount(), 1u);
  EXPECT_EQ(thrds, 1);
  processors = 1, thrds = 1;
  EXPECT_EQ(slotcount(), 2u);
  processors = MAXSLOTS, thrds = i32(MAXSLOTS);  // no overflow of the product
  // The product would be far above the limit, so the result is held at MAXSLOTS.
  EXPECT_EQ(slotcount(), MAXSLOTS);
  resetswitches();
}

TEST(FrontSystem, Banner) {
  char *v = version();
  ASSERT_NE(v, nullptr);
  std::string s = v;
  // The caller owns the text from version, so it is copied and then freed.
  std::free(v);
  const std::string head = "\n\n-- Kalmet 0.8 version n0.0 smp0.7 [build 4]  --\n\n";
  // Stopping here on a mismatch also protects the next line, where substr would throw if the text
  // were shorter than head.
  ASSERT_EQ(s.substr(0, head.size()), head);
  std::string notice = s.substr(head.size());
  // For a shorter notice, size() - 2 would wrap round to a huge unsigned value.
  ASSERT_GE(notice.size(), 2u);
  EXPECT_EQ(notice.substr(notice.size() - 2), "\n\n");
  notice.resize(notice.size() - 2);
  // two lines of text
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1);
}

TEST(FrontSystem, BuildDescription) {
  char *a = system_architecture();
  ASSERT_NE(a, nullptr);
  // regex_match must cover the whole text, so there is exactly one newline, followed by a blank,
  // and none at the end.
  EXPECT_TRUE(std::regex_match(std::string(a), std::regex("[^\n]+ at [^\n]+ with\n [^\n]+")))
      << a;
  std::free(a);
}

TEST(FrontStartup, SystemVariables) {
  // The global table is made once per process; another test got there first.
  if (memory != nullptr) GTEST_SKIP() << "global table already made";
  makesystemvariables();
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(variables, nullptr);
  struct {
    int index;
    const char *name;
    u32 flags;
    i32 kind;
    u16 representation;
  } const vars[] = {{QUAD_IO, "#IO", 0x10400, INTEGER, REPR_NUMBER},
                    {QUAD_CT, "#CT", 0x10800, REAL, REPR_LOGICAL}};
  for (const auto &w : vars) {
    SCOPED_TRACE(w.name);
    const space &v = quads[w.index];
    EXPECT_EQ(v.rank, 0);
    EXPECT_EQ(v.flags, w.flags);
    EXPECT_EQ(v.shape_pointer, nullptr);
    EXPECT_EQ(v.depth, 0);
    EXPECT_EQ(v.elements, 1u);
    EXPECT_EQ(v.first_index, 0u);
    EXPECT_EQ(v.last_index, 0u);
    const element *e = items(v);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(refcount(e), 1);  // the record's: a lookup takes none
    EXPECT_EQ(e->kind, w.kind);
    EXPECT_EQ(e->representation, w.representation);
    EXPECT_EQ(e->attributes, ATTR_NAMED);
    EXPECT_STREQ(e->name, w.name);
    EXPECT_LT(refcount(e->name), 0);  // a shared permanent name: arrays hold it uncounted
    // The name is tied to the fixed entry, which holds the record itself.
    EXPECT_EQ(fixedsyms[w.index].name, e->name);
    // The entry points at the quads record itself, so a change to the record is seen through
    // either path.
    EXPECT_EQ(fixedsyms[w.index].value, &quads[w.index]);
  }
  EXPECT_EQ(items(quads[QUAD_IO])->i, 1);
  EXPECT_EQ(items(quads[QUAD_CT])->r, 1e-15);
}
