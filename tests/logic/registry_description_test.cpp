// Reading driver description files into a driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "logic/driver/device.h"
#include "logic/driver/driver_description.h"
#include "logic/driver/profile.h"
#include "support/test_support.h"

using namespace Logic::Phone::Driver;
namespace fs = std::filesystem;

namespace {

// Joins the fixture folder below the source tree with a file name, so a test names a file such as
// "full.ini" and nothing more.
std::string Fixture(const std::string& name) {
  return (lindro::test::SourceDir() / "tests/logic/fixtures/driver" / name).string();
}

// A driver that only reads its description.
class DescribedDriver : public Base {
 public:
  // The tests ask for the name, library path and protocol flags right after construction, with no
  // opening or probing call in between.
  explicit DescribedDriver(std::string path) : Base(std::move(path)) {}
  bool Probe() override { return false; }
  bool QueryState() override { return false; }
  void Nop() override {}
  bool SyncClock() override { return false; }
  bool SelectMode(int32_t) override { return false; }
  bool HookOff() override { return false; }
  bool HangUp() override { return false; }
  bool DialString(const std::string&) override { return false; }
  bool Flash(int32_t) override { return false; }
  bool SetSwitches(const DeviceSwitches&, bool) override { return false; }
  bool Rescan() override { return false; }
  bool Open() override { return false; }
  void Close() override {}
};

}  // namespace

TEST(DriverDescription, KeyCodeMaps) {
  using Map = std::map<int32_t, int32_t>;
  // A piece is a number, a colon and a number, each with an optional sign. In "17:16,22:25;30:255"
  // the comma and the semicolon cut three pieces, giving 17 to 16, 22 to 25 and 30 to 255. "7:8:9"
  // gives 7 to 8, because reading stops after the second number.
  struct Case {
    const wchar_t* text;
    Map expected;
  } cases[] = {
      {L"", {}},
      {L"17:16", {{17, 16}}},
      {L"17:16,22:25;30:255", {{17, 16}, {22, 25}, {30, 255}}},
      {L" ,;17:16 ;;, \t22:25 ", {{17, 16}, {22, 25}}},  // runs of separators count as one
      {L"1:2,1:3", {{1, 2}}},                              // the first mapping of a number wins
      {L"+10:-11", {{10, -11}}},
      {L"-12:13junk", {{-12, 13}}},  // the rest of a piece is ignored
      {L"7:8:9", {{7, 8}}},
      {L"1 :2", {}},  // the colon must follow the number at once
      {L"a:3,4:,5:x,:6,:,-:1,1:+", {}},
      {L"bad,3:4", {{3, 4}}},  // a bad piece does not spoil the others
  };
  // The wide text is copied character by character into a narrow string for the failure message,
  // which works because the texts are plain ASCII.
  for (const Case& c : cases) EXPECT_EQ(ParseKeyCodeMap(c.text), c.expected) << std::string(c.text, c.text + wcslen(c.text));
}

TEST(DriverDescription, LibraryPathIsTakenFromTheDescriptionsFolder) {
  // The name of the description file is dropped and its folder becomes the base:
  // "/opt/l/Driver/a.ini" with "libsim.so" gives "/opt/l/Driver/libsim.so".
  EXPECT_EQ(ResolveLibraryPath("/opt/l/Driver/a.ini", L"libsim.so"), "/opt/l/Driver/libsim.so");
  EXPECT_EQ(ResolveLibraryPath("/opt/l/Driver/a.ini", L"../libsim.so"), "/opt/l/libsim.so");
  // A backslash counts as a folder separator here too, so descriptions may use either kind.
  EXPECT_EQ(ResolveLibraryPath("/opt/l/Driver/a.ini", L"sub\\libsim.so"), "/opt/l/Driver/sub/libsim.so");
  EXPECT_EQ(ResolveLibraryPath("/opt/l/Driver/a.ini", L"./x/../libsim.so"), "/opt/l/Driver/libsim.so");
  // An entry without a library must stay empty. Joined to the folder it would name the folder
  // itself, and a caller could not tell that no library was given.
  EXPECT_EQ(ResolveLibraryPath("/opt/l/Driver/a.ini", L""), "");
}

