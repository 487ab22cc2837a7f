// The default skin as the program ships it (build/dist/Skins/default): every key the toolkit and
// the program look up must have an answer, so that no window shows the stand-ins of a missing
// key (red colours, lavender frame pieces, a magenta slider channel, a plain slider thumb).
//
// The check paints the toolkit's widgets, in each of their states, with the shipped skin and
// listens to what they ask the skin for; the painters report each stand-in they draw. A widget
// test that paints with the default skin can install the same observer.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "ui/enhanced_list.h"
#include "ui/skin_manager.h"
#include "ui/skingen/skin_words.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_dialog.h"
#include "ui/skinned_edit.h"
#include "ui/skinned_list.h"
#include "ui/slider.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const std::wstring& text) { return platform::codepage::ToNarrow(text, platform::codepage::kUtf8); }

class LintObserver : public ISkinLookupObserver {
 public:
  // A set, because the same key is asked for many times; it also makes the written list sorted and
  // free of repeats.
  std::set<std::wstring> keys;
  std::vector<std::wstring> fallbacks;
  void OnSkinLookup(SkinLookupKind, const std::wstring& key, bool) override { keys.insert(key); }
  void OnSkinFallback(SkinFallback kind, const std::wstring& what) override {
    // The enumerator's value is the index, so these names must stay in the order of SkinFallback
    // and cover each of its values.
    static const wchar_t* names[] = {L"red", L"lavender", L"magenta", L"empty thumb"};
    fallbacks.push_back(std::wstring(names[static_cast<int>(kind)]) + L": " + what);
  }
};

using Keys = std::vector<std::wstring>;

// The image buttons of the toolkit and the program, with the size the layouts give them (0 when
// the button takes its image's size).
struct ImageButton {
  const wchar_t* key;
  int width, height;
};
// Adding a row extends both the painting and the size check. Apart from the "Flag." rows, each key
// also needs .Hover, .Pushed and .Disabled images of the same size as its plain one.
const ImageButton kImageButtons[] = {
    {L"Exit", 21, 20},
    {L"Minimize", 21, 20},
    {L"SystemMenu", 21, 20},
    {L"Flag.Gray", 7, 13},
    {L"Flag.Green", 7, 13},
    {L"Flag.Red", 7, 13},
    {L"Flag.Locking", 15, 16},
    {L"Flag.Unlock", 15, 16},
    {L"Flag.SpkGreen", 24, 13},
    {L"Flag.SpkGray", 24, 13},
    {L"MainFristPage", 90, 54},
    {L"MainCards", 151, 27},
    {L"MainPhoneRec", 151, 27},
    {L"MainVoiceRec", 151, 27},
    {L"MainMessage", 90, 54},
    {L"MainService", 90, 54},
    {L"MainNetwork", 90, 54},
    {L"MainOptions", 151, 27},
    {L"Nobother", 46, 46},
    {L"Maindial", 46, 46},
    {L"Anwser", 46, 46},
    {L"Hangup", 46, 46},
    {L"Phrecord", 46, 46},
    {L"Redial", 46, 46},
    {L"MeetingBtn", 46, 46},
    {L"BatchDialBtn", 46, 46},
    {L"InternalDialBtn", 46, 46},
    {L"ToolBar.Export", 78, 32},
    {L"ToolBar.LinkMan", 78, 32},
    {L"ToolBar.Dial", 78, 32},
    {L"ToolBar.Delete", 78, 32},
    {L"ToolBar.DeleteAll", 78, 32},
    {L"ToolBar.SaveVoiceRec", 78, 32},
    {L"ToolBar.ChangeName", 78, 32},
    {L"ToolBar.Backup", 78, 32},
    {L"ToolBar.NewFolder", 78, 32},
    {L"ToolBar.NewLinkMan", 78, 32},
    {L"ToolBar.Edit", 78, 32},
    {L"ToolBar.Recover", 78, 32},
    {L"ToolBar.Search", 78, 32},
    {L"ToolBar.NewSMS", 78, 32},
    {L"ToolBar.WriteBackSMS", 78, 32},
    {L"ToolBar.ForwardSMS", 78, 32},
    {L"ToolBar.FeeSMS", 78, 32},
    {L"ToolBar.ExportSMS", 78, 32},
    {L"ToolBar.HelpSMS", 78, 32},
    {L"ToolBar.NewCreate", 78, 32},
    {L"More", 0, 0},
    {L"Add", 0, 0},
    {L"ViewCard", 0, 0},
    {L"DuvozNote", 0, 0},
    {L"DefaultSetting", 0, 0},
    {L"player/compact/Play", 30, 30},
    {L"player/compact/Stop", 30, 30},
    {L"player/compact/Record", 30, 30},
    {L"player/compact/Previous", 30, 30},
    {L"player/compact/Next", 30, 30},
    {L"player/full/Play", 30, 30},
    {L"player/full/Stop", 30, 30},
    {L"player/full/Record", 30, 30},
    {L"player/full/Previous", 30, 30},
    {L"player/full/Next", 30, 30},
};

