// The default skin as the program ships it (build/dist/Skins/default): every key the toolkit and
// the program look up must have an answer, so that no window shows the stand-ins of a missing
// key (red colours, lavender frame pieces, a magenta slider channel, a plain slider thumb).
//
// KnownLookups plays the look-ups the painters make, in their order and with their fallbacks;
// painters that exist report their stand-ins through the skin manager themselves. A widget test
// that paints with the default skin can install the same observer.
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "ui/skin_manager.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const std::wstring& text) { return platform::codepage::ToNarrow(text, platform::codepage::kUtf8); }

class LintObserver : public ISkinLookupObserver {
 public:
  std::set<std::wstring> keys;
  std::vector<std::wstring> fallbacks;
  void OnSkinLookup(SkinLookupKind, const std::wstring& key, bool) override { keys.insert(key); }
  void OnSkinFallback(SkinFallback kind, const std::wstring& what) override {
    static const wchar_t* names[] = {L"red", L"lavender", L"magenta", L"empty thumb"};
    fallbacks.push_back(std::wstring(names[static_cast<int>(kind)]) + L": " + what);
  }
};

using Keys = std::vector<std::wstring>;

Keys Concat(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The image buttons of the toolkit and the program, with the size the layouts give them (0 when
// the button takes its image's size).
struct ImageButton {
  const wchar_t* key;
  int width, height;
};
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
    {L"MainCards", 90, 54},
    {L"MainPhoneRec", 90, 54},
    {L"MainVoiceRec", 90, 54},
    {L"MainMessage", 90, 54},
    {L"MainService", 90, 54},
    {L"MainNetwork", 90, 54},
    {L"MainOptions", 90, 54},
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

// A push button's painting: image or brush of the first state key that has one, else a gradient
// and a border; its text; the press and hover frame.
void ButtonLookups(SkinManager& skin, const std::wstring& key, bool hasText) {
  const SkinItemState states[] = {{}, {false, false, true, false}, {true, false, false, false},
                                  {true, false, true, false}, {false, false, false, true}, {false, true, false, false},
                                  {true, true, false, false}};
  for (const SkinItemState& state : states) {
    Keys sections = SkinStateCandidates(key, L"button", state);
    bool image = false, resting = false, brush = false;
    for (const std::wstring& section : sections) {
      if (!skin.GetBitmap(section).isNull()) {
        image = true;
        std::wstring lower = SkinLower(section);
        resting = section == key || section == L"button" ||
                  (lower.size() >= 8 && lower.compare(lower.size() - 8, 8, L".focused") == 0);
        break;
      }
      if (skin.GetBrush(section)) {
        brush = true;
        break;
      }
    }
    auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };
    if (!image && !brush) {
      skin.ColourOrRed(Concat(over(L".background.gradient.from"), over(L".background")));
      skin.ColourOrRed(Concat(over(L".background.gradient.to"), over(L".background")));
    }
    if (!image) {
      if (skin.CreateRegion(key, QRect(0, 0, 80, 25))) {
        skin.ColourOrRed(over(L".border"));
      } else {
        skin.ColourOrRed(Concat(over(L".border.topLeft"), over(L".border")));
        skin.ColourOrRed(Concat(over(L".border.bottomRight"), over(L".border")));
      }
    }
    std::optional<int32_t> drawText = skin.GetInt(key + L".drawText");
    if (hasText && (drawText ? *drawText != 0 : !image)) skin.ColourOrRed(over(L".color"));
    if (state.pushed || (!state.disabled && state.hover)) {
      std::optional<int32_t> drawRect = skin.GetInt(over(L".drawRect"));
      if (drawRect ? *drawRect != 0 : image && resting) {
        skin.ColourOrRed(over(L".rect.topLeft"));
        skin.ColourOrRed(over(L".rect.bottomRight"));
      }
    }
  }
}

// An edit's colours in each of its states.
void EditLookups(SkinManager& skin, const std::wstring& key) {
  for (const wchar_t* state : {L".Disabled", L".Readonly", L".Focused", L""}) {
    Keys sections;
    if (key != L"edit") {
      if (*state) sections.push_back(key + state);
      sections.push_back(key);
    }
    if (*state) sections.push_back(std::wstring(L"edit") + state);
    sections.push_back(L"edit");
    auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };
    skin.GetInt(over(L".fontSize"));
    skin.GetInt(over(L".dpi"));
    skin.ColourOrRed(over(L".background"));
    skin.GetBrush(over(L".background"));
    skin.ColourOrRed(Concat(over(L".border.topLeft"), over(L".border")));
    skin.ColourOrRed(Concat(over(L".border.bottomRight"), over(L".border")));
    skin.ColourOrRed(over(L".color"));
  }
}

