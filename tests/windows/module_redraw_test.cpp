// What the screen shows of the module views: the offscreen platform's backing store holds what was
// painted, piece by piece, as a screen does; a fresh picture of the window shows what it should
// hold. Any difference is a line or an edge left behind by a control that moved or shrank. And the
// frames a view's skin draws around its lists, edits and panes hold their controls: none runs
// through a control the view shows.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mainwnd/lindro_dlg.h"
#include "support/test_support.h"
#include "ui/skin_manager.h"
#include "ui/skinned_dialog.h"
#include "windows/program_windows.h"
#include "windows/window_check.h"

namespace lindro::test {
namespace {

// The window as the screen shows it now.
QImage OnScreen(QWidget& window) {
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The window painted afresh.
QImage Fresh(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The part of the rectangle where the two pictures differ, empty when none.
QRect Difference(const QImage& a, const QImage& b, const QRect& area) {
  QRect differs;
  const QRect inside = area & a.rect() & b.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) differs |= QRect(x, y, 1, 1);
  return differs;
}

std::string Describe(const QRect& r) {
  return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height()) + ")";
}

void SavePicture(const QImage& picture, const std::string& name) {
  const std::filesystem::path folder = DistDir().parent_path() / "screenshots" / "windows";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(picture.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
}

// The lines a skinned view draws itself, under its controls: the pixels of its own painting (its
// children left out) that differ from its background and have the colour of the skin's frames.
// Where a line passes through the inside of a control the view shows (more than its edge pixel), it
// crosses that control: the frame does not hold it. One line per control crossed.
std::vector<std::string> LinesThroughControls(QWidget& view) {
  QImage own(view.size(), QImage::Format_RGB32);
  own.fill(Qt::white);
  view.render(&own, QPoint(), QRegion(view.rect()), QWidget::DrawWindowBackground);
  QImage background(view.size(), QImage::Format_RGB32);
  {
    QPainter painter(&background);
    painter.fillRect(background.rect(), view.palette().brush(QPalette::Window));
  }
  SkinManager& skin = GetSkinManager();
  const std::set<QRgb> frameColours = {
      skin.ColourOrRed(std::vector<std::wstring>{L"border.topLeft", L"border"}).rgb(),
      skin.ColourOrRed(std::vector<std::wstring>{L"border.bottomRight", L"border"}).rgb()};
  std::vector<std::string> crossings;
  for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || !child->isVisibleTo(&view)) continue;
    const QRect inside = child->geometry().adjusted(1, 1, -1, -1) & own.rect();
    QRect line;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        if (own.pixel(x, y) != background.pixel(x, y) && frameColours.count(own.pixel(x, y))) line |= QRect(x, y, 1, 1);
    if (!line.isEmpty())
      crossings.push_back("a frame line " + Describe(line) + " runs through " + DescribeWidget(child) + " at " +
                          Describe(child->geometry()));
  }
  return crossings;
}

TEST(ModuleRedraw, SwitchingTheAssistantsCategoriesLeavesNothingOfTheOtherOnScreen) {
  ProgramSession session(kWindowLanguages[0]);
  CLindroDlg& main = session.main();
  main.ShowModule(5);
  ProgramSession::Settle();
  QWidget* view = main.EnsureModuleView(5);
  ASSERT_NE(view, nullptr);
  auto* tree = view->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  // Calendar, service numbers, calendar: each switch is looked at as the screen keeps it.
  const char* names[] = {"service numbers", "calendar"};
  for (int category : {0, 1, 0, 1}) {
    tree->setCurrentItem(tree->topLevelItem(category));
    ProgramSession::Settle();
    const QRect area(view->mapTo(&main, QPoint(0, 0)), view->size());
    const QImage screen = OnScreen(main);
    const QRect stale = Difference(screen, Fresh(main), area);
    EXPECT_TRUE(stale.isEmpty()) << "after switching to the " << names[category] << ", the screen keeps "
                                 << Describe(stale) << " of what it showed before";
    // What the user sees after each switch, to look at.
    SavePicture(screen, category == 0 ? "assistant-switched-services-en.png" : "assistant-switched-calendar-en.png");
  }
}

// Each module view as it first shows, in every language, and the assistant on each of its
// categories: the screen holds what a full repaint draws, and no frame of the skin crosses a control.
TEST(ModuleRedraw, EachModuleViewFirstShowsWhatAFullRepaintDrawsWithNoFrameAcrossItsControls) {
  const char* const modules[] = {"", "cards", "call-history", "recordings", "sms", "assistant", "network"};
  for (const WindowLanguage& language : kWindowLanguages) {
    ProgramSession session(language);
    CLindroDlg& main = session.main();
    for (int module = 1; module <= 6; ++module) {
      main.ShowModule(module);
      ProgramSession::Settle();
      QWidget* view = main.EnsureModuleView(module);
      ASSERT_NE(view, nullptr) << modules[module];
      ASSERT_EQ(main.currentModule(), module);
      const std::string name = std::string(modules[module]) + " in " + language.name;
      const QRect area(view->mapTo(&main, QPoint(0, 0)), view->size());
      const QImage first = OnScreen(main);
      const QRect stale = Difference(first, Fresh(main), area);
      EXPECT_TRUE(stale.isEmpty()) << name << ": the first picture differs from a full repaint at " << Describe(stale);
      SavePicture(first, std::string("module-first-") + modules[module] + "-" + language.name + ".png");
      for (const std::string& crossing : LinesThroughControls(*view)) ADD_FAILURE() << name << ": " << crossing;
      if (module != 5) continue;
      // The assistant opens on the calendar; its service numbers show the detail pane.
      auto* tree = view->findChild<QTreeWidget*>();
      ASSERT_TRUE(tree && tree->topLevelItemCount() == 2);
      tree->setCurrentItem(tree->topLevelItem(0));
      ProgramSession::Settle();
      for (const std::string& crossing : LinesThroughControls(*view))
        ADD_FAILURE() << name << " on the service numbers: " << crossing;
      SavePicture(OnScreen(main), std::string("module-first-assistant-services-") + language.name + ".png");
      tree->setCurrentItem(tree->topLevelItem(1));
      ProgramSession::Settle();
    }
  }
}

}  // namespace
}  // namespace lindro::test
