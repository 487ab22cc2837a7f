/*
 * Passes the user's settings record to the number service through the NumberSettings interface.
 * Nothing is cached: each getter reads CurrentSettings() at the time of the call, and
 * ConnectChanged() hooks the caller's slot to the settings signal.
 */
#include "media/number_settings.h"

#include "app/settings.h"
#include "app/signals.h"

namespace {

class UserSettings final : public NumberSettings {
 public:
  uint32_t InsidePhoneLength() const override { return CurrentSettings().sp_insidephlen; }
  std::string LocalCode() const override { return CurrentSettings().sp_localcode; }
  std::string NationCode() const override { return CurrentSettings().sp_ationcode; }
  std::string VirtualNumber() const override { return CurrentSettings().sp_virtualnum; }
  bool OutsideLineDial() const override { return CurrentSettings().sp_otdirectdial; }
  std::string OutsideLinePrefix() const override { return CurrentSettings().sp_outdialfristnum; }
  bool IpDial() const override { return CurrentSettings().sp_pstnipdail; }
  std::string IpDialCode() const override { return CurrentSettings().sp_ipdialcode; }

  boost::signals2::connection ConnectChanged(std::function<void()> slot) override {
    return SettingsChangedSignal().connect(std::move(slot));
  }
};

}  // namespace

// Built on first use and shared by all callers; the object has no state of its own, only the
// lookups.
NumberSettings& UserNumberSettings() {
  static UserSettings settings;
  return settings;
}