void ItemLookups(SkinManager& skin, const Keys& sections, const std::vector<const wchar_t*>& states) {
  auto over = [&](const std::wstring& suffix) { return SkinManager::MakeCandidates(sections, suffix); };
  for (const wchar_t* state : states) {
    std::wstring prefix = std::wstring(L".item") + state;
    if (!skin.GetBrush(over(prefix + L".background"))) skin.GetBrush(over(L".item.background"));
    skin.ColourOrRed(Concat(over(prefix + L".color"), over(L".item.color")));
  }
}

void KnownLookups(SkinManager& skin) {
  // The dialog frame and the dialog's colours.
  for (const wchar_t* piece : {L"PopWinBkCenterTop", L"PopWinBkCenterBottom", L"PopWinBkLeft", L"PopWinBkRight",
                               L"PopWinBkLeftTop", L"PopWinBkRightTop", L"PopWinBkLeftBottom",
                               L"PopWinBkRightBottom", L"ToolBarBk"})
    if (skin.GetBitmap(piece).isNull()) skin.ReportFallback(SkinFallback::Lavender, piece);
  skin.ColourOrRed(Keys{L"border.topLeft", L"border"});
  skin.ColourOrRed(Keys{L"border.bottomRight", L"border"});
  skin.ColourOrRed(Keys{L"Disabled.color", L"color"});
  skin.ColourOrRed(Keys{L"checkbox.Disabled.color", L"checkbox.color"});
  skin.ColourOrRed(Keys{L"radio.Disabled.color", L"radio.color"});
  for (const wchar_t* stateName : {L"edit.Disabled", L"edit.Readonly", L"edit.Focused", L"edit"}) {
    std::wstring state = stateName;
    Keys sections{state};
    if (state != L"edit") sections.push_back(L"edit");
    auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };
    skin.ColourOrRed(over(L".color"));
    skin.ColourOrRed(over(L".background"));
    if (!skin.GetColour(over(L".underline"))) {
      skin.ColourOrRed(Concat(over(L".border.topLeft"), over(L".border")));
      skin.ColourOrRed(Concat(over(L".border.bottomRight"), over(L".border")));
    }
  }

  // Push buttons: the plain ones, with their texts, and the image buttons.
  ButtonLookups(skin, L"button", true);
  for (const ImageButton& button : kImageButtons) ButtonLookups(skin, button.key, true);

  // Edits, list boxes, report lists and their headers.
  for (const wchar_t* key : {L"edit", L"edit.dialNumber", L"edit.cardSearch"}) EditLookups(skin, key);
  skin.ColourOrRed(Keys{L"listbox.topLeft", L"listbox.border"});
  skin.ColourOrRed(Keys{L"listbox.bottomRight", L"listbox.border"});
  ItemLookups(skin, {L"listbox"}, {L".selected.focused", L".selected", L".hover", L""});
  skin.GetInt(Keys{L"listbox.fontSize"});
  skin.GetInt(Keys{L"listbox.dpi"});
  for (const wchar_t* key : {L"list", L"cardInfo", L"calllog"}) {
    Keys sections{key};
    if (std::wstring(key) != L"list") sections.push_back(L"list");
    ItemLookups(skin, sections,
                {L".highlight", L".selected.focused", L".selected", L".hover", L".alternative", L""});
    skin.ColourOrRed(SkinManager::MakeCandidates(sections, L".grid"));
    Keys header{std::wstring(key) + L".header", L"list.header"};
    skin.GetBrush(SkinManager::MakeCandidates(header, L".background"));
    skin.ColourOrRed(SkinManager::MakeCandidates(header, L".color"));
    skin.ColourOrRed(SkinManager::MakeCandidates(header, L".border"));
  }

  // Sliders of the mini player.
  for (const std::wstring prefix : {L"player/compact/", L"player/full/"})
    for (const wchar_t* slider : {L"volume", L"progress"}) {
      std::wstring bar = prefix + slider + L"TrackerBar", thumb = prefix + slider + L"TrackerSlider";
      if (skin.GetBitmap(bar).isNull()) skin.ReportFallback(SkinFallback::Magenta, bar);
      if (skin.GetBitmap(thumb).isNull()) skin.ReportFallback(SkinFallback::EmptyThumb, thumb);
    }

  skin.GetFont(SkinManager::kDefaultGuiFont, 9);
}

