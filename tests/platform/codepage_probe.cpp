// A library of ours in miniature: its own copy of the code-page layer, everything hidden but
// these three functions, as the server-client library is built.
#include "platform/codepage/codepage.h"

extern "C" {
__attribute__((visibility("default"))) unsigned ProbeAnsiCodePage() { return platform::codepage::AnsiCodePage(); }
__attribute__((visibility("default"))) void ProbeSetAnsiCodePage(unsigned page) {
  platform::codepage::SetAnsiCodePage(page);
}
__attribute__((visibility("default"))) int ProbeUsesProgramAnsiCodePage() {
  return platform::codepage::UsesProgramAnsiCodePage() ? 1 : 0;
}
}
