// Installs the crash handler, then crashes:
//   segv       writes through a null pointer
//   abort      calls abort
//   overflow   recurses until the stack is gone
//   thread     writes through a null pointer on a second thread
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/crash_report.h"

namespace {

volatile int* volatile g_nowhere = nullptr;

void Segv() { *g_nowhere = 1; }

// Deep enough to run out of any stack; the depth check keeps the compiler from seeing a loop.
int Recurse(long depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth > (1L << 40)) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // No core file from a crash on purpose.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  InstallCrashDumpFilter();
  if (std::strcmp(argv[1], "segv") == 0) Segv();
  if (std::strcmp(argv[1], "abort") == 0) std::abort();
  if (std::strcmp(argv[1], "overflow") == 0) return Recurse(0);
  if (std::strcmp(argv[1], "thread") == 0) std::thread(Segv).join();
  return 3;
}