// Paints a skinned button in every state it can be drawn in.
void PaintEveryState(SkinnedButton& button) {
  // There is no real pointer off screen, so entering and leaving are sent as events.
  auto hover = [&](bool in) {
    if (in) {
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QApplication::sendEvent(&button, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(&button, &leave);
    }
  };
  // grab() paints at once, so each call records the state of that moment: plain, hovered, pressed
  // while hovered, pressed with the pointer gone, checked, focused, disabled, and disabled while
  // checked.
  button.grab();
  hover(true);
  button.grab();
  button.setDown(true);
  button.grab();
  hover(false);
  button.grab();
  button.setDown(false);
  button.SetCheck(1);
  button.grab();
  button.SetCheck(0);
  button.setFocus();
  button.grab();
  button.clearFocus();
  button.setEnabled(false);
  button.grab();
  button.SetCheck(1);
  button.grab();
  button.SetCheck(0);
  // Leaves the button enabled, unchecked, up and without the focus, because the popup's OK button
  // is painted again with its dialog afterwards.
  button.setEnabled(true);
}

// A popup with a child of each kind a skinned dialog looks after, in each state.
class SpecimenPopup : public SkinnedDialog {
 public:
  SpecimenPopup() : SkinnedDialog(9001, nullptr) {
    setWindowTitle(QStringLiteral("Specimen"));
    SetShowToolbarStrip(true);
    resize(420, 300);
    int id = 1000;
    // Gives each child a position and the next id, starting at 1001. It returns a plain QWidget
    // pointer, hence the casts where a caller needs the real type.
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
      w->setGeometry(x, y, width, height);
      SetControlId(w, ++id);
      return w;
    };
    place(new QLabel(QStringLiteral("Label"), this), 10, 40, 100, 18);
    place(new QLabel(QStringLiteral("Disabled"), this), 120, 40, 100, 18)->setEnabled(false);
    // The children belong to the popup through their parent, so edit and ok are plain pointers
    // that are valid as long as the popup is.
    edit = static_cast<QLineEdit*>(place(new QLineEdit(QStringLiteral("edit"), this), 10, 64, 100, 22));
    place(new QLineEdit(QStringLiteral("disabled"), this), 120, 64, 100, 22)->setEnabled(false);
    static_cast<QLineEdit*>(place(new QLineEdit(QStringLiteral("read only"), this), 230, 64, 100, 22))->setReadOnly(true);
    place(new QPlainTextEdit(QStringLiteral("text"), this), 10, 92, 100, 40);
    place(new QGroupBox(QStringLiteral("Group"), this), 10, 140, 400, 60);
    place(new QCheckBox(QStringLiteral("Check"), this), 20, 160, 90, 20);
    place(new QCheckBox(QStringLiteral("Check"), this), 120, 160, 90, 20)->setEnabled(false);
    place(new QRadioButton(QStringLiteral("Radio"), this), 220, 160, 90, 20);
    place(new QRadioButton(QStringLiteral("Radio"), this), 320, 160, 80, 20)->setEnabled(false);
    place(new SkinnedComboBox(this), 230, 100, 90, 22);
    place(new QListWidget(this), 10, 210, 120, 40);
    place(new QTreeView(this), 140, 210, 120, 40);
    ok = static_cast<SkinnedButton*>(place(new SkinnedButton(L"button", QStringLiteral("OK"), this), 320, 260, 80, 25));
  }
  QLineEdit* edit;
  SkinnedButton* ok;
};

