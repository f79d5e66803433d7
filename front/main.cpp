// Program entry: operator codes, command line, banner, start-up, the loop.
#include <cstdio>
#include <cstdlib>

#include "core/globals.h"
#include "core/instructions.h"
#include "front/cmdline.h"
#include "front/loop.h"
#include "front/startup.h"
#include "front/system.h"

int main(int argc, char **argv) {
  exchange_addressnames();
  int status = commandline(argc, argv);
  if (status >= 0) return status;
  if (!quiet) {
    char *banner = version();
    std::printf("%s", banner ? banner : "");
    std::free(banner);
  }
  if (startup() != 0) return EXIT_FAILURE;
  return readcompileexecute();
}
