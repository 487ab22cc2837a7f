/*
 * Checks the manager that answers colours, numbers, brushes, bitmaps, fonts and regions from the
 * current skin and its parents. The fixture writes a default skin and two others, "blue" and
 * "green", and a test picks one with SetSkin before it asks by key. Answers are cached until a
 * skin of another name is set, so a test that rewrites a file goes to another skin and back before
 * it looks again. The same change repaints registered windows and sends new fonts, and a settings
 * signal can set it off.
 */
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <boost/signals2/signal.hpp>
#include <cstring>
#include <filesystem>

#include "app/settings.h"
#include "app/signals.h"
#include "platform/codepage/codepage.h"
#include "ui/skin_manager.h"
#include "ui/skin_test_folder.h"

namespace fs = std::filesystem;

namespace {

// Counts its paints and font changes.
class CountingWidget : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;
  int fontChanges = 0;

 protected:
  // Draws nothing; only the number of calls matters.
  void paintEvent(QPaintEvent*) override { ++paints; }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange) ++fontChanges;
    // The base class must still see the event, so that the widget reacts to changes as a plain one
    // does.
    QWidget::changeEvent(event);
  }
};

// Settings under the test's control. Changing the name alone tells nobody; the test fires the
// signal by hand, so it decides when the manager looks.
class FakeSkinSettings : public ISkinSettings {
 public:
  std::wstring name = L"default";
  boost::signals2::signal<void()> changed;
  std::wstring SkinName() override { return name; }
  boost::signals2::connection ConnectChanged(std::function<void()> slot) override { return changed.connect(slot); }
};

// Keeps look-ups and fallbacks in the order they arrive and drops their kinds, so a test compares
// keys, results and order only.
class RecordingObserver : public ISkinLookupObserver {
 public:
  std::vector<std::pair<std::wstring, bool>> lookups;
  std::vector<std::wstring> fallbacks;
  void OnSkinLookup(SkinLookupKind, const std::wstring& key, bool found) override { lookups.emplace_back(key, found); }
  void OnSkinFallback(SkinFallback, const std::wstring& what) override { fallbacks.push_back(what); }
};

// A 4 x 2 BMP of 24 bits: left half of the colour left, right half right.
std::string Bmp24(QRgb left, QRgb right) {
  // The file header of 14 bytes and the info header of 40, zeroed; fields not set below stay 0,
  // and the pixels are appended behind them.
  std::string bytes(54, '\0');
  // Writes a number with its low byte first, as BMP wants it: 78 becomes 4E 00 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Four pixels of 3 bytes make 12, already a multiple of four, so the rows need no padding.
  // Another width, such as 5, would need padding bytes after each row.
  const int width = 4, height = 2, stride = 12;
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54 + stride * height);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bytes[26] = 1;
  bytes[28] = 24;
  // BMP stores the bottom row first. Both rows are alike here, so the order of y makes no
  // difference to the picture.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      QRgb c = x < width / 2 ? left : right;
      // The bytes of a 24-bit pixel go blue, green, red.
      bytes.push_back(static_cast<char>(qBlue(c)));
      bytes.push_back(static_cast<char>(qGreen(c)));
      bytes.push_back(static_cast<char>(qRed(c)));
    }
  return bytes;
}

class SkinManagerTest : public SkinTestFolder {
 protected:
  // The empty files are there for their folders: a skin counts as existing by its folder 0 or
  // 2052, and settings cannot select one that does not exist. "blue" and "green" name no parent,
  // so theirs is "default".
  void SetUp() override {
    Write("default/skin.ini",
          "shared : \"#010203\"\nonlyparent : 7\nbutton { color : \"#000000\" }\nflag : off\n"
          "font.title : ParentFace\n");
    Write("default/0/skin.ini", "");
    Write("blue/skin.ini", "shared : \"#0a0b0c\"\nbutton.Hover.color : \"#ffffff\"\nsize : \"12, 34\"\n");
    Write("blue/0/skin.ini", "");
    Write("green/0/skin.ini", "shared : \"#00ff00\"\nfont.title : \"Green Face\"\n");
  }
  // Made anew for each test, before SetUp writes the files, and starts on the skin named
  // "default".
  SkinManager manager_;
};