// Plays the painting of the toolkit's widgets with the current skin: each widget in each state.
void PaintTheWidgets() {
  // Popups and their children.
  SpecimenPopup popup;
  popup.show();
  // Keyboard focus takes effect only in the active window, so without this the focused look would
  // not be painted. The same goes for the list, edit and report windows below.
  QApplication::setActiveWindow(&popup);
  popup.grab();
  // Painted before and after this call, so both the plain and the focused edit look up their keys.
  popup.edit->setFocus();
  popup.grab();
  PaintEveryState(*popup.ok);
  popup.grab();

  // A module view in the main window, with its strip, its panel frame and its list frames.
  QWidget main;
  main.resize(800, 600);
  SkinnedDialog view(9002, nullptr);
  view.SetChildPage();
  view.SetModuleViewMode(true);
  view.SetShowToolbarStrip(true);
  // Size and position are those that SkinPreview::CallHistory gives the same view: 790 x 516 at
  // (5, 23).
  view.resize(790, 516);
  (new QListWidget(&view))->setGeometry(136, 54, 450, 420);
  (new QTreeView(&view))->setGeometry(5, 54, 125, 420);
  view.CreateModeless(&main);
  view.move(5, 23);
  view.grab();

  // The image buttons.
  QWidget buttons;
  for (const ImageButton& image : kImageButtons) {
    // Has the outer widget as parent but lives on the stack. It is destroyed at the end of each
    // pass, before its parent, which therefore never tries to delete it.
    SkinnedButton button(image.key, QStringLiteral("Text"), &buttons);
    PaintEveryState(button);
  }

  // A list box: a selected item with and without the focus, an item under the mouse, a plain one.
  SkinnedListBox list(L"listbox");
  list.addItems({QStringLiteral("selected"), QStringLiteral("hovered"), QStringLiteral("plain")});
  list.resize(200, 100);
  list.show();
  QApplication::setActiveWindow(&list);
  list.setCurrentRow(0);
  list.setFocus();
  list.grab();
  // From here on row 0 is selected without the focus, and the next grab() paints that together
  // with the hovered row 1.
  list.clearFocus();
  QPoint over = list.visualItemRect(list.item(1)).center();
  // Item views take mouse events on their viewport, and visualItemRect gives viewport coordinates,
  // so the event goes there and not to the list itself.
  QMouseEvent move(QEvent::MouseMove, over, list.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &move);
  list.grab();

  // The skinned edits of the dial bar and the card search, with and without the focus.
  for (const wchar_t* key : {L"edit", L"edit.dialNumber", L"edit.cardSearch"}) {
    SkinnedEdit edit(key);
    edit.setText(QStringLiteral("0123"));
    edit.resize(160, 22);
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.grab();
    edit.setFocus();
    edit.grab();
  }

  // The report lists and their headers: a selected row, a checked one, the highlight, gridlines.
  for (const wchar_t* key : {L"list", L"cardInfo", L"calllog"}) {
    CEnhancedListCtrl report(key);
    // Adds the checkboxes to the styles the list already has instead of replacing them.
    report.SetExtendedStyle(report.GetExtendedStyle() | listview::LVS_EX_CHECKBOXES);
    report.InsertColumn(0, L"Name", 0, 120);
    report.InsertColumn(1, L"Number", 0, 120);
    // InsertItem returns the row it used, which is then given its second column. The four rows end
    // up as selected, checked, highlighted and plain.
    for (int row = 0; row < 4; ++row) report.SetItemText(report.InsertItem(row, L"Row"), 1, L"5550100");
    report.SetCheck(1, true);
    report.SetHighlightItem(2);
    report.SetAlternateRowColors(true);
    report.resize(300, 160);
    report.show();
    QApplication::setActiveWindow(&report);
    report.SelectItem(0, true);
    report.setFocus();
    report.grab();
    // Losing the focus changes the colours of the selected row, so the list is painted once more.
    report.clearFocus();
    report.grab();
  }

  // The player's sliders.
  for (const std::wstring prefix : {L"player/compact/", L"player/full/"})
    for (const wchar_t* kind : {L"volume", L"progress"}) {
      CSpSilderCtrl slider;
      slider.resize(180, 20);
      // Builds the four pairs of keys, for example "player/full/" + "progress" + "TrackerBar".
      slider.SetBitmaps(prefix + kind + L"TrackerBar", prefix + kind + L"TrackerSlider");
      slider.grab();
    }
}

// Keys that must have an answer although their painters have no stand-in of their own.
const wchar_t* const kRequiredBrushes[] = {L"background", L"MainWinBk", L"PhoneStatusBk", L"logo",
                                           L"bar.statistics", L"bar.recordplayer", L"bar.nameNOR",
                                           L"bar.nameBlack", L"bar.nameVIP", L"player/compact/background",
                                           L"player/full/background"};
// These are asked for by exact name: some entries carry the .bmp ending in the key and others do
// not.
const wchar_t* const kRequiredBitmaps[] = {L"ToolBarBkMain", L"MainWinBk", L"InitFlash", L"ShareImageList",
                                           L"ShareImageList2.bmp", L"logo.bmp", L"cmbthumb", L"cmbthumb.hover",
                                           L"cmbthumb.pushed", L"DefaultSetting"};
const wchar_t* const kRequiredRegions[] = {L"popup", L"main", L"ad"};

// The parameter is the language id under which the skin is read.
class DefaultSkinTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  // app_ is the first member, so the folder variable is set before skin_ is constructed.
  DefaultSkinTest() : app_("LINDRO_APP_DIR", lindro::test::DistDir().string()) {
    SetSkinLanguageId(GetParam());
    // The code page has to agree with the language, and both are set before a test looks anything
    // up.
    platform::codepage::SetAnsiCodePage(platform::codepage::AnsiCodePageForLanguage(GetParam()));
    // The handler refers to this fixture, so the destructor must put the previous one back before
    // errors_ goes away.
    previous_ = SetSkinErrorHandler([this](const std::wstring& message) { errors_.push_back(message); });
    skin_.SetLookupObserver(&observer_);
  }
  ~DefaultSkinTest() override {
    SetSkinLanguageId(std::nullopt);
    SetSkinErrorHandler(std::move(previous_));
    // Goes back to the Western code page, not to a remembered value, so a test that needs another
    // one must set it itself.
    platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
  }

  lindro::test::ScopedEnv app_;
  SkinErrorHandler previous_;
  std::vector<std::wstring> errors_;
  // Declared before skin_, which holds its address, and so destroyed after it.
  LintObserver observer_;
  // Separate from the manager the widgets use, so resetting that one leaves the direct checks
  // alone.
  SkinManager skin_;
};

