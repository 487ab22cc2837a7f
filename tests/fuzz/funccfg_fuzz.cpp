// The function-configuration file from any bytes, as an edited or damaged installation may ship
// it: every key reads from one parse, a value written reads back, and the write leaves every other
// key as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every key of the file as the program reads it.
std::vector<std::wstring> Everything(const FuncCfgFile& file) {
  std::vector<std::wstring> out;
  auto add = [&out](auto value) {
    if constexpr (std::is_same_v<decltype(value), std::wstring>)
      out.push_back(value);
    else if constexpr (std::is_same_v<decltype(value), std::string>)
      out.push_back(std::wstring(value.begin(), value.end()));
    else
      out.push_back(std::to_wstring(value));
  };
  add(file.EnableTextCapture());
  add(file.EnableVipFakeBusy());
  add(file.EnableAutoBackup());
  add(file.EnablePasswordExit());
  add(file.EnableEncrypt());
  add(file.EnableService());
  add(file.ModuleButtons());
  for (int i = -1; i < 10; ++i) add(file.IsModuleEnabled(i));
  for (const std::wstring& button : file.MainButtons()) add(button);
  add(file.WinMainTitle());
  add(file.RedirectFlashDetectTimeout());
  add(file.UseMci());
  add(file.ServerIPAddress());
  add(file.ServerPort());
  add(file.StatId());
  add(file.BatchDialCollapsedGroup());
  add(file.BatchDialInsertAudio());
  add(file.BatchDialPersistent());
  add(file.BatchDialAutoNext());
  add(file.HelpFileName());
  add(file.ImportHelp());
  add(file.AirMeetingNumber());
  add(file.MainAdDefaultLink());
  add(file.ReLoginTry(1));
  add(file.ReLoginTry(3));
  add(file.RetToMainFreeWait());
  add(file.EncryptWaitMinutes());
  add(file.DelIEWhenLostFocus());
  add(file.ServiceLink());
  add(file.NetWorkLink());
  add(file.RegisterLink());
  add(file.DownloadUrl());
  add(file.EnableGroupMailSms());
  add(file.SelfSendRecvSms());
  add(file.SelfSendNumber());
  add(file.SmsSendIntervalTicks());
  add(file.SmsTextCharCount());
  add(file.SmsMaxRecvNumber());
  add(file.AutoFixedAccountTime());
  add(file.KeepAliveUrl());
  add(file.UpdateUrl());
  add(file.PackageUrl());
  add(file.AnsiCodePage());
  add(file.EnableSmsSign());
  add(file.SmsSignasLine());
  add(file.DefSmsSign());
  for (const std::wstring& signature : file.SmsSignatures()) add(signature);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory: the bytes are read and written as the platform reads and writes the file, without
  // the disk (the copy and the safe replacement of the file are the same for any bytes).
  FuncCfgFile file(FuncCfgFile::InMemory{std::string(reinterpret_cast<const char*>(data), size)});
  FUZZ_CHECK(file.SelfSendNumber().size() <= 21);
  FUZZ_CHECK(file.SmsSendIntervalTicks() >= 1 && file.SmsTextCharCount() >= 1);
  const std::vector<std::wstring> before = Everything(file);
  // Every key came from one parse of the file.
  FUZZ_CHECK(file.ParseCount() == 1);

  const std::wstring value = L"\u4e2d\u6587 value 7";
  FUZZ_CHECK(file.WriteString(kSectionExtParam, L"FuzzOwnKey", value));
  FUZZ_CHECK(file.ReadString(kSectionExtParam, L"FuzzOwnKey") == value);
  FUZZ_CHECK(Everything(file) == before);
  // The written file was parsed once more, for every key read after the write.
  FUZZ_CHECK(file.ParseCount() == 2);
  return 0;
}