// "shared" stands in both skins and comes from "blue"; "onlyparent" and "flag" come from
// "default". The word "off" reads as 0, which stays distinct from the empty answer for a missing
// key.
TEST_F(SkinManagerTest, ChildShadowsParentAndParentFillsIn) {
  manager_.SetSkin(SkinNode(L"blue"));
  EXPECT_EQ(manager_.GetColour(L"shared"), QColor(10, 11, 12));
  EXPECT_EQ(manager_.GetColour(L"SHARED"), QColor(10, 11, 12));
  EXPECT_EQ(manager_.GetInt(L"onlyparent"), 7);
  EXPECT_EQ(manager_.GetInt(L"flag"), 0);
  EXPECT_EQ(manager_.GetInt(L"missing"), std::nullopt);
  EXPECT_EQ(manager_.GetPair(L"size"), std::make_pair(12, 34));
  EXPECT_EQ(manager_.GetPair(L"nothing"), std::nullopt);
}

TEST_F(SkinManagerTest, CandidateFormsTakeTheFirstKeyWithAnAnswer) {
  manager_.SetSkin(SkinNode(L"blue"));
  auto sections = SkinStateCandidates(L"ok", L"button", SkinItemState{false, false, true, false});
  auto keys = SkinManager::MakeCandidates(sections, L".color");
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"ok.Hover.color", L"ok.color", L"button.Hover.color", L"button.color"}));
  // Neither "ok" key exists, so the third candidate answers with the white of "blue"; the black
  // "button.color" of "default" comes after it in the list.
  EXPECT_EQ(manager_.GetColour(keys), QColor(255, 255, 255));
  auto resting = SkinManager::MakeCandidates(SkinStateCandidates(L"ok", L"button", {}), L".color");
  EXPECT_EQ(manager_.GetColour(resting), QColor(0, 0, 0));  // from the parent skin
  EXPECT_EQ(manager_.GetColour(std::vector<std::wstring>{L"x", L"y"}), std::nullopt);
  EXPECT_EQ(manager_.GetInt(std::vector<std::wstring>{L"x", L"onlyparent"}), 7);
  EXPECT_FALSE(manager_.GetBrush(std::vector<std::wstring>{L"x", L"y"}).has_value());
}

// An absence is cached like a value: "late" was asked for before it was written and stays absent.
// Setting the same name again keeps the caches; going to "green" and back drops them and reads the
// file anew.
TEST_F(SkinManagerTest, AnswersAndAbsencesAreCachedUntilTheSkinChanges) {
  manager_.SetSkin(SkinNode(L"blue"));
  EXPECT_EQ(manager_.GetColour(L"shared"), QColor(10, 11, 12));
  EXPECT_EQ(manager_.GetInt(L"late"), std::nullopt);
  Write("blue/skin.ini", "shared : \"#ffffff\"\nlate : 5\n");
  manager_.SetSkin(SkinNode(L"blue"));  // the same name: nothing happens
  EXPECT_EQ(manager_.GetColour(L"shared"), QColor(10, 11, 12));
  EXPECT_EQ(manager_.GetInt(L"late"), std::nullopt);
  manager_.SetSkin(SkinNode(L"green"));
  manager_.SetSkin(SkinNode(L"blue"));
  EXPECT_EQ(manager_.GetColour(L"shared"), QColor(255, 255, 255));
  EXPECT_EQ(manager_.GetInt(L"late"), 5);
}

// The chain is walked skin by skin, and within one skin an image named like the key comes before a
// colour. So the colour of "blue" hides the image in "default", while an image in "blue" itself
// hides that colour.
TEST_F(SkinManagerTest, BrushIsAnImageWhereTheSkinHasOneElseAColour) {
  Write("blue/skin.ini", "MainWinBk : \"#102030\"\nOther : \"#405060\"\n");
  Write("default/0/other.bmp", Bmp24(qRgb(255, 0, 0), qRgb(0, 0, 255)));
  manager_.SetSkin(SkinNode(L"blue"));
  auto solid = manager_.GetBrush(L"MainWinBk");
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->style(), Qt::SolidPattern);
  EXPECT_EQ(solid->color(), QColor(16, 32, 48));
  // The child's colour comes first in the chain, before the parent's image.
  auto other = manager_.GetBrush(L"other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->style(), Qt::SolidPattern);

  // Leaves "blue" before the image is written, because the solid brush for this key is cached;
  // coming back makes the manager look for the file again.
  manager_.SetSkin(SkinNode(L"green"));
  Write("blue/2052/MainWinBk.BMP", Bmp24(qRgb(255, 0, 0), qRgb(0, 0, 255)));
  manager_.SetSkin(SkinNode(L"blue"));
  auto pattern = manager_.GetBrush(L"mainwinbk");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->style(), Qt::TexturePattern);
  EXPECT_EQ(pattern->texture().size(), QSize(4, 2));
  EXPECT_EQ(pattern->texture().toImage().pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_FALSE(manager_.GetBrush(L"nowhere").has_value());
}