TEST_P(DefaultSkinTest, EveryLookUpOfTheWidgetsHasAnAnswer) {
  // Stops here when the skin has not been built; otherwise each key below would fail for the same
  // reason.
  ASSERT_TRUE(SkinNode(L"default").Exists()) << "no default skin in " << lindro::test::DistDir();
  // The program's skin manager, which the widgets ask, reads the shipped skin afresh.
  SkinManager& program = GetSkinManager();
  program.Reset();
  program.SetLookupObserver(&observer_);
  PaintTheWidgets();
  // The shared manager outlives this test, so it must let go of the observer that belongs to the
  // fixture.
  program.SetLookupObserver(nullptr);
  program.Reset();

  // Asked through the fixture's own manager, since the shared one has just been reset.
  for (const wchar_t* key : kRequiredBrushes) EXPECT_TRUE(skin_.GetBrush(key).has_value()) << Narrow(key);
  for (const wchar_t* key : kRequiredBitmaps) EXPECT_FALSE(skin_.GetBitmap(key).isNull()) << Narrow(key);
  for (const wchar_t* key : kRequiredRegions)
    EXPECT_TRUE(skin_.CreateRegion(key, QRect(0, 0, 800, 600)).has_value()) << Narrow(key);

  // Every kind of thing the widgets ask for is asked for.
  for (const wchar_t* key : {L"PopWinBkCenterTop", L"ToolBarBk", L"ToolBarBkMain", L"edit.Focused.color",
                             L"edit.Readonly.background", L"checkbox.color", L"radio.Disabled.color",
                             L"button.Hover.color", L"Exit.Pushed", L"listbox.item.hover.background",
                             L"listbox.item.selected.focused.color", L"listbox.fontSize", L"border.topLeft",
                             L"player/full/progressTrackerSlider", L"edit.dialNumber.color",
                             L"calllog.item.selected.focused.background", L"list.header.background"})
    EXPECT_TRUE(observer_.keys.count(key)) << Narrow(key);

  std::wstring fallbacks;
  for (const std::wstring& fallback : observer_.fallbacks) fallbacks += fallback + L"\n";
  // An empty list would also come from painting nothing at all. The check of expected keys before
  // it rules that out, so the two belong together.
  EXPECT_TRUE(observer_.fallbacks.empty()) << "keys the default skin does not answer:\n" << Narrow(fallbacks);
  // Prints just the first message, and avoids front() when there is none.
  EXPECT_TRUE(errors_.empty()) << Narrow(errors_.empty() ? L"" : errors_.front());

  // The list of every key looked up, for people who make skins.
  fs::path list = lindro::test::DistDir().parent_path() / "skins" / ("lookups-" + std::to_string(GetParam()) + ".txt");
  fs::create_directories(list.parent_path());
  // Binary mode, so that the \r\n written below is not turned into \r\r\n on Windows.
  std::ofstream out(list, std::ios::binary);
  for (const std::wstring& key : observer_.keys) out << Narrow(key) << "\r\n";
}

TEST_P(DefaultSkinTest, ImageButtonsHaveTheirImagesAtTheSizesTheLayoutsGive) {
  for (const ImageButton& button : kImageButtons) {
    QPixmap image = skin_.GetBitmap(button.key);
    // Without the plain image there is no size to compare the other states with, so the test ends
    // here.
    ASSERT_FALSE(image.isNull()) << Narrow(button.key);
    // A width of 0 marks a button that takes the size of its image, so there is no layout size to
    // check.
    if (button.width) {
      EXPECT_EQ(image.size(), QSize(button.width, button.height)) << Narrow(button.key);
    }
    // rfind with position 0 can match only at the very start, so this tests for the prefix.
    if (std::wstring(button.key).rfind(L"Flag.", 0) == 0) continue;  // indicators have one look
    for (const wchar_t* state : {L".Hover", L".Pushed", L".Disabled"}) {
      // The states must be as large as the plain face, or the button would change size under the
      // pointer. "Redial.Hover", for instance, has to be 46 x 46.
      EXPECT_EQ(skin_.GetBitmap(button.key + std::wstring(state)).size(), image.size())
          << Narrow(button.key) << Narrow(state);
    }
  }
  EXPECT_EQ(skin_.GetBitmap(L"MainWinBk").size(), QSize(800, 600));
  EXPECT_EQ(skin_.GetBitmap(L"ToolBarBkMain").size(), QSize(790, 40));
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList").height(), 20);
  // The strip holds square icons of 20 pixels side by side, so a width that is no multiple of 20
  // would leave a broken last icon. A missing image has width 0 and would pass here; the height
  // check before it catches that.
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList").width() % 20, 0);
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList2.bmp").height(), 16);
  // The second strip works the same way with icons 15 wide and 16 high.
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList2.bmp").width() % 15, 0);
}

