// The network manager's files, written by python struct from their layouts: the advert file
// "Adinfos.Dat", "schedule_sms.dat" and "msglist.dat", and the advertisement page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "account_test_support.h"
#include "platform/paths/damaged_files.h"
#include "sms/sms_info.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"

using account_test::MakeFile;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// The current time for every manager built from Env, so that validity ranges in the files can be
// written relative to it.
constexpr int64_t kNow = 1'700'000'000;
constexpr int64_t kDay = 86400;

// Gives each test its own program, data and store folders and a clock that stands still. A manager
// reads its files while it is constructed, so a test writes them first and then builds the
// manager.
class NetworkFilesTest : public ::testing::Test {
 protected:
  NetworkManagerEnvironment Env() {
    NetworkManagerEnvironment env;
    env.programFolder = program.path();
    env.dataFolder = data.path();
    env.localAreaCode = [] { return std::string("21"); };
    env.now = [] { return kNow; };
    env.secondsOfDay = [] { return 0u; };
    // The manager gets a pointer to the fixture's store. Managers are locals of the test bodies
    // and so are gone before the store is.
    env.store = [this] { return &store; };
    // Twelve characters with '1' in second place count as a mobile number behind a trunk zero:
    // "013900139000" does, while "02112345678" has eleven and does not.
    env.mobileWithTrunkZero = [](const std::string& number) { return number.size() == 12 && number[1] == '1'; };
    return env;
  }
  // An advert record as JSON, valid now for area 21 unless told otherwise.
  static std::string Advert(uint32_t id, const std::string& extra = "") {
    // The extra fields come last, so a key given again there, such as "area":10, takes the place
    // of the default.
    return "{\"id\":" + std::to_string(id) + ",\"from\":" + std::to_string(kNow - kDay) +
           ",\"until\":" + std::to_string(kNow + kDay) + ",\"area\":21" + extra + "}";
  }
  void WriteAdverts(const std::string& records, const std::string& header = "Lumavex Ad Ver:1.00.00") {
    MakeFile("advert", data.path() / "Adinfos.Dat", "{\"header\":\"" + header + "\",\"records\":[" + records + "]}");
  }
  // Keeps the manager's own order, so comparing the result checks the sorting as well as the
  // selection.
  static std::vector<uint32_t> Ids(const NetworkManager& manager) {
    std::vector<uint32_t> ids;
    for (const auto& m : manager.ServerMessages()) ids.push_back(m.id);
    return ids;
  }

  TempDir program;
  TempDir data;
  TempDir storeFolder;
  SmsManager store{storeFolder.path()};
};

// Seconds are held between 0 and 86400, and both ends are valid. The four values outside, 86401,
// -1, INT32_MIN and UINT32_MAX, each write one log line, which gives the four line breaks counted.
TEST(AdvertSeconds, HeldToADay) {
  struct Case {
    int64_t seconds;
    uint32_t kept;
  } cases[] = {{0, 0}, {1859, 1859}, {86400, 86400}, {86401, 86400}, {-1, 0}, {INT32_MIN, 0}, {UINT32_MAX, 86400}};
  testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(ClampAdvertSeconds(c.seconds), c.kept) << c.seconds;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
}