// A picture drawn only as a brush may be kept with a table of its colours; what the brush paints
// stays the picture, pixel for pixel, with few colours or many, whether or not it was also asked
// for as a bitmap.
TEST_F(SkinManagerTest, AnImageBrushPaintsThePictureExactly) {
  struct Case {
    const char* name;
    // A colour table of 8 bits holds 256 entries, so 256 is the largest number that still fits and
    // 300 is beyond it.
    int colours;
    bool alsoAsBitmap;
    bool compact;  // held with a colour table: a quarter of the memory
  };
  const Case cases[] = {
      {"flat", 3, false, true}, {"full", 256, false, true}, {"many", 300, false, false}, {"asbitmap", 3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage picture(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        // The 1200 pixels run through the colours in turn, so each one occurs. Blue is k / 256,
        // which keeps k = 256 and above apart from the lower numbers that have the same red.
        const int k = (y * picture.width() + x) % c.colours;
        picture.setPixel(x, y, qRgb(k % 256, (k * 7) % 251, k / 256));
      }
    const std::string file = std::string("default/0/") + c.name + ".bmp";
    Write(file, "");
    ASSERT_TRUE(picture.save(QString::fromStdString((Skins() / file).string()), "BMP"));
    // Only the first round changes the skin. Later rounds keep the caches, which is harmless
    // because each case asks for a key of its own.
    manager_.SetSkin(SkinNode(L"blue"));
    const std::wstring key(c.name, c.name + std::strlen(c.name));
    if (c.alsoAsBitmap) {
      // Asking for the bitmap first makes the manager hold the full picture, and the brush then
      // uses it without a colour table, however few the colours.
      ASSERT_FALSE(manager_.GetBitmap(key).isNull());
    }
    const std::optional<QBrush> brush = manager_.GetBrush(key);
    ASSERT_TRUE(brush);
    ASSERT_EQ(brush->style(), Qt::TexturePattern);
    EXPECT_EQ(brush->textureImage().format() == QImage::Format_Indexed8, c.compact);
    // Twice the picture's width and one and a half times its height, so the seams between tiles
    // are checked as well.
    QImage painted(80, 45, QImage::Format_RGB32);
    painted.fill(Qt::black);
    // The temporary painter ends with this statement, so the drawing is complete before the pixels
    // are read.
    QPainter(&painted).fillRect(painted.rect(), *brush);
    for (int y = 0; y < painted.height(); ++y)
      for (int x = 0; x < painted.width(); ++x)
        ASSERT_EQ(painted.pixel(x, y), picture.pixel(x % 40, y % 30)) << x << "," << y;
  }
}

// In "blue" the file exists but cannot be decoded, and the search goes on to the parent instead of
// giving an empty picture.
TEST_F(SkinManagerTest, BitmapsFallThroughFilesThatDoNotLoad) {
  Write("blue/0/logo.bmp", "not an image");
  Write("default/0/logo.bmp", Bmp24(qRgb(0, 255, 0), qRgb(0, 255, 0)));
  Write("default/0/named.BMP", Bmp24(qRgb(0, 0, 255), qRgb(0, 0, 255)));
  manager_.SetSkin(SkinNode(L"blue"));
  QPixmap logo = manager_.GetBitmap(L"Logo");
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.toImage().pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_FALSE(manager_.GetBitmap(L"named.bmp").isNull());  // ".bmp" is not added twice
  EXPECT_TRUE(manager_.GetBitmap(L"missing").isNull());
}

// Points become pixels at 96 dpi whatever the screen: 9 gives 12, 10 gives 13.3 and so 13, 11
// gives 14.7 and so 15. Size 0 counts as 9.
TEST_F(SkinManagerTest, FontsUseFixedDpiAndTheCurrentSkinsFaceOnly) {
  QFont zero = manager_.GetFont(L"DEFAULT_GUI_FONT", 0);
  QFont nine = manager_.GetFont(L"DEFAULT_GUI_FONT", 9);
  EXPECT_EQ(zero.pixelSize(), 12);
  EXPECT_EQ(nine.pixelSize(), 12);
  EXPECT_EQ(manager_.GetFont(L"DEFAULT_GUI_FONT", 10).pixelSize(), 13);
  EXPECT_EQ(manager_.GetFont(L"DEFAULT_GUI_FONT", 11).pixelSize(), 15);
  EXPECT_EQ(nine.families().value(0), "WenQuanYi Micro Hei");
  EXPECT_EQ(manager_.GetFont(L"SYSTEM_FONT", 9).weight(), QFont::Bold);
  EXPECT_EQ(manager_.GetFont(L"font.title", 9).families().value(0), "ParentFace");

  manager_.SetSkin(SkinNode(L"green"));
  EXPECT_EQ(manager_.GetFont(L"font.title", 9).families().value(0), "Green Face");
  manager_.SetSkin(SkinNode(L"blue"));  // no face of its own: its parent's is not used
  EXPECT_EQ(manager_.GetFont(L"font.title", 9).families().value(0), "System");
  Write("blue/0/skin.ini", "font.long : ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij\n");
  manager_.SetSkin(SkinNode(L"green"));
  manager_.SetSkin(SkinNode(L"blue"));
  // The name in the file has 36 letters and is cut to 31: the 26 capitals and "abcde".
  EXPECT_EQ(manager_.GetFont(L"font.long", 9).families().value(0), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
}

TEST(ProgramFont, EveryWindowDrawsInTheSkinsDialogFontWhateverTheDesktopsFont) {
  const QFont desktop = QApplication::font();
  // Starts from a font that differs from the expected one in face and size, so the checks cannot
  // pass just because the desktop already had it.
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
  SetProgramFont();
  const QFont program = QApplication::font();
  // The application font is shared by every test in the program, so it is put back before anything
  // is compared.
  QApplication::setFont(desktop);
  EXPECT_EQ(program.families().value(0), "WenQuanYi Micro Hei");
  EXPECT_EQ(program.pixelSize(), 12);
  EXPECT_EQ(program, DialogFont(9));
}

TEST_F(SkinManagerTest, RegionsFromCornerRadii) {
  Write("blue/skin.ini", "popup.border.radius : 8,8\ncorner.border.topLeft.radius : 8,8\n");
  manager_.SetSkin(SkinNode(L"blue"));
  QRect rect(0, 0, 100, 50);
  auto rounded = manager_.CreateRegion(L"popup", rect);
  ASSERT_TRUE(rounded);
  // The rounded region is the rectangle itself, its four corners cut: a frame along it is seen on
  // all four sides.
  EXPECT_EQ(rounded->boundingRect(), rect);
  for (QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49)})
    EXPECT_FALSE(rounded->contains(corner)) << corner.x() << "," << corner.y();
  for (QPoint edge : {QPoint(50, 0), QPoint(50, 49), QPoint(0, 25), QPoint(99, 25), QPoint(50, 25)})
    EXPECT_TRUE(rounded->contains(edge)) << edge.x() << "," << edge.y();
  // A radius for a single corner rounds nothing. The result is a plain rectangle one pixel wider
  // and higher than the one given, so 100 by 50 becomes 101 by 51.
  auto plain = manager_.CreateRegion(L"corner", rect);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, QRegion(0, 0, 101, 51));
  // With no radius key there is no region at all, which a caller must tell apart from an empty
  // one.
  EXPECT_FALSE(manager_.CreateRegion(L"none", rect).has_value());
}