// Image buttons that sit in dialogs show the dialog's ground around their face, in every state.
TEST_P(DefaultSkinTest, ImageButtonsInDialogsStandOnTheDialogsBackground) {
  // Read from the skin and not written as a number, so a new background colour only requires the
  // buttons to be drawn to match.
  const QColor ground = *skin_.GetColour(L"background");
  for (const wchar_t* key : {L"ToolBar.HelpSMS", L"More", L"Add", L"DefaultSetting"})
    for (const wchar_t* state : {L"", L".Hover", L".Pushed", L".Disabled"}) {
      // The empty state leaves the plain key, so four pictures are checked for each button.
      const std::wstring name = key + std::wstring(state);
      QImage image = skin_.GetBitmap(name).toImage();
      // A null image has no pixels to read, so the corner checks must not be reached.
      ASSERT_FALSE(image.isNull()) << Narrow(name);
      for (QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)})
        EXPECT_EQ(QColor(image.pixel(corner)), ground) << Narrow(name);
    }
}

TEST_P(DefaultSkinTest, TitleNamesTheSkinInTheLanguage) {
  // A missing title becomes an empty string and fails the comparison, naming what was expected.
  std::wstring title = SkinNode(L"default").Lookup(L"skin.title").value_or(L"");
  // 2052 expects the Simplified Chinese word and 1028 the Traditional one; the remaining id, 9,
  // expects the English word.
  std::wstring expected = GetParam() == 2052 ? L"\u6807\u51C6" : GetParam() == 1028 ? L"\u6A19\u6E96" : L"Standard";
  EXPECT_EQ(title, expected);
}

// Each TEST_P above runs three times, with a new fixture and so a new skin_ for every id.
INSTANTIATE_TEST_SUITE_P(Languages, DefaultSkinTest, ::testing::Values(9, 2052, 1028));

TEST(DefaultSkinFiles, EveryImageIsAReadableBmp) {
  fs::path root = lindro::test::DistDir() / "Skins" / "default";
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The comparison respects case, so a file ending in ".BMP" would be neither checked nor
    // counted.
    if (entry.path().extension() != ".bmp") continue;
    ++count;
    std::string bytes = lindro::test::ReadFileBytes(entry.path());
    // The bit depth is a two-byte field at offset 28 of a BMP file, so anything under 30 bytes
    // ends before it.
    ASSERT_GE(bytes.size(), 30u) << entry.path();
    EXPECT_EQ(bytes.substr(0, 2), "BM") << entry.path();
    // 24 bits per pixel. The cast keeps a byte above 127 from being read as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24) << entry.path();
    QImageReader reader(QString::fromStdString(entry.path().string()));
    EXPECT_FALSE(reader.read().isNull()) << entry.path();
  }
  // Guards the loop itself: over a nearly empty folder it would find nothing wrong and pass.
  EXPECT_GT(count, 100);
}

}  // namespace

namespace {

// Pictures of the default skin put together from its pieces, as the windows will place them,
// written into the build folder for people to look at (build/skins/*.png).
class SkinPreview {
 public:
  // Keeps only a reference, so the manager must outlive the preview.
  explicit SkinPreview(SkinManager& skin) : skin_(skin) {}

  // Draws at the image's own size. An image that is missing draws nothing, which leaves a gap in
  // the picture and does not fail the test.
  void Image(QPainter& p, const wchar_t* key, int x, int y) { p.drawPixmap(x, y, skin_.GetBitmap(key)); }

  void Tile(QPainter& p, const wchar_t* key, const QRect& rect) {
    QPixmap piece = skin_.GetBitmap(key);
    // A null image has width 0, and the loop below would then never advance.
    if (piece.isNull()) return;
    p.save();
    // Copies run over the right and lower edges, and the clip cuts them off. A piece 50 wide
    // across a width of 380 takes eight copies, the last one starting at 350.
    p.setClipRect(rect);
    // QRect::right() is the last column inside the rectangle, hence <= and not <.
    for (int x = rect.left(); x <= rect.right(); x += piece.width())
      for (int y = rect.top(); y <= rect.bottom(); y += piece.height()) p.drawPixmap(x, y, piece);
    p.restore();
  }

  // A missing colour comes out red, so it is easy to spot in the picture.
  QColor Colour(const wchar_t* key) { return skin_.ColourOrRed(std::wstring(key)); }

  void Text(QPainter& p, const QRect& rect, const QString& text, const QColor& colour, int points, bool bold = false,
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    QFont font = skin_.GetFont(SkinManager::kDefaultGuiFont, points);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(rect, align, text);
  }