TEST_F(NetworkFilesTest, AdvertFileKeepsOnlyCurrentMessagesOfTheArea) {
  fs::create_directories(data.path() / "AdData");
  const fs::path picture = data.path() / "AdData" / "other.bmp";
  const fs::path outside = data.path() / "x";
  WriteFileBytes(picture, std::string(20, 'p'));
  WriteFileBytes(outside, std::string(20, 'p'));
  // Its validity ended a day before kNow, so it is dropped by date although its area is right.
  const std::string yesterday = "{\"id\":2,\"from\":" + std::to_string(kNow - 3 * kDay) +
                                ",\"until\":" + std::to_string(kNow - kDay) + ",\"area\":21}";
  // Messages 3 and 4 are for area 10 and are dropped, and a dropped message takes its picture file
  // with it. The path of message 4 starts in AdData but climbs out through "..", so that file must
  // survive.
  WriteAdverts(Advert(1) + "," + yesterday + "," +
               Advert(3, ",\"area\":10,\"path\":\"" + picture.string() + "\"") + "," +
               Advert(4, ",\"area\":10,\"path\":\"" + (data.path() / "AdData" / ".." / "x").string() + "\"") + "," +
               Advert(5));
  NetworkManager manager(Env());
  EXPECT_EQ(Ids(manager), (std::vector<uint32_t>{1, 5}));
  EXPECT_FALSE(fs::exists(picture));
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(NetworkFilesTest, ForeignOrShortAdvertFilesLoadNothing) {
  // A header that differs in the last digit, an empty one and one that is a character short: the
  // whole text has to match.
  for (const char* header : {"Lumavex Ad Ver:1.00.01", "", "Lumavex Ad Ver:1.00.0"}) {
    WriteAdverts(Advert(1), header);
    NetworkManager manager(Env());
    EXPECT_TRUE(manager.ServerMessages().empty()) << header;
  }
  // A count larger than the file: the whole records only.
  MakeFile("advert", data.path() / "Adinfos.Dat", "{\"count\":9,\"records\":[" + Advert(1) + "," + Advert(2) + "]}");
  std::string bytes = ReadFileBytes(data.path() / "Adinfos.Dat");
  // Two records make 44 + 2 * 904 = 1852 bytes. Without the last 100, the second record has 804 of
  // its 904 bytes and is left out, whatever the count says.
  WriteFileBytes(data.path() / "Adinfos.Dat", bytes.substr(0, bytes.size() - 100));
  NetworkManager manager(Env());
  EXPECT_EQ(Ids(manager), std::vector<uint32_t>{1});
}

// An advert file other than the store writes (cut short, a count past its records, bytes past
// them, another header, or larger than the store ever writes, which is not read at all) is told as
// damaged, once, and its original is kept by its name as "Adinfos.Dat.damaged" before the list is
// written again. A file as the store writes it, and an empty one, are not.
TEST_F(NetworkFilesTest, ADamagedAdvertFileIsToldAndItsOriginalKeptBeforeTheListIsWrittenAgain) {
  const fs::path file = data.path() / "Adinfos.Dat";
  MakeFile("advert", file, "{\"records\":[" + Advert(1) + "," + Advert(2) + "]}");
  const std::string whole = ReadFileBytes(file);
  struct Case {
    // Each case writes the file its own way and names the messages expected from it, and whether
    // it counts as damaged.
    const char* name;
    std::function<void()> make;
    std::vector<uint32_t> loaded;
    bool damaged;
  };
  const Case cases[] = {
      {"as the store writes it", [&] { WriteFileBytes(file, whole); }, {1, 2}, false},
      {"empty", [&] { WriteFileBytes(file, ""); }, {}, false},
      {"cut inside its second record", [&] { WriteFileBytes(file, whole.substr(0, whole.size() - 100)); }, {1}, true},
      {"cut inside its header", [&] { WriteFileBytes(file, whole.substr(0, 30)); }, {}, true},
      {"with bytes past its records", [&] { WriteFileBytes(file, whole + "tail"); }, {1, 2}, true},
      {"under another header", [&] { WriteFileBytes(file, "Other" + whole.substr(5)); }, {}, true},
      {"two gigabytes",
       [&] {
         // The file starts as a valid one, so its size alone is the reason for reading nothing. It
         // is grown sparse, which avoids writing two gigabytes to disk.
         WriteFileBytes(file, whole);
         lindro::test::GrowSparse(file, std::uint64_t{2} << 30);
       },
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Damage is told once per file and all cases use the same path, so the record of earlier cases
    // has to be cleared, as does the copy they left.
    platform::paths::ForgetDamagedFiles();
    fs::remove(data.path() / "Adinfos.Dat.damaged");
    c.make();
    // The inode tells whether the kept file is the original under a new name or a copy of its
    // bytes, which would have an inode of its own. It must be read before the manager touches the
    // file.
    const uint64_t inode = lindro::test::InodeAt(file);
    const uintmax_t size = fs::file_size(file);
    testing::internal::CaptureStderr();
    NetworkManager manager(Env());
    EXPECT_EQ(Ids(manager), c.loaded);
    // Taken before the save, so the notice must come from the reading, even if nothing is ever
    // written.
    const auto notices = platform::paths::TakeDamagedFileNotices();
    ASSERT_TRUE(manager.SaveAdvertInfo());
    const std::string said = testing::internal::GetCapturedStderr();
    // An empty file ends here too: it loads nothing but gives no notice and leaves no copy.
    if (!c.damaged) {
      EXPECT_TRUE(notices.empty());
      EXPECT_FALSE(fs::exists(data.path() / "Adinfos.Dat.damaged"));
      continue;
    }
    ASSERT_EQ(notices.size(), 1u) << said;
    EXPECT_EQ(notices[0].file, file);
    EXPECT_EQ(notices[0].copy, data.path() / "Adinfos.Dat.damaged");
    EXPECT_NE(said.find(file.string() + " was read with damage"), std::string::npos) << said;
    EXPECT_EQ(lindro::test::InodeAt(data.path() / "Adinfos.Dat.damaged"), inode) << "the original, by its name";
    EXPECT_EQ(fs::file_size(data.path() / "Adinfos.Dat.damaged"), size);
    // The new file parses again and has exactly the records that were loaded, so what was
    // unreadable lives on in the kept original.
    EXPECT_EQ(ParseAdvertFile(ReadFileBytes(file))->size(), c.loaded.size()) << "the list written anew";
  }
}

TEST_F(NetworkFilesTest, StartupQueueTakesTopSortKeysLargestFirst) {
  // The keys are 1, 0, 3 and 2 times 2^24, with 255 as the remainder of the second. A key below
  // 2^24 does not enter the queue, so message 2 is missing and the others come as 3, 4, 1.
  WriteAdverts(Advert(1, ",\"sortkey\":16777216") + "," + Advert(2, ",\"sortkey\":255") + "," +
               Advert(3, ",\"sortkey\":50331648") + "," + Advert(4, ",\"sortkey\":33554432"));
  NetworkManager manager(Env());
  EXPECT_EQ(manager.StartupQueue(), (std::vector<uint32_t>{3, 4, 1}));
}

TEST_F(NetworkFilesTest, SaveWritesShownFlagsAsZerosAndThePicturePath) {
  fs::create_directories(data.path() / "AdData");
  WriteFileBytes(data.path() / "AdData" / "a.jpg", std::string(40, 'j'));
  // The window covers the whole day, so the scan below falls into it. The flags are stored as ones
  // to show that they do not survive loading and saving.
  WriteAdverts(Advert(7, ",\"kind\":1,\"text\":\"12345678http://ads.example/p/a.jpg|http://example.com\","
                         "\"shown\":[1,1,1,1,1,1,1,1],\"windows\":[0,86399]"));
  NetworkManager manager(Env());
  ASSERT_EQ(manager.ServerMessages().size(), 1u);
  // A copy from before the scan, which sets a flag in the manager's own record. The saved bytes
  // are compared with this copy.
  const AdShowCtrl held = manager.ServerMessages()[0];
  // The path is made of the data folder's AdData and the last part of the picture's address. The
  // picture counts as ready because that file exists.
  EXPECT_EQ(std::string(held.picturePath), (data.path() / "AdData" / "a.jpg").string());
  EXPECT_EQ(held.pictureReady, 1);
  manager.ScanServerMessages(100);  // not bound: nothing posted, the flag set
  ASSERT_EQ(manager.ServerMessages()[0].shown[0], 1);
  ASSERT_TRUE(manager.SaveAdvertInfo());

  const std::string bytes = ReadFileBytes(data.path() / "Adinfos.Dat");
  // A 44 byte header and one record of 904 bytes.
  ASSERT_EQ(bytes.size(), 44u + 904u);
  // The header text has 22 characters and is filled with zeros to 40 bytes.
  EXPECT_EQ(bytes.substr(0, 40), std::string("Lumavex Ad Ver:1.00.00") + std::string(18, '\0'));
  // The record begins with its eight shown flags. They are written as zeros although the first is
  // set in memory, so the message can be shown again after the next start.
  EXPECT_EQ(bytes.substr(44, 8), std::string(8, '\0'));
  // The picture path follows the flags, at 44 + 8 = 52.
  EXPECT_EQ(bytes.substr(52, held.picturePath[0] ? std::strlen(held.picturePath) : 0), std::string(held.picturePath));
  // The rest is the record as held.
  EXPECT_EQ(bytes.substr(44 + 8), std::string(reinterpret_cast<const char*>(&held) + 8, 904 - 8));
}

// A data folder under a home folder named in Chinese: an advert whose picture is still to come
// keeps the path the picture is to have there.
TEST_F(NetworkFilesTest, AdvertsInADataFolderUnderAChineseName) {
  const fs::path folder = data.path() / "张三" / "Corvel";
  fs::create_directories(folder);
  MakeFile("advert", folder / "Adinfos.Dat",
           "{\"records\":[" +
               Advert(7, ",\"kind\":1,\"text\":\"12345678http://ads.example/p/a.jpg|http://example.com\"") + "]}");
  NetworkManagerEnvironment env = Env();
  env.dataFolder = folder;
  NetworkManager manager(env);
  // The path must come through in UTF-8 unharmed. There is no AdData folder here, so the picture
  // is not ready, yet the path is already filled in.
  ASSERT_EQ(manager.ServerMessages().size(), 1u);
  EXPECT_EQ(std::string(manager.ServerMessages()[0].picturePath), (folder / "AdData" / "a.jpg").string());
  EXPECT_EQ(manager.ServerMessages()[0].pictureReady, 0);
}

TEST_F(NetworkFilesTest, ProgramFolderCopySeedsTheUsersWhenLarger) {
  // The program's file has two records, 1852 bytes, against 948 for the user's single one, so it
  // replaces the user's list as a whole; message 9 is not merged in.
  MakeFile("advert", program.path() / "Adinfos.Dat", "{\"records\":[" + Advert(1) + "," + Advert(2) + "]}");
  WriteAdverts(Advert(9));
  {
    NetworkManager manager(Env());
    EXPECT_EQ(Ids(manager), (std::vector<uint32_t>{1, 2}));
  }
  // Now the sizes are the other way round and the user's own list stays.
  MakeFile("advert", program.path() / "Adinfos.Dat", "{\"records\":[" + Advert(1) + "]}");
  WriteAdverts(Advert(8) + "," + Advert(9));
  NetworkManager manager(Env());
  EXPECT_EQ(Ids(manager), (std::vector<uint32_t>{8, 9}));
}

// The program folder's list takes the place of a smaller one of the user's; a damaged one is kept
// first.
TEST_F(NetworkFilesTest, ADamagedListOfTheUsersIsKeptBeforeTheProgramsCopyTakesItsPlace) {
  platform::paths::ForgetDamagedFiles();
  MakeFile("advert", program.path() / "Adinfos.Dat", "{\"records\":[" + Advert(1) + "," + Advert(2) + "]}");
  const fs::path file = data.path() / "Adinfos.Dat";
  MakeFile("advert", file, "{\"records\":[" + Advert(8) + "," + Advert(9) + "]}");
  // The cut leaves 958 bytes: the header, one whole record and ten bytes of the second. That is
  // both damaged and smaller than the program's 1852 bytes, so keeping the original and replacing
  // it come together.
  const std::string cut = ReadFileBytes(file).substr(0, 44 + 904 + 10);
  WriteFileBytes(file, cut);
  const uint64_t inode = lindro::test::InodeAt(file);
  testing::internal::CaptureStderr();
  NetworkManager manager(Env());
  // Ends the capture so that the expected damage message stays out of the test output.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Ids(manager), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(lindro::test::InodeAt(data.path() / "Adinfos.Dat.damaged"), inode);
  // The kept file has the cut bytes and the old inode, so the program's copy was not written into
  // the user's file in place.
  EXPECT_EQ(ReadFileBytes(data.path() / "Adinfos.Dat.damaged"), cut);
  ASSERT_EQ(platform::paths::TakeDamagedFileNotices().size(), 1u);
}

TEST_F(NetworkFilesTest, MessageListRemovesUnlistedAndSortsBySortKey) {
  WriteAdverts(Advert(1, ",\"sortkey\":30") + "," + Advert(2, ",\"sortkey\":10") + "," + Advert(3, ",\"sortkey\":20"));
  NetworkManager manager(Env());
  // An empty list removes nothing and does not sort either: the order stays 1, 2, 3 although the
  // keys are 30, 10, 20.
  MakeFile("msglist", data.path() / "msglist.dat", "{\"ids\":[]}");
  manager.LoadMessageList();
  EXPECT_EQ(Ids(manager), (std::vector<uint32_t>{1, 2, 3}));
  // Message 2 is not listed and goes, and the unknown id 99 is passed over. The rest is sorted by
  // key, 20 before 30.
  MakeFile("msglist", data.path() / "msglist.dat", "{\"ids\":[3,1,99]}");
  manager.LoadMessageList();
  EXPECT_EQ(Ids(manager), (std::vector<uint32_t>{3, 1}));
}

TEST_F(NetworkFilesTest, ScheduleFileListsItsMessagesInTheStore) {
  ASSERT_TRUE(store.Load());
  // Stored as an ordinary outgoing message. Loading the schedule has to mark this entry as
  // scheduled instead of adding another.
  SmsInfo* known = store.AddOrUpdate(kSmsOutgoing, L"s", L"r", L"known", nullptr, "20240101120000");
  ASSERT_NE(known, nullptr);
  const uint32_t knownId = known->id;
  // 2024-03-05 06:07:08 local time
  std::tm local{};
  // Years count from 1900 and months from 0, so 124 and 2 mean March 2024.
  local.tm_year = 124, local.tm_mon = 2, local.tm_mday = 5, local.tm_hour = 6, local.tm_min = 7, local.tm_sec = 8;
  // Leaves it to mktime to find out whether daylight saving time applies, so the test holds in any
  // time zone.
  local.tm_isdst = -1;
  const auto listed = static_cast<uint32_t>(std::mktime(&local));
  // Records are per receiver: two of the three share local id 500 and belong to one message with
  // two receivers. Of these two, just the first has a listed time.
  MakeFile("schedule", data.path() / "schedule_sms.dat",
           "{\"records\":[{\"receiver\":13800138000,\"local_id\":" + std::to_string(knownId) +
               ",\"text\":\"first\"},{\"receiver\":2112345678,\"local_id\":500,\"listed_time\":" +
               std::to_string(listed) + ",\"text\":\"later\"},{\"receiver\":13900139000,\"local_id\":500,\"text\":\"x\"}]}");
  NetworkManager manager(Env());
  // Counts records, so the message with two receivers counts twice.
  EXPECT_EQ(manager.ScheduleCount(), 3u);
  EXPECT_TRUE(store.FindById(knownId)->IsScheduled());
  const SmsInfo* added = store.FindById(500);
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->IsScheduled());
  // The new store entry takes its time from the listed time, converted to local time.
  EXPECT_EQ(added->time.year, 2024);
  EXPECT_EQ(added->time.month, 3);
  EXPECT_EQ(added->time.day, 5);
  EXPECT_EQ(added->time.hour, 6);
  EXPECT_EQ(added->time.minute, 7);
  EXPECT_EQ(added->time.second, 8);

  std::wstring receivers, text;
  // Receivers are gathered from all records with the id, each followed by a semicolon. The text is
  // that of the first such record, "later", not the "x" of the second.
  ASSERT_TRUE(manager.GetScheduleSmsText(500, receivers, text));
  // Last first; the mobile number loses its trunk zero, the fixed one keeps it.
  EXPECT_EQ(receivers, L"13900139000;02112345678;");
  EXPECT_EQ(text, L"later");
  EXPECT_FALSE(manager.GetScheduleSmsText(501, receivers, text));
  // The store reads a scheduled body through the manager.
  store.SetScheduledSource(&manager);
  std::wstring sender;
  // The store has no body of its own for id 500, which came from the schedule file, so the text
  // must come from the manager.
  ASSERT_TRUE(store.ReadBody(added, sender, receivers, text));
  EXPECT_EQ(text, L"later");
}

TEST_F(NetworkFilesTest, ScheduleFileWithACountBeyondItsRecords) {
  MakeFile("schedule", data.path() / "schedule_sms.dat",
           "{\"count\":1000,\"records\":[{\"receiver\":1,\"local_id\":1},{\"receiver\":2,\"local_id\":2}]}");
  NetworkManager manager(Env());
  EXPECT_EQ(manager.ScheduleCount(), 2u);
  // One byte is too short to give any record. Loading again must drop the two records held from
  // before instead of keeping them.
  WriteFileBytes(data.path() / "schedule_sms.dat", "\x01");
  manager.LoadScheduleSms();
  EXPECT_EQ(manager.ScheduleCount(), 0u);
}

TEST_F(NetworkFilesTest, AdvertPageEscapesServerTexts) {
  fs::create_directories(data.path() / "AdData");
  WriteFileBytes(data.path() / "AdData" / "pic.gif", std::string(20, 'g'));
  const fs::path page = data.path() / "ad.htm";
  // The quote in the link would close the href attribute and let the script tag into the page if
  // it were written as it stands.
  ASSERT_TRUE(WriteAdvertPage(page, (data.path() / "AdData" / "pic.gif").string(),
                              "http://x.example/\"><script>alert(1)</script>", data.path()));
  const std::string html = ReadFileBytes(page);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("href=\"http://x.example/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""), std::string::npos);
  // A picture inside the data folder is written relative to it, with a forward slash, though the
  // path was given in full.
  EXPECT_NE(html.find("src=\"AdData/pic.gif\""), std::string::npos);
  EXPECT_NE(html.find("charset=gb2312"), std::string::npos);

  struct Case {
    const char* picture;
    const char* link;
    const char* expect;
  };
  // Each case looks at one effect. A javascript or file link becomes about:blank, in the link as
  // well as in the alt text, and a picture name that leads to a folder is replaced by the default
  // picture.
  for (const Case& c : {Case{"missing.gif", "javascript:alert(1)", "href=\"about:blank\""},
                        Case{"AdData/..", "HTTPS://ok.example/", "src=\"usbpiclogo.bmp\""},
                        Case{"pic.gif", "file:///etc/passwd", "alt=\"about:blank\""}}) {
    ASSERT_TRUE(WriteAdvertPage(page, c.picture, c.link, data.path()));
    EXPECT_NE(ReadFileBytes(page).find(c.expect), std::string::npos) << c.picture << " " << c.link;
  }
  // The extension is in capitals, so it must be recognised without regard to case. Such a file
  // goes into the page as an object with a class id, not as an image.
  WriteFileBytes(data.path() / "AdData" / "m.SWF", std::string(20, 's'));
  ASSERT_TRUE(WriteAdvertPage(page, "m.SWF", "http://a/", data.path()));
  EXPECT_NE(ReadFileBytes(page).find("D27CDB6E-AE6D-11cf-96B8-444553540000"), std::string::npos);
  EXPECT_NE(ReadFileBytes(page).find("value=\"AdData/m.SWF\""), std::string::npos);
}

}  // namespace

namespace {

TEST_F(NetworkFilesTest, AccountStateFromTheServerClientsEvents) {
  NetworkManager manager(Env());
  // Group sends count into the submitted messages; a deduction takes them off the first allowance.
  SmsSendCenter center(SmsSendCenterEnvironment{});
  manager.ConnectGroupSend(center);
  // Three from the group send and one added directly make the four submitted messages.
  center.GroupSendSucceeded(3);
  manager.AddSubmittedCount(1);
  EXPECT_EQ(manager.SubmittedCount(), 4u);
  SmcInfoRecord info{};
  info.left1 = 10;
  manager.SetSmcInfo(&info);
  EXPECT_TRUE(manager.HasSmcInfo());
  // Takes the four off left1, 10 - 4 = 6, and sets the count back to zero so that they are not
  // deducted twice.
  manager.DeductSentSms();
  EXPECT_EQ(manager.SmcInfo().left1, 6u);
  EXPECT_EQ(manager.SubmittedCount(), 0u);
  // Nine are more than the six left. The allowance is unsigned and must stop at 0, not wrap round
  // to a huge number.
  center.GroupSendSucceeded(9);
  manager.DeductSentSms();
  EXPECT_EQ(manager.SmcInfo().left1, 0u);
  manager.ResetSubmittedCount();
  // An event value of 1 stands for no record. The manager then drops the info it has, and the
  // value must not be read as an address.
  manager.SetSmcInfo(NetworkManager::EventRecord<SmcInfoRecord>(1));
  EXPECT_FALSE(manager.HasSmcInfo());

  UserInfoRecord profile{};
  profile.gender = 2;
  manager.SetUserInfo(&profile);
  EXPECT_TRUE(manager.HasUserInfo());
  EXPECT_EQ(manager.UserInfo().gender, 2);
  // With no record the profile is emptied as well, so the gender of the previous one does not
  // linger.
  manager.SetUserInfo(NetworkManager::EventRecord<UserInfoRecord>(0));
  EXPECT_FALSE(manager.HasUserInfo());
  EXPECT_EQ(manager.UserInfo().gender, 0);

  manager.SetLoginResult(0);
  manager.SetConnected(true);
  EXPECT_EQ(manager.GetLoginResult(), 0);
  // Losing the connection also ends the login: the result goes from 0 back to 1, the value an
  // unbound manager starts with.
  manager.SetConnected(false);
  EXPECT_EQ(manager.GetLoginResult(), 1);
  EXPECT_FALSE(manager.IsConnected());
}

TEST_F(NetworkFilesTest, ScansPostOncePerWindowAndClockChangesShowAgain) {
  // Message 1 has two windows, 3600 to 3660 and 7200 to 7260, each with a shown flag of its own.
  // Message 2 needs a picture that does not exist.
  WriteAdverts(Advert(1, ",\"windows\":[3600,3660,7200,7260]") + "," +
               Advert(2, ",\"kind\":1,\"text\":\"12345678http://a/missing.gif|http://b/\",\"windows\":[3600,3660]"));
  NetworkManager manager(Env());
  // The advert's picture is missing: not ready, never shown.
  for (uint32_t now : {3599u, 3600u, 3700u, 3719u, 3720u, 7200u}) manager.ScanServerMessages(now);
  // Reads the first two flags of a message, one for each window, from a copy of the record.
  auto shown = [&](size_t i) {
    const AdShowCtrl held = manager.ServerMessages().at(i);
    return std::vector<uint8_t>(held.shown, held.shown + 2);
  };
  EXPECT_EQ(shown(0), (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(shown(1), (std::vector<uint8_t>{0, 0}));
  // After a clock change the flags no longer fit the time of day. Clearing them lets both windows
  // show again.
  manager.ClearShownFlags();
  EXPECT_EQ(shown(0), (std::vector<uint8_t>{0, 0}));
  // Ready by the server's word: shown like any other.
  manager.ActivateServerMessage(2);
  // 3650 lies in the first window, so only that flag is set. The picture file is still missing, so
  // the activation by id is what made the difference.
  manager.ScanServerMessages(3650);
  EXPECT_EQ(shown(1), (std::vector<uint8_t>{1, 0}));
}

}  // namespace