// Keys that must have an answer although their painters have no stand-in of their own.
const wchar_t* const kRequiredBrushes[] = {L"background", L"MainWinBk", L"PhoneStatusBk", L"logo",
                                           L"bar.statistics", L"bar.recordplayer", L"bar.nameNOR",
                                           L"bar.nameBlack", L"bar.nameVIP", L"player/compact/background",
                                           L"player/full/background"};
const wchar_t* const kRequiredBitmaps[] = {L"ToolBarBkMain", L"MainWinBk", L"InitFlash", L"ShareImageList",
                                           L"ShareImageList2.bmp", L"logo.bmp", L"cmbthumb", L"cmbthumb.hover",
                                           L"cmbthumb.pushed", L"DefaultSetting"};
const wchar_t* const kRequiredRegions[] = {L"popup", L"main", L"ad"};

class DefaultSkinTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  DefaultSkinTest() : app_("LINDRO_APP_DIR", lindro::test::DistDir().string()) {
    SetSkinLanguageId(GetParam());
    platform::codepage::SetAnsiCodePage(platform::codepage::AnsiCodePageForLanguage(GetParam()));
    previous_ = SetSkinErrorHandler([this](const std::wstring& message) { errors_.push_back(message); });
    skin_.SetLookupObserver(&observer_);
  }
  ~DefaultSkinTest() override {
    SetSkinLanguageId(std::nullopt);
    SetSkinErrorHandler(std::move(previous_));
    platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
  }

  lindro::test::ScopedEnv app_;
  SkinErrorHandler previous_;
  std::vector<std::wstring> errors_;
  LintObserver observer_;
  SkinManager skin_;
};

TEST_P(DefaultSkinTest, EveryKnownLookupHasAnAnswer) {
  ASSERT_TRUE(SkinNode(L"default").Exists()) << "no default skin in " << lindro::test::DistDir();
  KnownLookups(skin_);
  for (const wchar_t* key : kRequiredBrushes) EXPECT_TRUE(skin_.GetBrush(key).has_value()) << Narrow(key);
  for (const wchar_t* key : kRequiredBitmaps) EXPECT_FALSE(skin_.GetBitmap(key).isNull()) << Narrow(key);
  for (const wchar_t* key : kRequiredRegions)
    EXPECT_TRUE(skin_.CreateRegion(key, QRect(0, 0, 800, 600)).has_value()) << Narrow(key);

  std::wstring fallbacks;
  for (const std::wstring& fallback : observer_.fallbacks) fallbacks += fallback + L"\n";
  EXPECT_TRUE(observer_.fallbacks.empty()) << "keys the default skin does not answer:\n" << Narrow(fallbacks);
  EXPECT_TRUE(errors_.empty()) << Narrow(errors_.empty() ? L"" : errors_.front());

  // The list of every key looked up, for people who make skins.
  fs::path list = lindro::test::DistDir().parent_path() / "skins" / ("lookups-" + std::to_string(GetParam()) + ".txt");
  fs::create_directories(list.parent_path());
  std::ofstream out(list, std::ios::binary);
  for (const std::wstring& key : observer_.keys) out << Narrow(key) << "\r\n";
}

