// The call-history export, read back by python3's csv module: fields padded as the format says, a
// name with a comma and quotes kept in one field, the ANSI code page or UTF-8 with its mark, and
// nothing written when there is nothing to export or the dialog is cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/password_gates.h"
#include "app/settings.h"
#include "media/dialogs/call_history_export.h"
#include "tests/mainwnd/call_history_fakes.h"

namespace lindro::test {
namespace {

namespace cp = platform::codepage;
using P = CallHistoryPresenter;

// The rows python3's csv module reads from the file, one line each, fields joined by "|" after
// stripping their padding; the first line tells whether the file starts with the UTF-8 mark.
std::string ReadWithPythonCsv(const std::filesystem::path& path, const std::string& encoding) {
  const std::string script =
      "import csv, sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "mark = data.startswith(b'\\xef\\xbb\\xbf')\n"
      "print('utf-8-sig' if mark else 'plain')\n"
      "assert b'\\r\\n' in data and b'\\n' not in data.replace(b'\\r\\n', b'')\n"
      "text = data.decode('utf-8-sig' if mark else sys.argv[2])\n"
      "for row in csv.reader(text.splitlines(True)):\n"
      "    print('|'.join(field.strip() for field in row), len(row), sep='#')\n";
  std::string output;
  EXPECT_EQ(RunProcess({Python3(), "-c", script, path.string(), encoding}, &output), 0) << output;
  return output;
}

class CallHistoryExportTest : public CallHistoryTest {
 protected:
  std::filesystem::path Target() const { return folders_.data() / "export.csv"; }
};

TEST_F(CallHistoryExportTest, ANameWithACommaAndQuotesStaysOneField) {
  platform::codepage::SetAnsiCodePage(1252);
  CardInfo* card = AddCard(L"Li, \"Lei\"", L"", {{kFieldMobile1, "13912345678"}});
  CallRegister* call = Add(L"13912345678", kCallMissed);
  call->duration = 75;
  call->time.hour = 9;
  call->time.minute = 5;
  WithRecording(call);
  Add(L"5550001", kCallMissed);
  ASSERT_EQ(call->cardId, IdOf(card));
  P& p = Open();
  picker_->answer = cp::ToWide(Target().string(), cp::kUtf8);
  p.ExportCsv();
  ASSERT_EQ(picker_->requests.size(), 1u);
  EXPECT_FALSE(picker_->requests[0].open);
  EXPECT_EQ(picker_->requests[0].fileName, L"Missed.csv");
  EXPECT_EQ(picker_->requests[0].defaultExtension, L"csv");
  EXPECT_EQ(services_.modal, (std::vector<bool>{true, false}));
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0].text, L"2 of Missed exported");
  EXPECT_EQ(boxes_->shown[0].style, msgbox::kIconInformation);

  EXPECT_EQ(ReadWithPythonCsv(Target(), "cp1252"),
            "plain\n"
            "Recording|Name/Number|Date/Time|Duration#4\n"
            "N|0105550001|26-12-14 09:30|00:00#4\n"
            "Y|Li, \"Lei\"(13912345678)|26-12-14 09:05|01:15#4\n");
  // The padding of the format: "%4s" right-aligns N in four places; the quotes go round the padded name.
  const std::string bytes = ReadFileBytes(Target());
  EXPECT_NE(bytes.find("\r\n   N,"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\"        Li, \"\"Lei\"\"(13912345678)\""), std::string::npos) << bytes;
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(folders_.data()))
    if (entry.path().filename().string().find("export") != std::string::npos) leftovers.push_back(entry.path().filename());
  EXPECT_EQ(leftovers, std::vector<std::string>{"export.csv"}) << "no temporary file is left";
}

TEST_F(CallHistoryExportTest, TextTheCodePageCannotHoldIsWrittenAsUtf8WithTheMark) {
  platform::codepage::SetAnsiCodePage(1252);
  AddCard(L"王小明", L"", {{kFieldMobile1, "13912345678"}});
  Add(L"13912345678", kCallAnswered);
  P& p = Open();
  p.SelectCategory(P::kAnswered);
  view_.Settle();
  picker_->answer = cp::ToWide(Target().string(), cp::kUtf8);
  p.ExportCsv();
  const std::string rows = ReadWithPythonCsv(Target(), "cp1252");
  EXPECT_EQ(rows.substr(0, rows.find('\n')), "utf-8-sig");
  EXPECT_NE(rows.find("N|\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E(13912345678)|"), std::string::npos) << rows;
}

TEST_F(CallHistoryExportTest, NothingToExportOrACancelledDialogWritesNothing) {
  P& p = Open();
  picker_->answer = cp::ToWide(Target().string(), cp::kUtf8);
  p.ExportCsv();
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0].text, L"No call history to export");
  EXPECT_EQ(boxes_->shown[0].style, msgbox::kIconWarning);
  EXPECT_TRUE(picker_->requests.empty());

  Add(L"5550001", kCallMissed);
  view_.Settle();
  picker_->answer.reset();
  p.ExportCsv();
  EXPECT_EQ(picker_->requests.size(), 1u);
  EXPECT_EQ(boxes_->shown.size(), 1u) << "a cancelled dialog ends silently";
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST_F(CallHistoryExportTest, AFileThatCannotBeWrittenIsReported) {
  Add(L"5550001", kCallMissed);
  P& p = Open();
  picker_->answer = cp::ToWide((folders_.data() / "missing" / "export.csv").string(), cp::kUtf8);
  p.ExportCsv();
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0].style, msgbox::kIconError);
  EXPECT_NE(boxes_->shown[0].text.find(L"export.csv"), std::wstring::npos);
}

TEST(CallHistoryExportFormatTest, QuotesOnlyFieldsThatNeedIt) {
  EXPECT_EQ(QuoteCsvField(L"   Y"), L"   Y");
  EXPECT_EQ(QuoteCsvField(L"a,b"), L"\"a,b\"");
  EXPECT_EQ(QuoteCsvField(L"say \"hi\""), L"\"say \"\"hi\"\"\"");
  EXPECT_EQ(QuoteCsvField(L"two\nlines"), L"\"two\nlines\"");
  const std::string bytes = FormatCallHistoryExport(L"%4s,%s\n", {L"R", L"N", L"", L""}, {{L"Y", L"x\ny", L"", L""}});
  EXPECT_EQ(bytes, "   R,N\r\n   Y,\"x\r\ny\"\r\n");
}

}  // namespace
}  // namespace lindro::test