// "Default" is a skin of its own beside "default", since names keep their case. Hidden folders and
// plain files are not listed.
TEST_F(SkinManagerTest, ListSkinsNamesDefaultFirstAndOnce) {
  Write("Default/0/skin.ini", "");
  Write(".hidden/0/skin.ini", "");
  Write("afile", "x");
  std::vector<std::wstring> names;
  for (const SkinNode& skin : SkinManager::ListSkins()) names.push_back(skin.GetName());
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], L"default");
  // The order after the first name is not part of the check, so the rest is sorted; capitals sort
  // before small letters.
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"default", L"Default", L"blue", L"green"}));
}

TEST_F(SkinManagerTest, SwitchingSkinsRedrawsRegisteredWindowsAndTheirChildren) {
  CountingWidget window;
  auto* child = new CountingWidget(&window);
  child->setGeometry(10, 10, 20, 20);
  CountingWidget other;
  window.resize(100, 100);
  other.resize(50, 50);
  window.show();
  other.show();
  // Lets the first paints of both windows happen now; otherwise they would be counted as the
  // effect of a skin change.
  QApplication::processEvents();
  manager_.RegisterWindow(&window);
  int windowPaints = window.paints, childPaints = child->paints, otherPaints = other.paints;

  manager_.SetSkin(SkinNode(L"default"));  // the current name: no redraw
  // Repaints are queued, so the events must run before the counters can show whether one was asked
  // for.
  QApplication::processEvents();
  EXPECT_EQ(window.paints, windowPaints);

  manager_.SetSkin(SkinNode(L"blue"));
  QApplication::processEvents();
  EXPECT_GT(window.paints, windowPaints);
  EXPECT_GT(child->paints, childPaints);
  // This window was not registered and is not a child of one that was, so the change leaves it
  // alone.
  EXPECT_EQ(other.paints, otherPaints);

  manager_.UnregisterWindow(&window);
  windowPaints = window.paints;
  manager_.SetSkin(SkinNode(L"green"));
  QApplication::processEvents();
  EXPECT_EQ(window.paints, windowPaints);
}

