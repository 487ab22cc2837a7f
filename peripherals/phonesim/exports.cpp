// The entry points of the simulated adapter's driver library. The program calls them from its GUI
// thread; nothing may throw across them.
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

#include "LindroPhoneSim.h"
#include "simulator.h"

namespace {

std::mutex g_mutex;
std::unique_ptr<phonesim::Simulator> g_simulator;

template <typename F>
int Guarded(int failure, F&& call) noexcept {
  try {
    std::lock_guard lock(g_mutex);
    if (!g_simulator) return failure;
    return call(*g_simulator);
  } catch (...) {
    return failure;
  }
}

}  // namespace

extern "C" {

int InitQVUsb(int, MessagePort* port) {
  try {
    std::lock_guard lock(g_mutex);
    g_simulator.reset();
    if (!MessagePortIsValid(port)) return 0;
    g_simulator = std::make_unique<phonesim::Simulator>(*port);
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
  try {
    std::lock_guard lock(g_mutex);
    const bool running = g_simulator != nullptr;
    g_simulator.reset();
    return running ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int ReadCallId(char* buffer) {
  return Guarded(0, [&](phonesim::Simulator& sim) { return sim.ReadCallId(buffer); });
}

int ReadCIDName(char* buffer) {
  return Guarded(0, [&](phonesim::Simulator& sim) { return sim.ReadCallerName(buffer); });
}

int TestInitQVUsb(void) {
  // Before it is started the simulated adapter is plugged in.
  return Guarded(1, [](phonesim::Simulator& sim) { return sim.plugged() ? 1 : 0; });
}

int UsbPnpDector(void) {
  return Guarded(1, [](phonesim::Simulator& sim) { return sim.plugged() ? 1 : 0; });
}

}  // extern "C"