TEST(DriverDescription, DriverReadsItsDeviceSectionAndStartsDetached) {
  DescribedDriver driver(Fixture("full.ini"));
  EXPECT_EQ(driver.GetName(), L"Sim Adapter");
  EXPECT_EQ(driver.GetLibraryPath(), (fs::path(Fixture("full.ini")).parent_path() / "lib/libsim.so").string());
  EXPECT_EQ(driver.GetLockName(), "LindroDriverExists:Sim Adapter");
  EXPECT_EQ(driver.GetProtocolProperty(), (DeviceProtocolProperty{true, false, true}));
  // -1 means that no device is attached. The model name, capability and volume range stay at their
  // defaults until AttachDevice picks a model.
  EXPECT_EQ(driver.GetHardwareType(), -1);
  EXPECT_EQ(driver.GetModelName(), L"");
  EXPECT_EQ(driver.GetCapability(), DeviceCapability{});
  EXPECT_EQ(driver.GetVolumeRange(), DeviceVolumeRange{});
  EXPECT_FALSE(driver.IsOpened());
  // The driver was built directly and never handed to a registry, so it knows none.
  EXPECT_EQ(driver.GetRegistry(), nullptr);
}

TEST(DriverDescription, AttachReadsTheModelOfTheHardwareType) {
  DescribedDriver driver(Fixture("full.ini"));

  driver.AttachDevice(3);
  EXPECT_EQ(driver.GetHardwareType(), 3);
  EXPECT_EQ(driver.GetModelName(), L"Model Three");
  DeviceCapability three;
  three.hasSelfCapture = three.hasSelfPlayback = three.hasLineCapture = three.hasLinePlayback = true;
  three.hasHandset = three.hasHandFreeToPc = three.autoDialPresetOnLineUse = true;
  three.keyCodeMap = {{17, 16}, {22, 25}, {30, 255}};
  EXPECT_EQ(driver.GetCapability(), three);
  // Seven different values in the order of the fields, so that two swapped keys would show.
  EXPECT_EQ(driver.GetVolumeRange(), (DeviceVolumeRange{1, 2, 3, 4, 5, 6, 7}));

  // A model name longer than the first read's buffer is read whole, and so are its sections.
  driver.AttachDevice(4);
  EXPECT_EQ(driver.GetModelName(), L"Model Four with a name far longer than sixty-three characters, read whole at once");
  // No DetachDevice comes between the two attaches. Comparing with a fresh capability proves that
  // nothing of Model Three remains, such as its flags or its key code map.
  DeviceCapability four;
  four.hasIdleCapture = true;
  EXPECT_EQ(driver.GetCapability(), four);
  EXPECT_EQ(driver.GetVolumeRange(), DeviceVolumeRange{});

  // An unknown type takes the driver's name as its model, with the sections of that name.
  driver.AttachDevice(9);
  EXPECT_EQ(driver.GetModelName(), L"Sim Adapter");
  DeviceCapability named;
  named.hasAudioCapture = true;
  EXPECT_EQ(driver.GetCapability(), named);
  EXPECT_EQ(driver.GetVolumeRange().playbackMax, 9);

  // Detaching brings back the values the driver had before its first attach.
  driver.DetachDevice();
  EXPECT_EQ(driver.GetHardwareType(), -1);
  EXPECT_EQ(driver.GetModelName(), L"");
  EXPECT_EQ(driver.GetCapability(), DeviceCapability{});
  EXPECT_EQ(driver.GetVolumeRange(), DeviceVolumeRange{});
  // The protocol flags belong to the driver, not to the model.
  EXPECT_TRUE(driver.GetProtocolProperty().hasHardwareType);
}