  void PlainButton(QPainter& p, const QRect& rect, const QString& text, bool hover) {
    std::wstring state = hover ? L"button.Hover" : L"button";
    // Stays on for whatever the same painter draws next; Popup() therefore draws these buttons
    // last.
    p.setRenderHint(QPainter::Antialiasing, true);
    // The state's own key is listed first and the general one after it, so a skin need not repeat
    // each colour for the hovered button.
    p.setBrush(*skin_.GetColour(Keys{state + L".background.gradient.from", L"button.background"}));
    p.setPen(*skin_.GetColour(Keys{state + L".border", L"button.border"}));
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts the
    // line on whole pixels, where smoothing would otherwise spread it over two.
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    Text(p, rect, text, *skin_.GetColour(Keys{state + L".color", L"button.color"}), 9, false, Qt::AlignCenter);
  }

  QImage Home() {
    // The same size that the image test requires of MainWinBk, so the brush covers the window
    // once, without repeating.
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), *skin_.GetBrush(L"MainWinBk"));
    Text(p, QRect(24, 0, 400, 23), QStringLiteral("Corvel (LindroPhoneSim)"), QColor(50, 52, 255), 9, true);
    Image(p, L"Exit", 771, 1);
    Image(p, L"Minimize", 748, 1);
    Image(p, L"SystemMenu", 725, 1);
    Image(p, L"Flag.Locking", 695, 3);
    Image(p, L"Flag.Green", 677, 5);
    Image(p, L"Flag.SpkGreen", 642, 5);
    Image(p, L"Flag.Gray", 33, 5);
    p.fillRect(QRect(408, 40, 378, 200), *skin_.GetBrush(L"logo"));
    Text(p, QRect(408, 260, 378, 52), QStringLiteral("2024-5-6\nMonday"), Qt::black, 20, false, Qt::AlignCenter);
    Text(p, QRect(408, 317, 378, 35), QStringLiteral("12:34:56"), Qt::black, 30, false, Qt::AlignCenter);
    const QColor light(0xE4, 0xEC, 0xF8);
    Text(p, QRect(522, 370, 155, 25), QStringLiteral("Sign in to the SMS centre"), light, 14);
    Text(p, QRect(453, 395, 337, 25), QStringLiteral("Device active"), light, 14);
    Text(p, QRect(453, 420, 337, 25), QStringLiteral("2 new messages"), light, 14);
    Text(p, QRect(453, 445, 337, 25), QStringLiteral("3 missed calls"), light, 14);
    Text(p, QRect(30, 240, 360, 30), QStringLiteral("advert view"), Colour(L"Disabled.color"), 12, false, Qt::AlignCenter);
    // The bottom row is spaced by 54: buttons 46 wide with gaps of 8. The dial bar takes the
    // stretch from 122 to 514 in the middle, and the last button ends at 784. Some are drawn
    // hovered or disabled, so one picture shows several states.
    Image(p, L"Nobother", 14, 548);
    Image(p, L"MeetingBtn", 68, 548);
    QRect dialBar(122, 548, 392, 46);
    p.fillRect(dialBar, *skin_.GetColour(Keys{L"edit.dialNumber.background"}));
    p.setPen(*skin_.GetColour(Keys{L"edit.dialNumber.border"}));
    // drawRect with a thin pen reaches one pixel past the given width and height, so the rectangle
    // is made one smaller to keep the border within the bar.
    p.drawRect(dialBar.adjusted(0, 0, -1, -1));
    Text(p, dialBar.adjusted(10, 0, 0, 0), QStringLiteral("010-62345678"), *skin_.GetColour(Keys{L"edit.dialNumber.color"}),
         *skin_.GetInt(Keys{L"edit.dialNumber.fontSize"}));
    Image(p, L"Maindial", 522, 548);
    Image(p, L"Redial.Hover", 576, 548);
    Image(p, L"Phrecord", 630, 548);
    Image(p, L"BatchDialBtn.Disabled", 684, 548);
    Image(p, L"InternalDialBtn", 738, 548);
    return image;
  }

  QImage CallHistory() {
    // Starts from the finished home picture and paints the view over it, so the title row stays as
    // Home() drew it.
    QImage image = Home();
    QPainter p(&image);
    QRect frame(5, 23, 790, 516);
    p.fillRect(frame, *skin_.GetBrush(L"background"));
    // From here on coordinates count from the view's corner, as in the layouts: the list at (136,
    // 54) lands at (141, 77) in the window.
    p.translate(frame.topLeft());
    Image(p, L"ToolBarBkMain", 0, 0);
    Image(p, L"ToolBar.Export", 0, 4);
    Image(p, L"ToolBar.LinkMan.Disabled", 85, 4);
    Image(p, L"ToolBar.Dial.Hover", 170, 4);
    Image(p, L"ToolBar.Delete", 627, 4);
    Image(p, L"ToolBar.DeleteAll", 712, 4);
    QRect list(136, 54, 450, 420);
    p.fillRect(list, Qt::white);
    p.fillRect(QRect(list.left(), list.top(), list.width(), 24), *skin_.GetBrush(L"list.header.background"));
    Text(p, QRect(list.left(), list.top(), 220, 24), QStringLiteral("FullName/Phone"), Colour(L"list.header.color"), 9,
         false, Qt::AlignCenter);
    Text(p, QRect(list.left() + 220, list.top(), 230, 24), QStringLiteral("Date/Time"), Colour(L"list.header.color"), 9,
         false, Qt::AlignCenter);
    // One key per row. The plain row appears twice, so that the special ones can be compared with
    // it.
    const wchar_t* rows[] = {L"list.item.selected.focused", L"list.item.hover", L"list.item", L"list.item.highlight",
                             L"list.item"};
    QPixmap icons = skin_.GetBitmap(L"ShareImageList");
    for (int i = 0; i < 5; ++i) {
      // The first row starts below the 24-pixel header, at 78, and each one is 22 high, so the
      // fifth spans 166 to 188.
      QRect row(list.left(), list.top() + 24 + i * 22, list.width(), 22);
      std::wstring key = rows[i];
      // A state without a colour of its own falls back to the plain row's key, both here and for
      // the text.
      p.fillRect(row, *skin_.GetBrush(Keys{key + L".background", L"list.item.background"}));
      // Cuts single icons out of the strip: i = 0 to 4 takes the icons 7, 8, 9, 7, 8, which begin
      // at x = 140, 160, 180, 140 and 160. They are 20 high, so an offset of 1 centres them in the
      // row.
      p.drawPixmap(row.left() + 4, row.top() + 1, icons.copy((7 + i % 3) * 20, 0, 20, 20));
      Text(p, row.adjusted(30, 0, 0, 0), QString::fromUtf8("张三 13800138000"),
           *skin_.GetColour(Keys{key + L".color", L"list.item.color"}), 9);
      Text(p, row.adjusted(220, 0, 0, 0), QStringLiteral("24-05-06 12:34"),
           *skin_.GetColour(Keys{key + L".color", L"list.item.color"}), 9);
    }
    p.setPen(Colour(L"border"));
    // Moves the outline one pixel outside the list on all four sides, so it does not cover the
    // rows.
    p.drawRect(list.adjusted(-1, -1, 0, 0));
    p.drawRect(QRect(591, 42, 197, 357));
    // Lies one pixel inside the outline drawn just before, which therefore stays visible.
    p.fillRect(QRect(592, 43, 196, 356), *skin_.GetBrush(L"PhoneStatusBk"));
    p.fillRect(QRect(592, 400, 196, 110), *skin_.GetBrush(L"player/full/background"));
    const wchar_t* player[] = {L"player/full/Play", L"player/full/Stop", L"player/full/Record",
                               L"player/full/Previous", L"player/full/Next"};
    for (int i = 0; i < 5; ++i) Image(p, player[i], 600 + i * 38, 476);
    // Drawn into a rectangle, so the channel is stretched to 180 x 20 whatever size its image has.
    p.drawPixmap(QRect(600, 446, 180, 20), skin_.GetBitmap(L"player/full/progressTrackerBar"));
    QImage thumb = skin_.GetBitmap(L"player/full/progressTrackerSlider").toImage();
    // The thumb is stored without transparency and uses magenta for the parts to leave out. The
    // mask makes exactly those pixels transparent; without it the thumb would sit in a magenta
    // box.
    thumb.setAlphaChannel(thumb.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskOutColor));
    p.drawImage(660, 450, thumb);
    // The band below belongs to the window and not to the view, so the shift must be undone first.
    p.resetTransform();
    // The module buttons of the other modules along the band.
    const wchar_t* modules[] = {L"MainCards", L"MainPhoneRec.Pushed", L"MainVoiceRec", L"MainMessage",
                                L"MainService.Hover", L"MainNetwork", L"MainOptions"};
    // Covers the dial bar and round buttons that Home() drew in the same place.
    p.fillRect(QRect(0, 541, 800, 58), QColor(0x1F, 0x3B, 0x61));
    Image(p, L"MainFristPage", 6, 544);
    // 702 - 540 = 162 is the place of the first button; each further one stands 90 to the right,
    // up to 702 for the last.
    for (int i = 0; i < 7; ++i) Image(p, modules[i], 702 - 6 * 90 + i * 90, 544);
    return image;
  }

  QImage Popup() {
    const int W = 380, H = 220;
    QImage image(W, H, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), *skin_.GetBrush(L"background"));
    // The four edges run their full length, corners included, so the corner pieces drawn after
    // them must come later or they would be covered.
    Tile(p, L"PopWinBkCenterTop", QRect(0, 0, W, 26));
    Tile(p, L"PopWinBkCenterBottom", QRect(0, H - 5, W, 5));
    Tile(p, L"PopWinBkLeft", QRect(0, 0, 5, H));
    Tile(p, L"PopWinBkRight", QRect(W - 5, 0, 5, H));
    Image(p, L"PopWinBkLeftTop", 0, 0);
    Image(p, L"PopWinBkRightTop", W - 8, 0);
    Image(p, L"PopWinBkLeftBottom", 0, H - 5);
    Image(p, L"PopWinBkRightBottom", W - 5, H - 5);
    p.setPen(Colour(L"border"));
    // Covers x from 5 to 374 and y from 26 to 214, just inside the frame, whose right and bottom
    // strips begin at 375 and 215.
    p.drawRect(QRect(5, 26, W - 11, H - 32));
    Text(p, QRect(10, 0, 300, 26), QString::fromUtf8("Rename 重命名"), Qt::black, 9, true);
    // The button is 21 wide and keeps 6 pixels from the right edge, so it starts at 353.
    Image(p, L"Exit.Hover", W - 6 - 21, 3);
    Text(p, QRect(24, 50, 320, 20), QStringLiteral("New name:"), Colour(L"color"), 9);
    QRect edit(24, 74, 332, 24);
    p.fillRect(edit, Colour(L"edit.background"));
    p.setPen(Colour(L"edit.Focused.border"));
    p.drawRect(edit.adjusted(0, 0, -1, -1));
    Text(p, edit.adjusted(4, 0, 0, 0), QString::fromUtf8("通话录音 2024-05-06"), Colour(L"edit.color"), 9);
    Image(p, L"More", 24, 112);
    Image(p, L"DefaultSetting", 56, 112);
    PlainButton(p, QRect(196, 170, 80, 25), QStringLiteral("OK"), true);
    PlainButton(p, QRect(280, 170, 80, 25), QStringLiteral("Cancel"), false);
    // The outline the skin gives a popup of this size; cutting the picture with it shows the
    // corners as they will look on screen.
    QRegion shape = *skin_.CreateRegion(L"popup", QRect(0, 0, W, H));
    QImage shaped(W, H, QImage::Format_RGB32);
    // Grey stays visible wherever the outline leaves the popup out, which makes its shape easy to
    // see.
    shaped.fill(QColor(0x80, 0x80, 0x80));
    QPainter clip(&shaped);
    // The clip has to be set before the picture is drawn, since it does not affect what is already
    // there.
    clip.setClipRegion(shape);
    clip.drawImage(0, 0, image);
    return shaped;
  }

 private:
  SkinManager& skin_;
};

