// The records made of the server's messages, and the files made of them, byte for byte against
// python3's struct built from the documented layouts.
#include "clientapi/records.h"

#include <gtest/gtest.h>

#include "clientapi/packet.h"
#include "clientapi/server_commands.h"
#include "clientapi/shared_files.h"
#include "support/test_support.h"
#include "tests/netmoor/reference.h"

using namespace netmoor;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;
using netmoor_test::FromHex;
using netmoor_test::Hex;

namespace {

// The texts go to the script as hex, so Repeat('1', 12) is 31 twelve times over, 24 digits.
std::string Repeat(char c, std::size_t n) { return Hex(std::string(n, c)); }

// One message body to feed to a reader, and the bytes that must come out of it.
struct Reference {
  std::vector<uint8_t> body;
  std::string record;  // hex
};

// Each line the script prints must hold two words, the body and the record. A lone "-" stands for
// an empty body, because an empty word would vanish when the line is split at blanks. A line of
// another shape fails the test and is left out, so callers check the size of the result before
// they index it.
std::vector<Reference> References(const std::string& json) {
  std::vector<Reference> out;
  for (auto& words : netmoor_test::RunReference("record_reference.py", json)) {
    EXPECT_EQ(words.size(), 2u);
    if (words.size() == 2) out.push_back({words[0] == "-" ? std::vector<uint8_t>() : FromHex(words[0]), words[1]});
  }
  return out;
}

}  // namespace

TEST(Records, UserInfoFromTheProfileReply) {
  // Texts shorter than, as long as, and longer than their fields; 8-bit (GBK) text; empty ones.
  std::string texts = "\"" + Hex(std::string("Zhang San")) + "\", \"" + Hex(std::string("1980-02-29")) +
                      "\", \"c9cccfb5\", \"" + Repeat('1', 12) + "\", \"\", \"" + Repeat('m', 49) + "\", \"" +
                      Repeat('e', 31) + "\", \"\", \"" + Hex(std::string("010-12345678")) +
                      "\", \"d6d0b9fa\", \"b1b1bea9\", \"b1b1bea9cad0\", \"\", \"" + Repeat('w', 60) + "\", \"" +
                      Hex(std::string("100080")) + "\", \"" + Repeat('x', 250) + "\"";
  // The client id 16909060 is 0x01020304, the value given to ReadUserInfo below; its four bytes
  // differ, so a wrong byte order would show.
  auto refs = References(R"([{"kind": "user_info", "client": 16909060, "gender": 1, "texts": [)" + texts + "]}]");
  ASSERT_EQ(refs.size(), 1u);
  InPacket body(refs[0].body.data(), refs[0].body.size());
  UserInfoRecord record = ReadUserInfo(body, 0x01020304);
  // The whole struct is compared, so the bytes after the end of a short text count too and must
  // match the script's.
  EXPECT_EQ(Hex(&record, sizeof record), refs[0].record);
  EXPECT_STREQ(record.birthday, "1980-02-29");
  // Twelve 1s went in and eleven come out, the last byte of the field being kept for the
  // terminator.
  EXPECT_EQ(std::string(record.text2), "11111111111");  // cut to the field less one byte
  EXPECT_EQ(record.gender, 1);
  // A text that is cut must still be read to its end, or the next field would start in the middle
  // of it.
  EXPECT_EQ(body.remaining(), 0u);
}

TEST(Records, SmcInfoFromTheInformationReply) {
  // The first reply has ordinary values; the second has the largest 32-bit number and a services
  // text of 600 bytes without a line break.
  auto refs = References(R"([
    {"kind": "smc_info", "left1": 17, "left2": 3, "granted1": 100, "granted2": 50, "services": ")" +
                         Hex(std::string("title\n1|A\n3|B")) + R"("},
    {"kind": "smc_info", "left1": 4294967295, "left2": 0, "granted1": 1, "granted2": 2, "services": ")" +
                         Repeat('s', 600) + R"("}])");
  ASSERT_EQ(refs.size(), 2u);
  for (const auto& ref : refs) {
    InPacket body(ref.body.data(), ref.body.size());
    SmcInfoRecord record = ReadSmcInfo(body);
    EXPECT_EQ(Hex(&record, sizeof record), ref.record);
  }
}

