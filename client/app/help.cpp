#include "app/help.h"

#include <system_error>

#include "app/common_helpers.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "platform/codepage/codepage.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

fs::path FindHelpFile(const fs::path& programFolder, const std::wstring& name, uint16_t languageId) {
  if (name.empty()) return {};
  const std::string narrow = cp::NativePath(name).native();
  fs::path localized = programFolder / (narrow + "-" + std::to_string(languageId) + ".chm");
  if (IsFile(localized)) return localized;
  fs::path plain = programFolder / (narrow + ".chm");
  if (IsFile(plain)) return plain;
  return {};
}

std::wstring GetHelpFilePath() {
  LanguageManager& language = GetLanguageManager();
  fs::path path = FindHelpFile(language.ProgramFolder(), GetFuncCfg().HelpFileName(), language.LanguageId());
  return cp::WidePath(path);
}

std::wstring HelpShellTarget(const std::wstring& path, const std::wstring& topic) {
  return topic.empty() ? path : path + L"::" + topic;
}

bool ShowHelpTopic(const std::wstring& topic, const std::wstring& helpFileName, const std::wstring& helpFilePath,
                   const HelpWindowRaiser& raiseWindow, const HelpOpener& open) {
  // No name configured means no help: an untitled window is not the help.
  if (helpFileName.empty()) return false;
  if (raiseWindow && raiseWindow(helpFileName)) return true;
  if (helpFilePath.empty()) return false;
  return open(HelpShellTarget(helpFilePath, topic)) > 32;
}

bool ShowHelpTopic(const std::wstring& topic, const HelpWindowRaiser& raiseWindow) {
  return ShowHelpTopic(topic, GetFuncCfg().HelpFileName(), GetHelpFilePath(), raiseWindow, OpenWithShell);
}
