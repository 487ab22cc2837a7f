#pragma once
// What a connection attempt needs from the web jobs: the installed version, and the start of the
// update check and the keep-alive job once the connect request is out.
#include <cstdint>
#include <string>

namespace netmoor {

class ConnectHooks {
 public:
  virtual ~ConnectHooks() = default;
  // The installed version (key Version of [Version] in "Version.ini"); empty when unknown.
  virtual std::wstring installedVersion() = 0;
  virtual void startWebJobs(const std::wstring& version, uint16_t zone) = 0;
};

}  // namespace netmoor