TEST_P(DefaultSkinTest, ImageButtonsHaveTheirImagesAtTheSizesTheLayoutsGive) {
  for (const ImageButton& button : kImageButtons) {
    QPixmap image = skin_.GetBitmap(button.key);
    ASSERT_FALSE(image.isNull()) << Narrow(button.key);
    if (button.width) {
      EXPECT_EQ(image.size(), QSize(button.width, button.height)) << Narrow(button.key);
    }
    if (std::wstring(button.key).rfind(L"Flag.", 0) == 0) continue;  // indicators have one look
    for (const wchar_t* state : {L".Hover", L".Pushed", L".Disabled"}) {
      EXPECT_EQ(skin_.GetBitmap(button.key + std::wstring(state)).size(), image.size())
          << Narrow(button.key) << Narrow(state);
    }
  }
  EXPECT_EQ(skin_.GetBitmap(L"MainWinBk").size(), QSize(800, 600));
  EXPECT_EQ(skin_.GetBitmap(L"ToolBarBkMain").size(), QSize(790, 40));
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList").height(), 20);
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList").width() % 20, 0);
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList2.bmp").height(), 16);
  EXPECT_EQ(skin_.GetBitmap(L"ShareImageList2.bmp").width() % 15, 0);
}

TEST_P(DefaultSkinTest, TitleNamesTheSkinInTheLanguage) {
  std::wstring title = SkinNode(L"default").Lookup(L"skin.title").value_or(L"");
  std::wstring expected = GetParam() == 2052 ? L"\u6807\u51C6" : GetParam() == 1028 ? L"\u6A19\u6E96" : L"Standard";
  EXPECT_EQ(title, expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, DefaultSkinTest, ::testing::Values(9, 2052, 1028));

TEST(DefaultSkinFiles, EveryImageIsAReadableBmp) {
  fs::path root = lindro::test::DistDir() / "Skins" / "default";
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".bmp") continue;
    ++count;
    std::string bytes = lindro::test::ReadFileBytes(entry.path());
    ASSERT_GE(bytes.size(), 30u) << entry.path();
    EXPECT_EQ(bytes.substr(0, 2), "BM") << entry.path();
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24) << entry.path();
    QImageReader reader(QString::fromStdString(entry.path().string()));
    EXPECT_FALSE(reader.read().isNull()) << entry.path();
  }
  EXPECT_GT(count, 100);
}

}  // namespace

namespace {

// Pictures of the default skin put together from its pieces, as the windows will place them,
// written into the build folder for people to look at (build/skins/*.png).
class SkinPreview {
 public:
  explicit SkinPreview(SkinManager& skin) : skin_(skin) {}

  void Image(QPainter& p, const wchar_t* key, int x, int y) { p.drawPixmap(x, y, skin_.GetBitmap(key)); }

  void Tile(QPainter& p, const wchar_t* key, const QRect& rect) {
    QPixmap piece = skin_.GetBitmap(key);
    if (piece.isNull()) return;
    p.save();
    p.setClipRect(rect);
    for (int x = rect.left(); x <= rect.right(); x += piece.width())
      for (int y = rect.top(); y <= rect.bottom(); y += piece.height()) p.drawPixmap(x, y, piece);
    p.restore();
  }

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
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(*skin_.GetColour(Keys{state + L".background.gradient.from", L"button.background"}));
    p.setPen(*skin_.GetColour(Keys{state + L".border", L"button.border"}));
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    Text(p, rect, text, *skin_.GetColour(Keys{state + L".color", L"button.color"}), 9, false, Qt::AlignCenter);
  }

