// Command-line reading. Arguments are examined from the last to the first;
// the dash flag carries over from one argument to the next one examined.
#include "front/cmdline.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "front/system.h"

namespace {

// Turns the argument strings into global switches by one character scan, not by parsing each
// argument as a unit. commandline holds a single dash flag for the whole scan, which decides
// whether a letter is looked up as an option or passed over. Help, version and complaints end the
// scan at once with an exit status, so arguments further left stay unread while switches already
// set remain set.
constexpr const char *USAGE_LINES[] = {
    "\n",
    "Where:",
    "\t-h \tThis usage message",
    "\t-v \tPrint version information.",
    "\t-vv \tPrint version and other (possibly) interesting information.\n",
    "\t-q \tQuiet, non-interactive mode:",
    "\t\tno copyright notice, or any other text,",
    "\t\texcept error messages.\n",
    "\t-u \tUnconstrain the access to files in directories of higher",
    "\t\thierarchical position. Any file the user has permissions",
    "\t\tto read/write/append to will be accepted.\n",
    "\t-c<number of processors>",
    "\t-c \tfor automatic selection of <number of processors>",
    "\t\tUse SMP with <number of processors>.",
    "\t-th<threads per processor>",
    "\t\tSpecify number of threads per processor (SMP only)",
    "\t\tThe default is 4.\n",
    "\t-t \tPrint process timing information.",
    "\t-p \tPrint performance information.",
    "\t-pp<processor speed in MHz>",
    "\t\tPrint processor performance information.",
    "\t-i \tPrint summary of instruction timings when exiting\n\t\t(if not quiet).",
    "\t-if \tPrint full summary of instruction timings,\n\t\tincluding floating point "
    "performance, when exiting\n\t\t(if not quiet).",
    "\t-it \tPrint terse operations/S per instruction,\n\t\twhen exiting (if not quiet).",
    "\t-is \tPrint just the summary of average operation timings\n\t\twhen exiting (if not "
    "quiet).",
};

// Takes the letter after the option, so -px is reported as -x. commandline returns its 0 as the
// exit status, whereas a missing number for -pp or -th gives 1.
int unrecognised(char c, const char *program) {
  std::printf("Unrecognised option: ");
  std::printf("-%c\n\n", c);
  usage(stdout, program);
  return 0;
}

u32 configured_processors() {
  long n = sysconf(_SC_NPROCESSORS_CONF);
  // sysconf returns -1 when it cannot tell the count; one processor is then assumed.
  if (n <= 0) return 1;
  return n > long(MAXSLOTS) ? MAXSLOTS : u32(n);
}

}  // namespace

void usage(FILE *out, const char *program) {
  std::fprintf(out, "Usage: %s", program);
  std::fputs(" -h -v -vv -q -u ", out);
  std::fputs("-c<arg> ", out);
  std::fputs("-c ", out);
  std::fputs("-th<arg> ", out);
  std::fputs("-t -p -pp<arg> ", out);
  std::fputs("-i{f,t,s} ", out);
  // Every entry gets a newline here, so one that itself ends in a newline leaves a blank line
  // after it.
  for (const char *line : USAGE_LINES) std::fprintf(out, "%s\n", line);
  std::fputc('\n', out);
}

int commandline(int argc, char **argv) {
  const char *program = argc > 0 && argv[0] ? argv[0] : "kalmet";
  processors = 0;  // stays 0 without -c: one slot
  bool dash = false;
  // When an option is repeated the leftmost wins, being stored last: -c2 -c4 leaves processors at
  // 2.
  for (int a = argc - 1; a >= 1; --a) {
    char *p = argv[a];
    while (*p) {
      char c = *p;
      if (c == '-') {
        dash = true;
        ++p;
        continue;
      }
      if (c == 'u') {  // with or without a dash
        constraindirectories = 0;
        dash = false;
        ++p;
        continue;
      }
      if (c == 'i' && !dash) {
        opstime = 1;
        ++p;
        continue;
      }
      // Once an option has cleared the dash, the rest of its word is passed over: -qv sets quiet
      // and skips the v.
      if (!dash) {
        ++p;
        continue;
      }
      // At worst this is the terminating NUL, since *p is not NUL.
      char next = p[1];
      switch (c) {
        case 'c': {
          char *end;
          // The number must be attached: in "-c 8" the 8 is skipped first, without a dash, and -c
          // then finds no digits. strtol then sets end to p + 1, so the scan still moves past the
          // c.
          long n = std::strtol(p + 1, &end, 10);
          p = end;
          if (n > 0) {  // a negative count counts as none: automatic
            processors = n > long(MAXSLOTS) ? MAXSLOTS : u32(n);
            started_processors = processors;
            dash = false;
          } else {
            // The dash stays set here, unlike after an explicit count, so the next letter examined
            // still counts as an option.
            processors = configured_processors();
          }
          continue;
        }
        case 'h':
          usage(stdout, program);
          return 0;
        case 'i':
          if (next == '\0') {
            opstime = 1;
          } else if (next == 'f') {
            opstime = flops = 1;
          } else if (next == 't') {
            opstime = flops = terse_ops = 1;
          } else if (next == 's') {
            opstime = just_summary = 1;
          } else {
            return unrecognised(next, program);
          }
          // Cleared before the suffix is reread; otherwise the t of -it would also be taken as -t
          // and turn on timing.
          dash = false;
          ++p;  // the letter after the i is read once more, without dash
          continue;
        case 'p':
          if (next == '\0') {
            performance = 1;
            ++p;
          } else if (next == 'p') {
            processor_performance = 1;
            char *end;
            // Digits start after both p's: -pp3000 gives 3000. A number too big for long saturates
            // in strtol and is then capped below.
            long n = std::strtol(p + 2, &end, 10);
            if (n <= 0) {  // a negative speed is refused like a missing one
              std::printf("Processor speed must be given for -pp option\n");
              return 1;
            }
            MHz = n > long(UINT32_MAX) ? UINT32_MAX : u32(n);
            p = end;
          } else {
            return unrecognised(next, program);
          }
          dash = false;
          continue;
        case 'q':
          quiet = 1;
          dash = false;
          ++p;
          continue;
        case 't':
          if (next == '\0') {
            timing = 1;
            ++p;
          } else if (next == 'h') {
            char *end;
            long n = std::strtol(p + 2, &end, 10);
            if (n <= 0) {  // a negative count is refused like a missing one
              std::printf("The number of threads must be given for -th option\n");
              return 1;
            }
            thrds = n > long(MAXSLOTS) ? i32(MAXSLOTS) : i32(n);
            p = end;
          } else {
            return unrecognised(next, program);
          }
          dash = false;
          continue;
        case 'v': {
          // Both texts are owned here and freed after printing; a null one prints as empty.
          char *v = version();
          char *arch = system_architecture();
          std::printf("%s", v ? v : "");
          std::printf("\n Compiled on: %s\n\n\n", arch ? arch : "");
          std::free(v);
          std::free(arch);
          // The second v is seen by lookahead, because the return below ends the scan before
          // reaching it.
          if (next == 'v') internals();
          return 0;
        }
        default:
          // For example, -8q still sets quiet.
          ++p;  // digits and other letters: no effect, the dash stays
          continue;
      }
    }
  }
  return -1;
}
