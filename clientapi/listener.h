#pragma once
// Turns the session's results into host messages. The engine reports connection results and the
// time-outs of the requests the host waits for; the command handlers report the rest.
#include <cstdint>

namespace netmoor {

class Listener {
 public:
  virtual ~Listener() = default;
  // 0 connected; 1 failed or lost; 9 no reply in time.
  virtual void onConnect(int status) = 0;
  virtual void onLogin(int result) = 0;
  virtual void onChangeInfo(int status) = 0;
  virtual void onChangePassword(int status) = 0;
  virtual void onUserInfoFailed() = 0;
};

}  // namespace netmoor