TEST(Records, ServerMessageWithItsSortKey) {
  // The sort key is the first even position of the number table that holds 0: here 4; in the
  // second message no even position holds 0, so it is 0. The second text is cut to 535 bytes.
  auto refs = References(R"([
    {"kind": "server_message", "id": 77, "type": 1, "a": 1700000000, "b": 0, "c": 65535, "d": 254, "e": 7,
     "f": 3000000000, "numbers": [30, 0, 28800, 30600, 0, 0, 72000, 72600, 0, 0, 0, 0, 0, 0, 0, 9],
     "text": ")" + Hex(std::string("12345678http://ads/p.gif|http://ads/")) +
                         R"("},
    {"kind": "server_message", "id": 4294967295, "type": 0, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6,
     "numbers": [1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0], "text": ")" +
                         Repeat('t', 600) + R"("}])");
  ASSERT_EQ(refs.size(), 2u);
  InPacket first(refs[0].body.data(), refs[0].body.size());
  ServerMessageRecord record = ReadServerMessage(first);
  EXPECT_EQ(Hex(&record, sizeof record), refs[0].record);
  // Position 1 holds 0 as well, but it is odd and must be passed over; 0 holds 30 and 2 holds
  // 28800, so 4 is the first match.
  EXPECT_EQ(record.sortKey, 4u);
  InPacket second(refs[1].body.data(), refs[1].body.size());
  record = ReadServerMessage(second);
  EXPECT_EQ(Hex(&record, sizeof record), refs[1].record);
  // Here the zeros stand at odd positions only, and each even position holds 1.
  EXPECT_EQ(record.sortKey, 0u);
}

TEST(Records, ScheduleListIntoItsFile) {
  TempDir dir;
  SharedFiles files;
  files.setLocations(dir.path(), dir / "FuncCfg.ini");
  auto refs = References(R"([{"kind": "schedule", "records": [
    {"id": 5001, "sender": 10001, "receiver": 13912345678, "flag": 1, "send": 1700000000, "value": 0, "count": 2,
     "listed": 1699999000, "local": 42, "text": ")" +
                         Hex(std::string("\xc4\xe3\xba\xc3 hello")) + R"("},
    {"id": 4294967295, "sender": 18446744073709551615, "receiver": 1, "flag": 255, "send": 0, "value": 65535,
     "count": 65535, "listed": 4294967295, "local": 4294967295, "text": ")" +
                         Repeat('y', 2100) + R"("}]},
    {"kind": "schedule", "records": []}])");
  ASSERT_EQ(refs.size(), 2u);
  for (const auto& ref : refs) {
    InPacket body(ref.body.data(), ref.body.size());
    auto records = ReadScheduleList(body);
    // Both replies go to the same file, so the second write has to replace the two records of the
    // first and not add to them.
    ASSERT_TRUE(files.writeScheduleList(records));
    EXPECT_EQ(Hex(ReadFileBytes(dir / "schedule_sms.dat")), ref.record);
  }
  // An empty list still writes the file, which then holds four zero bytes and no record.
  EXPECT_EQ(ReadFileBytes(dir / "schedule_sms.dat"), std::string(4, '\0'));
}

// A count beyond what the message holds makes up no records.
TEST(Records, ScheduleListTakesOnlyTheRecordsTheMessageHolds) {
  const std::vector<uint8_t> body = {0xFF, 0xFF, 0, 0, 0, 9};  // count 65535, then 4 stray bytes
  InPacket packet(body.data(), body.size());
  EXPECT_TRUE(ReadScheduleList(packet).empty());
}

TEST(Records, MessageListsIntoTheirFiles) {
  TempDir dir;
  SharedFiles files;
  files.setLocations(dir.path(), dir / "FuncCfg.ini");
  // In order: the msgid file before the merge, after the merge and after the mark, then the
  // msglist file for three ids and for none.
  auto refs = References(R"([
    {"kind": "msgid", "entries": [[8, 1], [9, 0], [10, 1]]},
    {"kind": "msgid", "entries": [[7, 0], [8, 1], [9, 0]]},
    {"kind": "msgid", "entries": [[7, 0], [8, 1], [9, 1]]},
    {"kind": "msglist", "ids": [7, 8, 9]},
    {"kind": "msglist", "ids": []}])");
  ASSERT_EQ(refs.size(), 5u);

  // The starting file comes from the script and not from the library, so the merge has to read the
  // documented layout and not just its own output.
  WriteFileBytes(dir / "msgid.dat", [&] {
    auto bytes = FromHex(refs[0].record);
    return std::string(bytes.begin(), bytes.end());
  }());
  // The file holds 8, 9 and 10 with flags 1, 0 and 1. After the merge it holds just the ids given:
  // 7 is new with flag 0, 8 and 9 keep their flags, and 10 is dropped.
  auto merge = files.mergeMessageIds({7, 8, 9});
  EXPECT_EQ(merge.result, SharedFiles::Merge::Result::Done);
  // Of the ids given, 8 and 9 were in the file, but only 8 had its flag set.
  EXPECT_EQ(merge.held, std::vector<uint32_t>{8});
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msgid.dat")), refs[1].record);

  // Marking turns the flag of 9 from 0 to 1 and leaves the other entries as they were.
  EXPECT_EQ(files.markMessageReceived(9), SharedFiles::MarkResult::Marked);
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msgid.dat")), refs[2].record);
  // An id that is not in the file is reported and not added; the file stays the same byte for
  // byte.
  EXPECT_EQ(files.markMessageReceived(42), SharedFiles::MarkResult::NotListed);
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msgid.dat")), refs[2].record);

  ASSERT_TRUE(files.writeMessageList({7, 8, 9}));
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msglist.dat")), refs[3].record);
  ASSERT_TRUE(files.writeMessageList({}));
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msglist.dat")), refs[4].record);
}