// A second registration changes the font shown but not the one remembered. After the switch to
// "green" the label is back at "font.title" in 12 points, which is 16 pixels, now with the face of
// "green".
TEST_F(SkinManagerTest, FontWindowsGetTheirFirstRegistrationBackOnEverySkinChange) {
  CountingWidget label;
  manager_.RegisterFontWindow(&label, L"font.title", 12);
  EXPECT_EQ(label.font().families().value(0), "ParentFace");
  EXPECT_EQ(label.font().pixelSize(), 16);
  manager_.RegisterFontWindow(&label, L"DEFAULT_GUI_FONT", 9);  // shows the second font for now
  EXPECT_EQ(label.font().families().value(0), "WenQuanYi Micro Hei");
  EXPECT_EQ(label.font().pixelSize(), 12);

  int changes = label.fontChanges;
  manager_.SetSkin(SkinNode(L"default"));
  EXPECT_EQ(label.fontChanges, changes);  // the current name: no font sent

  manager_.SetSkin(SkinNode(L"green"));
  EXPECT_EQ(label.font().families().value(0), "Green Face");
  EXPECT_EQ(label.font().pixelSize(), 16);

  // Taking the label off the list also removes the font it was given, so it shows the
  // application's font again and later skin changes do not reach it.
  manager_.UnregisterFontWindow(&label);
  EXPECT_EQ(label.font(), QApplication::font());
  manager_.SetSkin(SkinNode(L"default"));
  EXPECT_EQ(label.font(), QApplication::font());
}

TEST_F(SkinManagerTest, ApplyFontsReachesEveryWindowBelowTheDialog) {
  QWidget dialog;
  auto* group = new QWidget(&dialog);
  auto* label = new QLabel(group);
  manager_.ApplyFonts(&dialog);
  for (QWidget* w : {&dialog, group, static_cast<QWidget*>(label)}) {
    EXPECT_EQ(w->font().pixelSize(), 12);
    // This attribute is set by a font given to the widget itself and not by one inherited from a
    // parent, so it shows that each widget was reached.
    EXPECT_TRUE(w->testAttribute(Qt::WA_SetFont));
  }
  manager_.RemoveFonts(&dialog);
  for (QWidget* w : {&dialog, group, static_cast<QWidget*>(label)}) EXPECT_FALSE(w->testAttribute(Qt::WA_SetFont));
}

TEST_F(SkinManagerTest, DestroyedWindowsAreForgotten) {
  auto* window = new CountingWidget;
  manager_.RegisterWindow(window);
  manager_.RegisterFontWindow(window, L"DEFAULT_GUI_FONT", 9);
  CountingWidget alive;
  // Registered after the window that dies, so the font check at the end shows that the pass over
  // the list gets beyond the dead entry.
  manager_.RegisterFontWindow(&alive, L"DEFAULT_GUI_FONT", 9);
  const int fontChanges = alive.fontChanges;
  delete window;
  manager_.SetSkin(SkinNode(L"blue"));  // must not touch the dead window
  EXPECT_EQ(manager_.GetCurrentSkin().GetName(), L"blue");
  EXPECT_GT(alive.fontChanges, fontChanges);  // the windows still alive got the new skin's font
}

