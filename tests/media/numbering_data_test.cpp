// The shipped location tables and data file, and the generator that builds them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/text.h"
#include "media/area_location_library.h"
#include "media/phone_number.h"
#include "number_fakes.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::DistDir;
using lindro::test::FakeNumberSettings;
using lindro::test::MakeNumberService;
using lindro::test::ReadFileBytes;
using lindro::test::RunProcess;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// The service keeps the address of settings, so settings is declared first and outlives it, and a
// Tables object has to stay where it was built.
struct Tables {
  FakeNumberSettings settings;
  std::unique_ptr<CPhoneNumberAX> service;
  explicit Tables(const std::string& suffix, const fs::path& folder = DistDir()) {
    // No locator is passed, so every place these tests see comes from the map files and none from
    // the library.
    service = MakeNumberService(settings, nullptr, folder / ("NationNumberToLocation" + suffix + ".map"),
                                folder / ("AreaNumberToLocation" + suffix + ".map"));
  }
};

TEST(ShippedTables, ThreeLanguagesWithTheSameCodes) {
  Tables english(""), simplified("-2052"), traditional("-1028");
  EXPECT_GT(english.service->Nations().size(), 200u);
  ASSERT_EQ(english.service->Areas().size(), 1u);
  EXPECT_GT(english.service->Areas().at(86).size(), 300u);
  for (const Tables* other : {&simplified, &traditional}) {
    // Equal sizes together with every English code being present mean that the key sets are the
    // same; the loop alone would miss an extra code in the other language.
    ASSERT_EQ(other->service->Nations().size(), english.service->Nations().size());
    for (const auto& [code, name] : english.service->Nations()) EXPECT_EQ(other->service->Nations().count(code), 1u);
    ASSERT_EQ(other->service->Areas().at(86).size(), english.service->Areas().at(86).size());
    for (const auto& [code, name] : english.service->Areas().at(86))
      EXPECT_EQ(other->service->Areas().at(86).count(code), 1u) << code;
  }
  EXPECT_EQ(english.service->Nations().at(86), L"China");
  EXPECT_EQ(simplified.service->Nations().at(86), L"中国");
  EXPECT_EQ(traditional.service->Nations().at(86), L"中國");
  EXPECT_EQ(english.service->Nations().at(44), L"United Kingdom");
  EXPECT_EQ(english.service->Areas().at(86).at(755), L"Shenzhen");
  EXPECT_EQ(simplified.service->Areas().at(86).at(755), L"深圳");
  EXPECT_EQ(traditional.service->Areas().at(86).at(20), L"廣州");
  EXPECT_EQ(simplified.service->Areas().at(86).at(10), L"北京");
  // The program folder's files are CR LF text.
  const std::string bytes = ReadFileBytes(DistDir() / "AreaNumberToLocation.map");
  // The 14 bytes are the 6 of "[86]" with its CR LF and the 8 of "10=Beiji". Raw bytes are
  // compared because the table reader also accepts a bare LF, so parsing could not show the line
  // ending. A byte order mark would fail here too.
  EXPECT_EQ(bytes.substr(0, 14), "[86]\r\n10=Beiji");
}