  QImage Home() {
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
    Image(p, L"Nobother", 14, 548);
    Image(p, L"MeetingBtn", 68, 548);
    QRect dialBar(122, 548, 392, 46);
    p.fillRect(dialBar, *skin_.GetColour(Keys{L"edit.dialNumber.background"}));
    p.setPen(*skin_.GetColour(Keys{L"edit.dialNumber.border"}));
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
    QImage image = Home();
    QPainter p(&image);
    QRect frame(5, 23, 790, 516);
    p.fillRect(frame, *skin_.GetBrush(L"background"));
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
    const wchar_t* rows[] = {L"list.item.selected.focused", L"list.item.hover", L"list.item", L"list.item.highlight",
                             L"list.item"};
    QPixmap icons = skin_.GetBitmap(L"ShareImageList");
    for (int i = 0; i < 5; ++i) {
      QRect row(list.left(), list.top() + 24 + i * 22, list.width(), 22);
      std::wstring key = rows[i];
      p.fillRect(row, *skin_.GetBrush(Keys{key + L".background", L"list.item.background"}));
      p.drawPixmap(row.left() + 4, row.top() + 1, icons.copy((7 + i % 3) * 20, 0, 20, 20));
      Text(p, row.adjusted(30, 0, 0, 0), QString::fromUtf8("张三 13800138000"),
           *skin_.GetColour(Keys{key + L".color", L"list.item.color"}), 9);
      Text(p, row.adjusted(220, 0, 0, 0), QStringLiteral("24-05-06 12:34"),
           *skin_.GetColour(Keys{key + L".color", L"list.item.color"}), 9);
    }
    p.setPen(Colour(L"border"));
    p.drawRect(list.adjusted(-1, -1, 0, 0));
    p.drawRect(QRect(591, 42, 197, 357));
    p.fillRect(QRect(592, 43, 196, 356), *skin_.GetBrush(L"PhoneStatusBk"));
    p.fillRect(QRect(592, 400, 196, 110), *skin_.GetBrush(L"player/full/background"));
    const wchar_t* player[] = {L"player/full/Play", L"player/full/Stop", L"player/full/Record",
                               L"player/full/Previous", L"player/full/Next"};
    for (int i = 0; i < 5; ++i) Image(p, player[i], 600 + i * 38, 476);
    p.drawPixmap(QRect(600, 446, 180, 20), skin_.GetBitmap(L"player/full/progressTrackerBar"));
    QImage thumb = skin_.GetBitmap(L"player/full/progressTrackerSlider").toImage();
    thumb.setAlphaChannel(thumb.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskOutColor));
    p.drawImage(660, 450, thumb);
    p.resetTransform();
    // The module buttons of the other modules along the band.
    const wchar_t* modules[] = {L"MainCards", L"MainPhoneRec.Pushed", L"MainVoiceRec", L"MainMessage",
                                L"MainService.Hover", L"MainNetwork", L"MainOptions"};
    p.fillRect(QRect(0, 541, 800, 58), QColor(0x1F, 0x3B, 0x61));
    Image(p, L"MainFristPage", 6, 544);
    for (int i = 0; i < 7; ++i) Image(p, modules[i], 702 - 6 * 90 + i * 90, 544);
    return image;
  }

  QImage Popup() {
    const int W = 380, H = 220;
    QImage image(W, H, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), *skin_.GetBrush(L"background"));
    Tile(p, L"PopWinBkCenterTop", QRect(0, 0, W, 26));
    Tile(p, L"PopWinBkCenterBottom", QRect(0, H - 5, W, 5));
    Tile(p, L"PopWinBkLeft", QRect(0, 0, 5, H));
    Tile(p, L"PopWinBkRight", QRect(W - 5, 0, 5, H));
    Image(p, L"PopWinBkLeftTop", 0, 0);
    Image(p, L"PopWinBkRightTop", W - 8, 0);
    Image(p, L"PopWinBkLeftBottom", 0, H - 5);
    Image(p, L"PopWinBkRightBottom", W - 5, H - 5);
    p.setPen(Colour(L"border"));
    p.drawRect(QRect(5, 26, W - 11, H - 32));
    Text(p, QRect(10, 0, 300, 26), QString::fromUtf8("Rename 重命名"), Qt::black, 9, true);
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
    QRegion shape = *skin_.CreateRegion(L"popup", QRect(0, 0, W - 1, H - 1));
    QImage shaped(W, H, QImage::Format_RGB32);
    shaped.fill(QColor(0x80, 0x80, 0x80));
    QPainter clip(&shaped);
    clip.setClipRegion(shape);
    clip.drawImage(0, 0, image);
    return shaped;
  }

 private:
  SkinManager& skin_;
};

TEST(DefaultSkinPreview, PicturesAreWrittenIntoTheBuildFolder) {
  lindro::test::ScopedEnv app("LINDRO_APP_DIR", lindro::test::DistDir().string());
  SetSkinLanguageId(2052);
  platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
  SkinManager skin;
  SkinPreview preview(skin);
  fs::path folder = lindro::test::DistDir().parent_path() / "skins";
  fs::create_directories(folder);
  const std::pair<const char*, QImage> pictures[] = {
      {"default-home.png", preview.Home()}, {"default-call-history.png", preview.CallHistory()},
      {"default-popup.png", preview.Popup()}};
  for (const auto& [name, picture] : pictures)
    EXPECT_TRUE(picture.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
  SetSkinLanguageId(std::nullopt);
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
}

}  // namespace
