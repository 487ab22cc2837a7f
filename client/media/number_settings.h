#pragma once
// What the number service reads of the user's settings, and when it hears of their changes.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <string>

class NumberSettings {
 public:
  virtual ~NumberSettings() = default;

  // Numbers not longer than this are internal (extension) numbers.
  virtual uint32_t InsidePhoneLength() const = 0;
  // The user's own area code and nation code as entered ("010", "10", "0086", "+86").
  virtual std::string LocalCode() const = 0;
  virtual std::string NationCode() const = 0;
  // The prefix the line puts before incoming numbers.
  virtual std::string VirtualNumber() const = 0;
  // The outside-line prefix of a switchboard, and whether it is dialled.
  virtual bool OutsideLineDial() const = 0;
  virtual std::string OutsideLinePrefix() const = 0;
  // The IP-dial prefix for calls that are not local, and whether it is dialled.
  virtual bool IpDial() const = 0;
  virtual std::string IpDialCode() const = 0;

  // The slot runs after every change of the settings.
  virtual boost::signals2::connection ConnectChanged(std::function<void()> slot) = 0;
};

// The user's settings record (CurrentSettings) and SettingsChangedSignal.
NumberSettings& UserNumberSettings();
