// The settings record, the data store's record read at every start, from any bytes: as an archive
// in UTF-8 or the ANSI code page, or as the fixed record of the oldest versions. What was read,
// written and read again is what was read (protected passwords included).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "app/data_store.h"
#include "app/settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/codepage/codepage.h"

namespace {

// Saved as the data store saves it (which also marks passwords read in the clear as stored
// protected), then read again.
SettingsRecord ReadBack(SettingsRecord& record, int codePage) {
  const auto path = fuzz::Scratch() / "Settings.dat";
  std::wstring baseName;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    FUZZ_CHECK(record.ServeStoreRequest(OpSave, 210, codePage, path, baseName, nullptr, &out));
    FUZZ_CHECK(out.flush());
  }
  std::ifstream in(path, std::ios::binary);
  SettingsRecord again;
  FUZZ_CHECK(again.LoadFromArchive(in, codePage));
  return again;
}

SettingsRecord ReadLegacyAgain(const SettingsRecord& record) {
  const auto path = fuzz::Scratch() / "PhoneParam.dat";
  lindro::test::WriteFileBytes(path, record.ToLegacyRecord());
  SettingsRecord again;
  FUZZ_CHECK(again.LoadLegacy(path));
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::Folders();
    platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
    return true;
  }();
  (void)ready;
  fuzz::Input input(data, size);
  const uint8_t mode = input.Byte() % 3;
  const std::string bytes(input.Rest());

  if (mode == 2) {
    // The fixed record holds texts in the ANSI code page: what it cannot hold was lost on the
    // first writing, so the record written a second time is compared.
    const auto path = fuzz::Scratch() / "PhoneParam.dat";
    lindro::test::WriteFileBytes(path, bytes);
    SettingsRecord record;
    FUZZ_CHECK(record.LoadLegacy(path));
    lindro::test::WriteFileBytes(path, record.ToLegacyRecord());
    SettingsRecord again;
    FUZZ_CHECK(again.LoadLegacy(path));
    FUZZ_CHECK(ReadLegacyAgain(again) == again);
    FUZZ_CHECK(again.ToLegacyRecord() == record.ToLegacyRecord());
    return 0;
  }

  const int codePage = mode == 0 ? 65001 : 0;
  std::istringstream in(bytes);
  SettingsRecord record;
  if (!record.LoadFromArchive(in, codePage)) return 0;
  SettingsRecord again = ReadBack(record, codePage);
  // The ANSI code page cannot hold every character read: the text written is what stays.
  if (codePage == 65001)
    FUZZ_CHECK(again == record);
  else
    FUZZ_CHECK(ReadBack(again, codePage) == again);
  return 0;
}