TEST(ShippedTables, TheLibraryKnowsEveryAreaOfTheTable) {
  void* module = dlopen((DistDir() / "bin" / kAreaLocationLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  // dlsym returns an untyped pointer, so this cast has to match the exported function: the number,
  // a buffer that receives the answer, and the path of the data file.
  auto query = reinterpret_cast<int32_t (*)(const char*, char*, const char*)>(dlsym(module, "QueryNumArea"));
  const std::string data = (DistDir() / "data" / "AreaLocation.dat").string();
  Tables simplified("-2052");
  for (const auto& [code, city] : simplified.service->Areas().at(86)) {
    // Table codes have lost their trunk zero, so it is put back: 755 becomes "07551234567".
    const std::string number = "0" + std::to_string(code) + "1234567";
    char answer[100] = {};
    ASSERT_EQ(query(number.c_str(), answer, data.c_str()), 0) << number;
    // The answer is in code page 936 and is widened so that lengths count characters. For "广东 深圳"
    // (5) and the city "深圳" (2), the comparison starts at character 3.
    const std::wstring text = StringToWString(answer, 936);
    // "province city", or the city alone for the cities that are provinces of their own.
    EXPECT_EQ(text.substr(text.size() - city.size()), city) << number;
  }
  // Every mobile range from 130 to 199 that is in use answers with its operator.
  std::set<std::string> operators;
  for (int prefix = 130; prefix <= 199; ++prefix) {
    const std::string number = std::to_string(prefix) + "00001234";
    char answer[100] = {};
    // Here -3 still comes with text, the operator's name, unlike the 0 that came with a place
    // above. Other results are not counted, and the set merges ranges that share an operator.
    if (query(number.c_str(), answer, data.c_str()) == -3) operators.insert(answer);
  }
  EXPECT_EQ(operators.size(), 8u);  // four operators, and the satellite and resale ranges
}

TEST(ShippedTables, ParsingWithTheRealTables) {
  Tables english("");
  english.settings.localCode = "0755";
  // The service already exists when the local code is set, so the signal has to be fired for it to
  // take up the new value.
  english.settings.changed();
  const CPhoneNumberAX& service = *english.service;
  EXPECT_EQ(PhoneNumberInfo(service, "02087654321", 0).areaPart, "020");
  EXPECT_EQ(PhoneNumberInfo(service, "057112345678", 0).areaPart, "0571");
  // 852 is a nation code of its own, apart from the areas of 86.
  EXPECT_EQ(PhoneNumberInfo(service, "0085212345678", 0).nationPart, "00852");
  EXPECT_EQ(PhoneNumberInfo(service, "+44 20 7946 0000", 0).GetLocation().DisplayText(), L"United Kingdom");
  EXPECT_EQ(PhoneNumberInfo(service, "057112345678", 0).GetLocation().areaPlace, L"Hangzhou");
  // The table does hold Shenzhen under 755. The place is empty because 0755 is the local code set
  // above, and no library is present to name it.
  EXPECT_EQ(PhoneNumberInfo(service, "075512345678", 0).GetLocation().areaPlace, L"");  // the own area
}

class Generator : public ::testing::Test {
 protected:
  // Overwrites all three sources on each call, so a run never sees rows left by an earlier one.
  void Write(const std::string& nations, const std::string& areas, const std::string& mobiles) {
    fs::create_directories(tables_);
    WriteFileBytes(tables_ / "nations.txt", nations);
    WriteFileBytes(tables_ / "china_areas.txt", areas);
    WriteFileBytes(tables_ / "china_mobile.txt", mobiles);
  }
  // Returns the generator's exit status: 0 when it has built the files, anything else when it
  // refuses.
  int Run(std::string* output = nullptr) {
    return RunProcess({LINDRO_NUMBERING_GENERATOR, tables_.string(), out_.string()}, output);
  }

  // Declared before tables_ and out_, whose initialisers use it.
  TempDir folder_;
  fs::path tables_ = folder_ / "tables";
  fs::path out_ = folder_ / "out";
  // Fields are separated by tabs. 86 stands before 1 on purpose for the check of the output, which
  // has to be sorted by code.
  const std::string nations_ = "# comment\n86\tChina\t中国\t中國\n1\tUSA\t美国\t美國\n";
  // After the code come the province, the city in simplified and traditional characters, and the
  // English name. Beijing is its own province, so its answer is the city once, while 0755 gives
  // "广东 深圳".
  const std::string areas_ = "010\t北京\t北京\t北京\tBeijing\n0755\t广东\t深圳\t深圳\tShenzhen\n";
  // The second prefix lies inside the first, so a lookup has to prefer the longer match.
  const std::string mobiles_ = "139\t中国移动\trange\n1391234\t江苏 南京\tplace\n";
};

TEST_F(Generator, BuildsTheMapsAndTheDataFile) {
  Write(nations_, areas_, mobiles_);
  ASSERT_EQ(Run(), 0);
  // The comment line is gone and the codes are in numeric order, not in the order of the source.
  EXPECT_EQ(ReadFileBytes(out_ / "NationNumberToLocation.map"), "1=USA\r\n86=China\r\n");
  EXPECT_EQ(ReadFileBytes(out_ / "NationNumberToLocation-1028.map"), "1=美國\r\n86=中國\r\n");
  EXPECT_EQ(ReadFileBytes(out_ / "AreaNumberToLocation-2052.map"), "[86]\r\n10=北京\r\n755=深圳\r\n");
  EXPECT_EQ(ReadFileBytes(out_ / "AreaNumberToLocation.map"), "[86]\r\n10=Beijing\r\n755=Shenzhen\r\n");
  // The shipped library reads the data file generated here, so the generator and the library have
  // to agree on its format.
  AreaLocationLibrary library(DistDir() / "bin" / kAreaLocationLibraryName, nullptr);
  library.SetDataPath((out_ / "data" / "AreaLocation.dat").wstring());
  EXPECT_EQ(library.QueryArea("075512345678"), L"广东 深圳");
  EXPECT_EQ(library.QueryArea("01012345678"), L"北京");
  // 13912345678 begins with 1391234 and gets that place. The next number begins with 1391235,
  // which has no entry, so it falls back to the operator of range 139.
  EXPECT_EQ(library.QueryArea("13912345678"), L"江苏 南京");
  EXPECT_EQ(library.QueryArea("13912355678"), L"中国移动");
}

TEST_F(Generator, RefusesTablesItCannotBuildFaithfully) {
  struct Case {
    std::string nations, areas, mobiles, message;
  };
  // Each case adds one bad row to otherwise good tables, so nothing else can cause the refusal.
  // 07551 is refused because 0755 begins it and the shortest code wins in a lookup. The emoji has
  // no GBK form, and "755" lacks the leading zero that area codes carry in the source.
  for (const Case& c : std::vector<Case>{
           {nations_ + "86\tAgain\t再\t再\n", areas_, mobiles_, "country code repeated"},
           {nations_, areas_ + "0755\t广东\t深圳\t深圳\tShenzhen\n", mobiles_, "area code repeated"},
           {nations_, areas_ + "07551\t广东\t某\t某\tSome\n", mobiles_, "begins with"},
           {nations_, areas_ + "755\t广东\t某\t某\tSome\n", mobiles_, "bad area code"},
           {nations_, areas_, mobiles_ + "139\tx\trange\n", "mobile prefix repeated"},
           {nations_, areas_, mobiles_ + "138\tx\tsome\n", "kind"},
           {nations_, areas_ + "0999\t新疆\t\xF0\x9F\x98\x80\tx\tx\n", mobiles_, "GBK"},
           {nations_, areas_ + "0999\t新疆\n", mobiles_, "fields"},
       }) {
    Write(c.nations, c.areas, c.mobiles);
    std::string output;
    EXPECT_NE(Run(&output), 0) << c.message;
  }
}

}  // namespace