// Attaching takes the skin named in the settings at once; later names are picked up when the
// signal fires.
TEST_F(SkinManagerTest, SettingsChoseTheSkinAndChangesFollow) {
  FakeSkinSettings settings;
  settings.name = L"blue";
  manager_.AttachToSettings(settings);
  EXPECT_EQ(manager_.GetCurrentSkin().GetName(), L"blue");
  EXPECT_EQ(manager_.GetColour(L"shared"), QColor(10, 11, 12));

  // A skin without folders is not applied; the caches stay.
  Write("blue/skin.ini", "shared : \"#ffffff\"\n");
  settings.name = L"nowhere";
  settings.changed();
  EXPECT_EQ(manager_.GetCurrentSkin().GetName(), L"blue");
  EXPECT_EQ(manager_.GetColour(L"shared"), QColor(10, 11, 12));

  settings.name = L"green";
  settings.changed();
  EXPECT_EQ(manager_.GetCurrentSkin().GetName(), L"green");
  EXPECT_EQ(manager_.GetColour(L"shared"), QColor(0, 255, 0));
}

TEST_F(SkinManagerTest, FollowsTheProgramsSettingsRecord) {
  lindro::test::IsolatedFolders folders;
  {
    // The inner block ends the manager's life before the signal fires once more. Its connection
    // must end with it, or the signal would call into a destroyed object.
    SkinManager manager;
    CurrentSettings().sp_skinname = L"green";
    manager.AttachToSettings();
    EXPECT_EQ(manager.GetCurrentSkin().GetName(), L"green");
    CurrentSettings().sp_skinname = L"blue";
    SettingsChangedSignal()();
    EXPECT_EQ(manager.GetCurrentSkin().GetName(), L"blue");
  }
  CurrentSettings().sp_skinname = L"green";
  SettingsChangedSignal()();  // the destroyed manager no longer listens
  // The settings record is shared by the whole program, so later tests need the default name back.
  CurrentSettings().sp_skinname = L"default";
}

// This manager lives on from test to test, so what it holds depends on what ran before. The reset
// at the start takes the skin from the settings, and the settings go back to "default" before the
// last reset so that it leaves the manager on that skin.
TEST_F(SkinManagerTest, ProgramManagerIsOneAndFollowsTheSettings) {
  lindro::test::IsolatedFolders folders;
  CurrentSettings().sp_skinname = L"green";
  SkinManager& program = GetSkinManager();
  program.Reset();  // as new, whichever test made it: it takes the settings' skin
  EXPECT_EQ(&program, &GetSkinManager());
  EXPECT_EQ(program.GetCurrentSkin().GetName(), L"green");
  CurrentSettings().sp_skinname = L"blue";
  SettingsChangedSignal()();
  EXPECT_EQ(program.GetCurrentSkin().GetName(), L"blue");
  CurrentSettings().sp_skinname = L"default";
  SettingsChangedSignal()();
  EXPECT_EQ(program.GetCurrentSkin().GetName(), L"default");
  program.Reset();
}

TEST_F(SkinManagerTest, ObserverSeesEveryLookupAndTheRedStandIn) {
  RecordingObserver observer;
  manager_.SetLookupObserver(&observer);
  // Two look-ups, a miss and then a hit, and no fallback, because the second candidate has an
  // answer.
  EXPECT_EQ(manager_.ColourOrRed(std::vector<std::wstring>{L"missing.color", L"button.color"}), QColor(0, 0, 0));
  // No candidate is left here, so red stands in and the key is reported as a fallback after its
  // failed look-up.
  EXPECT_EQ(manager_.ColourOrRed(L"missing.color"), QColor(255, 0, 0));
  manager_.ReportFallback(SkinFallback::Lavender, L"PopWinBkLeft");
  // The observer is local and ends before the manager does, so it is taken off while both are
  // alive.
  manager_.SetLookupObserver(nullptr);
  EXPECT_EQ(observer.lookups, (std::vector<std::pair<std::wstring, bool>>{
                                  {L"missing.color", false}, {L"button.color", true}, {L"missing.color", false}}));
  EXPECT_EQ(observer.fallbacks, (std::vector<std::wstring>{L"missing.color", L"PopWinBkLeft"}));
}

// The fixture's skins have no title, so the name stands in for it, and the mark is still added for
// "default".
TEST_F(SkinManagerTest, DisplayTitleOfTheDefaultSkinIsMarked) {
  EXPECT_EQ(SkinNode(L"default").GetDisplayTitle(), L"default (Default)");
  EXPECT_EQ(SkinNode(L"blue").GetDisplayTitle(), L"blue");
}

}  // namespace
