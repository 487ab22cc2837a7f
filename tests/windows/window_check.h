#pragma once
// A window looked at as a user meets it, from its widgets: every visible control lies inside the
// window's visible area (or inside a scroll area), no control is covered by another widget, every
// text of a label, button, check box, radio button, group, combo box choice, header, list row and
// tree item fits its control and none of the program's reads as cut (only the user's data in a list
// column the rules name may be cut, its whole text in a tooltip), every text a window draws itself
// (IPaintedTexts) is whole, inside it and under none of its controls (only outside data may be cut,
// its whole text in the window's tooltip), and every window the program opens stands above a
// visible window of its own and carries a title.
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace lindro::test {

// Two widgets the skin lays over each other on purpose, by object name (a control id) or class
// name of the covering (upper) and the covered (lower) widget; what lies inside the covering one
// covers on the same grounds.
struct AllowedOverlap {
  const char* upper;
  const char* lower;
  const char* why;
};

// A list column of the user's data whose cells are cut at the end on purpose, their whole text in
// the row's tooltip (the list's object name, the column); with a pattern, only texts it finds
// something in. The program's own texts are never cut.
struct AllowedElision {
  const char* list;
  int column;
  const char* why;
  const char* pattern = nullptr;
};

// A top-level window that stands on its own over the desktop, owned by no window of the program
// (its object name, a template id).
struct AllowedOwnWindow {
  const char* window;
  const char* why;
};

struct WindowRules {
  std::vector<AllowedOverlap> overlaps = {};
  std::vector<AllowedElision> elisions = {};
  std::vector<AllowedOwnWindow> ownWindows = {};
};

// One line per fault, naming the widget by its class, object name and text. window is a shown
// top-level window.
std::vector<std::string> CheckWindow(QWidget& window, const WindowRules& rules);

// Every visible top-level window other than the main window: a transient parent that is visible
// (unless the rules let it stand on its own), and a title of its own or the program's, never the
// executable's name.
std::vector<std::string> CheckOwnedWindows(const QWidget* mainWindow, const WindowRules& rules);

// The script a language asks of the texts the program owns: under zh_TW no Simplified character
// (OpenCC's Simplified-to-Taiwan conversion leaves each text as it is), under English no CJK
// character; Simplified Chinese asks nothing of them.
enum class TextScript { kAny, kTraditional, kNoCjk };

struct LanguageRules {
  TextScript script = TextScript::kAny;
  // The user's own data the window may show (names, messages, file names), in any script: each
  // is taken out of a text before the text is judged.
  std::vector<QString> userTexts = {};
};

// A text the program owns in a window and the widget that shows it: labels, buttons, group
// titles, combo choices, headers, list rows, tree items, tooltips, placeholders, menus, the pages
// of its text browsers, the title.
struct OwnText {
  const QWidget* widget;
  QString text;
};
std::vector<OwnText> OwnTexts(QWidget& window);

// One line per text of the window that breaks the language's rule, naming its widget.
std::vector<std::string> CheckLanguage(QWidget& window, const LanguageRules& rules);

// The widget as the lines above name it.
std::string DescribeWidget(const QWidget* widget);

}  // namespace lindro::test
