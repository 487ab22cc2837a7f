// The small ini reader and the two location tables built on it, from any file: every line the
// reader hands on is whole (no line break inside a key, value or section), and the file written
// back from what it handed on reads the same again.
#include <cstdint>
#include <string>
#include <vector>

#include "app/text.h"
#include "fuzz/fuzz_support.h"
#include "media/phone_number.h"

namespace {

struct Event {
  std::wstring section, key, value;
  bool sectionEnd = false;
  bool operator==(const Event&) const = default;
};

class Recorder : public SimpleIniParser {
 public:
  std::vector<Event> events;

 protected:
  int OnKeyValue(const std::wstring& key, const std::wstring& value) override {
    FUZZ_CHECK(key.find(L'\n') == std::wstring::npos && value.find(L'\n') == std::wstring::npos);
    FUZZ_CHECK(key.find(L'=') == std::wstring::npos);
    events.push_back({section_, key, value, false});
    return 0;
  }
  int OnSectionEnd() override {
    FUZZ_CHECK(section_.find(L'\n') == std::wstring::npos);
    events.push_back({section_, L"", L"", true});
    return 0;
  }
};

std::vector<Event> Read(const std::filesystem::path& path) {
  Recorder recorder;
  FUZZ_CHECK(recorder.ParseFile(path) == 0);
  return recorder.events;
}

std::string Line(const std::wstring& text) { return WStringToMultiByte(text, CP_UTF8_PAGE) + "\r\n"; }

// The file the events came from, as far as the reader can tell: each section ends with its end
// event, and lines before the first header belong to no section.
std::string Written(const std::vector<Event>& events) {
  std::string out = "\xEF\xBB\xBF";
  size_t begin = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (!events[i].sectionEnd) continue;
    const std::wstring& section = events[i].section;
    size_t at = begin;
    for (; at < i && events[at].section != section; ++at) out += Line(events[at].key + L"=" + events[at].value);
    out += Line(L"[" + section + L"]");
    for (; at < i; ++at) out += Line(events[at].key + L"=" + events[at].value);
    begin = i + 1;
  }
  for (size_t at = begin; at < events.size(); ++at) out += Line(events[at].key + L"=" + events[at].value);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = fuzz::Scratch() / "table.ini";
  lindro::test::WriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<Event> events = Read(path);

  CPhoneNumberAX::NationTable nations;
  CPhoneNumberAX::NationNumberReader nationReader(nations);
  FUZZ_CHECK(nationReader.ParseFile(path) == 0);
  CPhoneNumberAX::AreaTables areas;
  CPhoneNumberAX::AreaNumberReader areaReader(areas);
  FUZZ_CHECK(areaReader.ParseFile(path) == 0);

  lindro::test::WriteFileBytes(path, Written(events));
  FUZZ_CHECK(Read(path) == events);
  return 0;
}