TEST(DefaultSkinPreview, ScreenshotsOfTheHomeTheCallHistoryAndThePopup) {
  lindro::test::ScopedEnv app("LINDRO_APP_DIR", lindro::test::DistDir().string());
  // Folder variable, language and code page are all set before the manager is made, so everything
  // it reads is read under the same settings.
  SetSkinLanguageId(2052);
  platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
  SkinManager skin;
  SkinPreview preview(skin);
  fs::path folder = lindro::test::DistDir().parent_path() / "skins";
  fs::create_directories(folder);
  // The three pictures are painted while this array is built, before anything is saved.
  const std::pair<const char*, QImage> pictures[] = {
      {"default-home.png", preview.Home()}, {"default-call-history.png", preview.CallHistory()},
      {"default-popup.png", preview.Popup()}};
  for (const auto& [name, picture] : pictures)
    EXPECT_TRUE(picture.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
  // Undone by hand because there is no fixture here whose destructor would do it.
  SetSkinLanguageId(std::nullopt);
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
}

// The SMS centre's usage button and the box it opens say one name in every language: the words
// the generator draws on the button (its line break a space) are the box's caption, and the
// button is drawn in each language's folder.
TEST(DefaultSkinWords, TheSmsUsageButtonSaysTheCaptionOfItsBox) {
  lindro::test::ScopedEnv app("LINDRO_APP_DIR", lindro::test::DistDir().string());
  const skinwords::Words* drawn = skinwords::FindToolbarWords("ToolBar.FeeSMS");
  // Ends the test early, since the table below reads three fields through this pointer.
  ASSERT_NE(drawn, nullptr) << "the generator draws the button from its entry";
  // Ties together the three names of one language: its catalogue, its folder in the skin and the
  // word drawn on the button.
  const struct {
    const char* catalog;
    const char* folder;
    const char* word;
  } cases[] = {
      {"en_US", "0", drawn->english}, {"zh_CN", "2052", drawn->simplified}, {"zh_TW", "1028", drawn->traditional}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catalog);
    // The button breaks its words over two lines but a caption has one, so the line break is
    // compared as a space.
    const QString word = QString::fromUtf8(c.word).replace(u'\n', u' ');
    // Asks for the catalogue by name, so the result does not depend on the language the program is
    // set to.
    EXPECT_EQ(word.toStdWString(), TranslateIn(c.catalog, MessageId("Sms Usage")));
    // Looks for the file in the language's own folder, for example
    // default/2052/ToolBar.FeeSMS.bmp. Asking the skin manager instead would not show which folder
    // had answered.
    EXPECT_TRUE(std::filesystem::is_regular_file(lindro::test::DistDir() / "Skins" / "default" / c.folder /
                                                 "ToolBar.FeeSMS.bmp"));
  }
}

}  // namespace