TEST(DriverDescription, MissingKeysReadAsDefaults) {
  DescribedDriver driver(Fixture("sparse.ini"));
  EXPECT_EQ(driver.GetName(), L"Sparse");
  EXPECT_EQ(driver.GetLibraryPath(), "");
  EXPECT_EQ(driver.GetProtocolProperty(), DeviceProtocolProperty{});
  // An empty [DeviceNames] entry counts as none.
  driver.AttachDevice(1);
  EXPECT_EQ(driver.GetModelName(), L"Sparse");
  EXPECT_EQ(driver.GetCapability(), DeviceCapability{});
  EXPECT_EQ(driver.GetVolumeRange(), DeviceVolumeRange{});

  // A file that does not exist raises no error: every value reads as empty, and the lock name
  // shrinks to its bare prefix.
  DescribedDriver missing(Fixture("no-such-file.ini"));
  EXPECT_EQ(missing.GetName(), L"");
  EXPECT_EQ(missing.GetLockName(), "LindroDriverExists:");
  // The fallback for an unknown type is the driver's name, which is empty here, so the model name
  // is empty as well.
  missing.AttachDevice(3);
  EXPECT_EQ(missing.GetModelName(), L"");
  EXPECT_EQ(missing.GetCapability(), DeviceCapability{});
}

TEST(DriverDescription, BadValuesReadAsTheirLeadingNumber) {
  DescribedDriver driver(Fixture("bad.ini"));
  EXPECT_EQ(driver.GetName(), L"Bad Values");
  // The expected path lies one folder above the fixture's own, hence the two parent_path calls.
  EXPECT_EQ(driver.GetLibraryPath(), (fs::path(Fixture("bad.ini")).parent_path().parent_path() / "bad.so").string());
  // "yes" is 0, "-1" is not 0, an empty value is 0.
  EXPECT_EQ(driver.GetProtocolProperty(), (DeviceProtocolProperty{false, true, false}));

  driver.AttachDevice(2);
  EXPECT_EQ(driver.GetModelName(), L"Bad Model");
  DeviceCapability expected;
  // Reading stops at the first character that is no digit: "12abc" gives 12, which is not 0 and
  // sets the flag, while "0x1" gives 0.
  expected.hasLineCapture = true;  // "12abc"; "0x1" and "true" read as 0, a comment is no key
  expected.keyCodeMap = {{7, 8}, {10, -11}, {-12, 13}};
  EXPECT_EQ(driver.GetCapability(), expected);
  // A negative volume such as -5 is kept as read and not clamped to 0.
  EXPECT_EQ(driver.GetVolumeRange(), (DeviceVolumeRange{-5, 0, 12, 0, 0, 0, 0}));
}

TEST(DriverDescription, ProfileValues) {
  lindro::test::TempDir dir;
  const std::string file = (dir / "p.ini").string();
  // 300 characters are far more than the sixty-three that the first read can take, so the value
  // has to be read again with more room.
  const std::wstring longValue(300, L'x');
  // The file has CRLF line ends and blanks around 42, and neither may end up in the values.
  lindro::test::WriteFileBytes(file, "[S]\r\nlong=" + std::string(300, 'x') + "\r\nnum= 42 \r\n");
  const ProfileSection section(file, L"S");
  EXPECT_EQ(section.Value(L"long").ReadString(), longValue);
  EXPECT_EQ(section.Value(L"num").ReadInt(), 42);
  EXPECT_TRUE(section.Value(L"num").ReadBool());
  EXPECT_EQ(section.Value(L"none").ReadString(), L"");
  EXPECT_EQ(section.Value(L"none").ReadInt(), 0);
  // No default profile here: an empty path reads as nothing.
  EXPECT_EQ(ProfileValue("", L"S", L"num").ReadInt(), 0);
  // "long" has a value in the file written above, so an empty result shows that the empty path
  // does not fall back to a file used before.
  EXPECT_EQ(ProfileValue("", L"S", L"long").ReadString(), L"");
}

TEST(DriverDescription, FallbackDeviceHasNoDescription) {
  // Dummy takes no path and answers like a detached driver whose description is empty, with type
  // -1.
  Dummy dummy;
  EXPECT_EQ(dummy.GetName(), L"");
  EXPECT_EQ(dummy.GetLibraryPath(), "");
  EXPECT_EQ(dummy.GetCapability(), DeviceCapability{});
  EXPECT_EQ(dummy.GetHardwareType(), -1);
}
