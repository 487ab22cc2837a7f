// The entry points of the simulated adapter's driver library. The program calls them from its GUI
// thread; nothing may throw across them.
//
// The adapter outlives its driver as a device outlives the program's hold on it: EndQVUsb only
// takes its window away, and the line, the cable and the control socket stay, so that a person can
// still plug the adapter in again once the program has released the library (which is linked never
// to unload). InitQVUsb takes up the adapter of this runtime folder as it is; one left in another
// runtime folder (a test's that has ended) is replaced by a new one. The adapter ends with the
// process.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

#include "LindroPhoneSim.h"
#include "control_protocol.h"
#include "simulator.h"

namespace {

// Neither has a destructor: an entry point called while the process ends finds no adapter rather
// than a destroyed one.
std::mutex g_mutex;
phonesim::Simulator* g_simulator = nullptr;
bool g_ended = false;

void EndAdapter() noexcept {
  std::lock_guard lock(g_mutex);
  g_ended = true;
  delete std::exchange(g_simulator, nullptr);
}

// The call on the adapter while a driver has it, else `failure`.
template <typename F>
int Guarded(int failure, F&& call) noexcept {
  try {
    std::lock_guard lock(g_mutex);
    if (!g_simulator || !g_simulator->bound()) return failure;
    return call(*g_simulator);
  } catch (...) {
    return failure;
  }
}

// Whether the adapter is plugged in, with or without a driver. Before it is first started it is.
int Plugged() noexcept {
  try {
    std::lock_guard lock(g_mutex);
    return !g_simulator || g_simulator->plugged() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

int InitQVUsb(int, MessagePort* port) {
  try {
    std::lock_guard lock(g_mutex);
    if (g_ended || !MessagePortIsValid(port)) return 0;
    if (g_simulator && g_simulator->controlPath() != phonesim::ControlSocketPath())
      delete std::exchange(g_simulator, nullptr);
    if (g_simulator) {
      g_simulator->Bind(*port);
      return 1;
    }
    g_simulator = new phonesim::Simulator(*port);
    // After the adapter is made, so that what its making set up is still there when it ends.
    static const bool endsWithTheProcess = std::atexit(EndAdapter) == 0;
    (void)endsWithTheProcess;
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "LindroPhoneSim: cannot start: %s\n", e.what());
    return 0;
  } catch (...) {
    return 0;
  }
}

int SendCmd(int command, int length, const unsigned char* data) {
  return Guarded(0, [&](phonesim::Simulator& sim) { return sim.SendCommand(command, length, data); });
}

int ReadStatus(void) {
  return Guarded(-1, [](phonesim::Simulator& sim) { return sim.ReadStatus(); });
}

int SetDTMFDialTime(int toneMs, int pauseMs) {
  return Guarded(0, [&](phonesim::Simulator& sim) { return sim.SetDtmfTiming(toneMs, pauseMs) ? 1 : 0; });
}

int EndQVUsb(void) {
  return Guarded(0, [](phonesim::Simulator& sim) {
    sim.Unbind();
    return 1;
  });
}

int ReadCallId(char* buffer) {
  return Guarded(0, [&](phonesim::Simulator& sim) { return sim.ReadCallId(buffer); });
}

int ReadCIDName(char* buffer) {
  return Guarded(0, [&](phonesim::Simulator& sim) { return sim.ReadCallerName(buffer); });
}

int TestInitQVUsb(void) { return Plugged(); }

int UsbPnpDector(void) { return Plugged(); }

}  // extern "C"
