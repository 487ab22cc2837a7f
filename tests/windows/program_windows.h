#pragma once
// The program as the windows check runs it: its entries, views and dialogs installed as LindroU
// installs them, a few records in every store, and its main window over a fake phone logic, in
// one language. A session opens windows the program's way and looks at each (CheckWindow) while
// it is up; modal ones are looked at from inside their loop, then closed.
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/window_check.h"

class CLindroDlg;
struct MainDialogServices;
namespace platform::msgwin {
class QtLoop;
}

namespace lindro::test {

struct WindowLanguage {
  const char* name;        // of the pictures: en, zh_CN, zh_TW
  const char* locale;      // the user's locale
  const char* fontconfig;  // its language as fontconfig names it
  uint16_t id;             // the language id the program chooses for it
};
extern const WindowLanguage kWindowLanguages[3];

// The program's installation of its entries, its data sections and a few records in each store,
// once per process.
void InstallProgramOnce(MainDialogServices& services);
// The texts of the user's own records that the installation adds (names, messages, a task).
std::vector<QString> SampleUserTexts();

class ProgramSession {
 public:
  explicit ProgramSession(const WindowLanguage& language);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  CLindroDlg& main() { return *main_; }
  const WindowLanguage& language() const { return language_; }

  // The window shown now: its faults and those of every window the program has open are kept,
  // and its picture is written as <name>-<language>.png.
  void Look(QWidget& window, const std::string& name, const WindowRules& rules = {});

  // The control's tooltip as the user sees it, hovering over the control: the tooltip is there,
  // whole, and a picture of the window with it over its control is written as
  // <name>-<language>.png; the window's texts, its tooltips among them, are judged by the language.
  void LookAtToolTip(QWidget& window, QWidget& control, const std::string& name);

  // The next window of the program that shows goes to handle once it has settled (from inside
  // its modal loop when it has one) and is closed after it; expectations are met in order.
  void Expect(std::function<void(QWidget&)> handle);
  // Runs trigger, then lets the event loop run until every expected window was handled (or
  // none showed for a while): false when one never showed.
  bool Run(const std::function<void()>& trigger);
  // Expect and Run for one window that is looked at as it is.
  bool OpenAndLook(const std::function<void()>& trigger, const std::string& name, const WindowRules& rules = {});

  // Lets queued work (1-ms timers and posted calls) run.
  static void Settle();
  // Closes a window as its Cancel or close button does.
  static void Dismiss(QWidget& window);

  const std::vector<std::string>& problems() const { return problems_; }
  int looks() const { return looks_; }
  // Windows that showed without anyone expecting them (closed at once).
  const std::vector<std::string>& unexpected() const { return unexpected_; }

 private:
  class Catcher;

  const WindowLanguage& language_;
  // The main window's messages and timers run on the Qt loop.
  std::unique_ptr<platform::msgwin::QtLoop> loop_;
  std::unique_ptr<CLindroDlg> main_;
  std::unique_ptr<Catcher> catcher_;
  QFont desktopFont_;
  std::vector<std::shared_ptr<bool>> awaited_;
  std::vector<std::string> problems_;
  std::vector<std::string> unexpected_;
  // What the session's language asks of the program's texts.
  LanguageRules languageRules_;
  int looks_ = 0;
};

}  // namespace lindro::test
