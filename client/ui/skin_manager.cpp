/*
 * Answers look-ups of skin values, pictures, fonts and window shapes for the current skin and
 * passes a change of skin on to the registered windows. A typed look-up such as GetInt first asks
 * its cache under the lower-cased key; on a miss it walks the skin chain, parses the text found,
 * stores the result even when there is none, and then tells the observer. The caches hold answers
 * of one skin, so SetSkin and Reset empty them before they replace the current skin. Settings
 * changes reach SetSkin through ApplySkinFromSettings, and GetSkinManager creates the shared
 * instance and connects it.
 */
#include "ui/skin_manager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QMetaObject>
#include <QPainterPath>
#include <QPolygon>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <unordered_map>

#include <unistd.h>

#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "app/signals.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

// The stock faces: a face with Chinese characters first, so that every text of the program
// renders; the font system fills in what a face lacks.
const QStringList& StockFamilies() {
  static const QStringList families{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("Noto Sans CJK TC"), QStringLiteral("DejaVu Sans")};
  return families;
}

// a x b / c rounded half away from zero.
int MulDiv(int a, int b, int c) {
  // The product is taken in 64 bits so that it can't overflow before the division. Adding half the
  // divisor does the rounding, which needs c above 0: 11 * 96 = 1056, plus 36 is 1092, and 1092 /
  // 72 gives 15.
  long long product = static_cast<long long>(a) * b;
  long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

bool EndsWithBmp(const std::wstring& name) {
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  return name.size() >= 4 && SkinLower(name.substr(name.size() - 4)) == L".bmp";
}

std::wstring BitmapFileName(const std::wstring& name) { return EndsWithBmp(name) ? name : name + L".bmp"; }

// The formats Qt reads itself, told by their first bytes; null for any other.
const char* BuiltInFormat(const QByteArray& head) {
  if (head.startsWith("BM")) return "bmp";
  if (head.startsWith("\x89PNG\r\n\x1a\n")) return "png";
  return nullptr;
}

QImage LoadImageFile(const PathBuffer& path) {
  if (path.IsEmpty()) return {};
  const int fd = platform::paths::OpenRegularFile(path.Native());
  QFile file;
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    // Until open succeeds the descriptor belongs to this function; after that QFile closes it.
    if (fd >= 0) ::close(fd);
    return {};
  }
  QImageReader reader(&file);
  // A bitmap or PNG goes straight to Qt's own reader: asking every image-format plugin whether
  // it can read the file would load them all, and the libraries they bring, at start.
  if (const char* format = BuiltInFormat(file.peek(8))) {
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
  } else {
    // The content decides, not the name: a file called ".bmp" may hold any format that an
    // installed plugin can read.
    reader.setDecideFormatFromContent(true);
  }
  return reader.read();
}

// The picture with a table of its colours, a quarter of its size, when it has no more than 256
// and no transparency; else the picture as it is. A skin's large backgrounds are flat fills with a
// few edges, and a brush is drawn from either form alike, pixel for pixel.
QImage WithColourTable(const QImage& picture) {
  // Format_RGB32 has no alpha channel, so a picture with transparency would lose it in the
  // conversion below.
  if (picture.isNull() || picture.hasAlphaChannel()) return picture;
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  QList<QRgb> table;
  std::unordered_map<QRgb, uint8_t> index;
  QImage indexed(image.size(), QImage::Format_Indexed8);
  if (indexed.isNull()) return picture;
  // Fills come in runs of one colour: the table is asked only where the colour changes.
  QRgb last = 0;
  uint8_t lastIndex = 0;
  bool any = false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      if (!any || in[x] != last) {
        // With 256 colours in the table the cast wraps to 0, but a new colour then leaves the
        // function two lines on, so the wrapped index is never written to a pixel.
        auto [at, added] = index.try_emplace(in[x], static_cast<uint8_t>(table.size()));
        if (added) {
          if (table.size() == 256) return picture;
          table.push_back(in[x]);
        }
        last = in[x];
        lastIndex = at->second;
        any = true;
      }
      out[x] = lastIndex;
    }
  }
  indexed.setColorTable(table);
  return indexed;
}

std::wstring Join(const std::vector<std::wstring>& keys) {
  std::wstring text;
  for (const std::wstring& key : keys) text += (text.empty() ? L"" : L" ") + key;
  return text;
}

void ShowSkinErrorLater(const std::wstring& message) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no event loop to queue the message box on, so the text
  // goes to the error stream.
  if (!app) {
    std::cerr << cp::ToNarrow(message, cp::kUtf8) << std::endl;
    return;
  }
  // Not from inside the look-up: that may run in the middle of painting a window.
  QMetaObject::invokeMethod(
      app,
      [message] {
        ShowMessageBox(nullptr, message, Translate("Internal Error"), msgbox::kOk | msgbox::kIconError);
      },
      Qt::QueuedConnection);
}

// Reads the settings record anew on each call, so a slot run by the change signal sees the name
// that is set by then.
class SettingsRecordSkinSettings : public ISkinSettings {
 public:
  std::wstring SkinName() override { return CurrentSettings().sp_skinname; }
  boost::signals2::connection ConnectChanged(std::function<void()> slot) override {
    return SettingsChangedSignal().connect(std::move(slot));
  }
};

void ClearProgramCaches();

}  // namespace

// COLORREF has red in its low byte while Qt's QRgb has blue there, so the channels are passed one
// by one instead of the whole word.
QColor ToQColor(COLORREF colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

SkinManager::SkinManager() : current_(kDefaultSkinName) {}

SkinManager::~SkinManager() = default;

void SkinManager::AttachToSettings() { AttachToSettings(ProgramSkinSettings()); }

void SkinManager::AttachToSettings(ISkinSettings& settings) {
  // The old connection goes first, so the former settings can't trigger a skin change any more.
  // Only the address of the new settings is kept: they have to live as long as the manager or
  // until the next attach.
  settingsConnection_.disconnect();
  settings_ = &settings;
  ApplySkinFromSettings();
  settingsConnection_ = settings.ConnectChanged([this] { ApplySkinFromSettings(); });
}

void SkinManager::ApplySkinFromSettings() {
  if (!settings_) return;
  SkinNode node(settings_->SkinName());
  // A name without a skin leaves the current skin in place. This runs after every settings change,
  // also one that has nothing to do with skins; SetSkin then returns at once because the name is
  // the same.
  if (node.Exists()) SetSkin(node);
}

void SkinManager::SetSkin(const SkinNode& node) {
  if (node.GetName() == current_.GetName()) return;
  // This pass also drops the records of windows that are gone, which is why the loop after the
  // switch uses record.window without a test.
  for (auto it = fontWindows_.begin(); it != fontWindows_.end();) {
    if (!it->second.window) {
      it = fontWindows_.erase(it);
      continue;
    }
    it->second.window->setFont(QFont());
    ++it;
  }
  // Emptied after the font resets, because setFont can run event handlers that look values up in
  // the old skin. Nothing may look up a value between here and the assignment, or an old answer
  // would stay cached under the new skin.
  ClearCaches();
  current_ = node;
  for (auto& [window, record] : fontWindows_) {
    record.window->setFont(GetFont(record.fontKey, record.pointSize));
    record.window->update();
  }
  for (auto it = skinnedWindows_.begin(); it != skinnedWindows_.end();) {
    QWidget* window = it->second.data();
    if (!window) {
      it = skinnedWindows_.erase(it);
      continue;
    }
    window->update();
    // findChildren goes down through all levels. update() only schedules the painting, so the
    // windows ask for their values later, when the new skin is in place.
    for (QWidget* child : window->findChildren<QWidget*>()) child->update();
    ++it;
  }
}

std::vector<SkinNode> SkinManager::ListSkins() {
  std::vector<SkinNode> skins{SkinNode(kDefaultSkinName)};
  std::error_code ec;
  fs::directory_iterator it(SkinsFolder(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // An error code of its own lets one unreadable entry be skipped, whereas an error in ec ends
    // the loop. If the folder can't be opened, the list is just "default".
    std::error_code kindError;
    if (!it->is_directory(kindError)) continue;
    std::wstring name = cp::WidePath(it->path().filename());
    if (name.empty() || name[0] == L'.' || name == kDefaultSkinName) continue;
    skins.emplace_back(name);
  }
  return skins;
}

void SkinManager::RegisterWindow(QWidget* window) {
  // Assigning, not inserting, replaces a dead pointer left by an earlier window at the same
  // address. The raw pointer serves only as the key; the QPointer tells whether the window still
  // exists.
  if (window) skinnedWindows_[window] = window;
}

void SkinManager::UnregisterWindow(QWidget* window) { skinnedWindows_.erase(window); }

void SkinManager::RegisterFontWindow(QWidget* window, const std::wstring& fontKey, int pointSize) {
  if (!window) return;
  window->setFont(GetFont(fontKey, pointSize));
  window->update();
  auto it = fontWindows_.find(window);
  // A record whose window is gone belongs to another window that had the same address.
  if (it != fontWindows_.end() && !it->second.window) fontWindows_.erase(it);
  // emplace leaves a live record alone: a window registered at 9 points and then at 12 shows 12
  // now and returns to 9 at the next skin change.
  fontWindows_.emplace(window, FontWindow{window, fontKey, pointSize});
}

void SkinManager::UnregisterFontWindow(QWidget* window) {
  auto it = fontWindows_.find(window);
  if (it == fontWindows_.end()) return;
  if (it->second.window) it->second.window->setFont(QFont());
  fontWindows_.erase(it);
}

void SkinManager::ApplyFonts(QWidget* dialog) {
  if (!dialog) return;
  RegisterFontWindow(dialog, kDefaultGuiFont, 9);
  // Covers the children that exist now; one created later has to be registered by itself.
  for (QWidget* child : dialog->findChildren<QWidget*>()) RegisterFontWindow(child, kDefaultGuiFont, 9);
}

void SkinManager::RemoveFonts(QWidget* window) {
  if (!window) return;
  UnregisterFontWindow(window);
  for (QWidget* child : window->findChildren<QWidget*>()) UnregisterFontWindow(child);
}

void SkinManager::Notify(SkinLookupKind kind, const std::wstring& key, bool found) {
  // Look-ups answered from a cache come through here too, with the key in the caller's spelling.
  if (observer_) observer_->OnSkinLookup(kind, key, found);
}

std::optional<std::wstring> SkinManager::ResolveValue(const std::wstring& key) {
  return ResolveInSkinChain(current_, key);
}

std::optional<int32_t> SkinManager::GetInt(const std::wstring& key) {
  std::wstring lower = SkinLower(key);
  auto it = intCache_.find(lower);
  // Two kinds of absence are kept apart: no entry means the key was not asked for yet, an entry
  // without a value means the skin chain has none and need not be searched again.
  if (it == intCache_.end()) {
    std::optional<int32_t> value;
    if (auto text = ResolveValue(key)) value = ParseSkinInteger(*text);
    it = intCache_.emplace(lower, value).first;
  }
  Notify(SkinLookupKind::Integer, key, it->second.has_value());
  return it->second;
}

std::optional<int32_t> SkinManager::GetInt(const std::vector<std::wstring>& keys) {
  // The test is for presence, not for the number, so a value of 0 ends the search as well. Each
  // key tried before the hit is reported to the observer as not found.
  for (const std::wstring& key : keys)
    if (auto value = GetInt(key)) return value;
  return std::nullopt;
}

std::optional<QColor> SkinManager::GetColour(const std::wstring& key) {
  std::wstring lower = SkinLower(key);
  auto it = colourCache_.find(lower);
  if (it == colourCache_.end()) {
    std::optional<COLORREF> value;
    if (auto text = ResolveValue(key)) value = ParseSkinColour(*text);
    it = colourCache_.emplace(lower, value).first;
  }
  Notify(SkinLookupKind::Colour, key, it->second.has_value());
  if (!it->second) return std::nullopt;
  return ToQColor(*it->second);
}

std::optional<QColor> SkinManager::GetColour(const std::vector<std::wstring>& keys) {
  for (const std::wstring& key : keys)
    if (auto value = GetColour(key)) return value;
  return std::nullopt;
}

std::optional<std::pair<int32_t, int32_t>> SkinManager::GetPair(const std::wstring& key) {
  std::wstring lower = SkinLower(key);
  auto it = pairCache_.find(lower);
  if (it == pairCache_.end()) {
    std::optional<std::pair<int32_t, int32_t>> value;
    if (auto text = ResolveValue(key)) value = ParseSkinPair(*text);
    it = pairCache_.emplace(lower, value).first;
  }
  Notify(SkinLookupKind::Pair, key, it->second.has_value());
  return it->second;
}

QImage SkinManager::LoadBitmapImage(const std::wstring& name) const {
  const std::wstring file = BitmapFileName(name);
  QImage image;
  WalkSkinChain(current_, [&](const SkinNode& skin) {
    image = LoadImageFile(skin.ResolveFilePath(file));
    // A file that exists but doesn't load counts as missing, so the walk goes on to the next skin.
    return !image.isNull();
  });
  return image;
}

QPixmap SkinManager::GetBitmap(const std::wstring& name) {
  std::wstring lower = SkinLower(name);
  auto it = bitmapCache_.find(lower);
  if (it == bitmapCache_.end()) {
    const QImage image = LoadBitmapImage(name);
    // A failure is stored as a null pixmap, which keeps repeated paints from searching the disk
    // again.
    it = bitmapCache_.emplace(lower, image.isNull() ? QPixmap() : QPixmap::fromImage(image)).first;
  }
  Notify(SkinLookupKind::Bitmap, name, !it->second.isNull());
  return it->second;
}

std::optional<QBrush> SkinManager::GetBrush(const std::wstring& key) {
  std::wstring lower = SkinLower(key);
  auto it = brushCache_.find(lower);
  if (it == brushCache_.end()) {
    std::wstring file = BitmapFileName(key);
    std::optional<QBrush> brush;
    WalkSkinChain(current_, [&](const SkinNode& skin) {
      PathBuffer path = skin.ResolveFilePath(file);
      // Within one skin the image beats the colour, but a colour in a nearer skin beats an image
      // in its parent, since each skin is asked for both before the walk moves on. An image file
      // ends the walk even when no picture can be loaded; the brush then stays empty.
      if (!path.IsEmpty() && path.IsFile()) {
        // A picture asked for as a bitmap too is shared with the bitmap's cache; one asked for
        // only as a brush (the main window's background) is kept in its smaller form.
        auto bitmap = bitmapCache_.find(lower);
        if (bitmap != bitmapCache_.end()) {
          if (!bitmap->second.isNull()) brush = QBrush(bitmap->second);
        } else if (QImage image = LoadBitmapImage(key); !image.isNull()) {
          brush = QBrush(WithColourTable(image));
        }
        // Sent only when the brush is first worked out; later calls are answered from the cache
        // and report just the brush.
        Notify(SkinLookupKind::Bitmap, key, brush.has_value());
        return true;
      }
      if (auto value = skin.Resolve(key)) {
        brush = QBrush(ToQColor(ParseSkinColour(*value)));
        return true;
      }
      return false;
    });
    it = brushCache_.emplace(lower, brush).first;
  }
  Notify(SkinLookupKind::Brush, key, it->second.has_value());
  return it->second;
}

QFont DialogFont(int pointSize) {
  QFont font;
  font.setFamilies(StockFamilies());
  font.setWeight(QFont::Normal);
  // A size in pixels keeps the text independent of the screen's resolution: 9 points give 9 * 96 /
  // 72 = 12 pixels.
  font.setPixelSize(MulDiv(pointSize ? pointSize : 9, 96, 72));
  return font;
}

void SetProgramFont() { QApplication::setFont(DialogFont(9)); }

std::optional<QBrush> SkinManager::GetBrush(const std::vector<std::wstring>& keys) {
  for (const std::wstring& key : keys)
    if (auto brush = GetBrush(key)) return brush;
  return std::nullopt;
}

QFont SkinManager::GetFont(const std::wstring& fontKey, int pointSize) {
  std::wstring cacheKey = SkinLower(fontKey + std::to_wstring(pointSize));
  auto it = fontCache_.find(cacheKey);
  if (it == fontCache_.end()) {
    QFont font = DialogFont(pointSize);
    if (fontKey == kSystemFont) {
      font.setWeight(QFont::Bold);
    } else if (fontKey != kDefaultGuiFont) {
      std::wstring face = current_.Resolve(fontKey).value_or(L"System").substr(0, 31);
      QStringList families{QString::fromStdWString(face)};
      // The stock faces follow the skin's face, so a face that isn't installed, or one without
      // Chinese characters, still gives readable text.
      families.append(StockFamilies());
      font.setFamilies(families);
    }
    it = fontCache_.emplace(cacheKey, font).first;
  }
  Notify(SkinLookupKind::Font, fontKey, true);
  return it->second;
}

std::optional<QRegion> SkinManager::CreateRegion(const std::wstring& key, const QRect& rect) {
  std::optional<std::pair<int32_t, int32_t>> radius = GetPair(key + L".border.radius");
  bool any = radius.has_value();
  // The corner values themselves are not used: having one of these keys is enough to give the
  // control a region. The loop doesn't stop at a hit, so the observer hears of all four.
  for (const wchar_t* corner : {L".border.topLeft.radius", L".border.topRight.radius", L".border.bottomLeft.radius",
                                L".border.bottomRight.radius"})
    if (GetPair(key + corner)) any = true;
  Notify(SkinLookupKind::Region, key, any);
  if (!any) return std::nullopt;
  // A rectangle of 100 x 20 becomes 101 x 21 here.
  QRect outer(rect.x(), rect.y(), rect.width() + 1, rect.height() + 1);
  if (!radius || (radius->first <= 0 && radius->second <= 0)) return QRegion(outer);
  // A rounded region leaves out its right and bottom edges, so the rectangle one larger gives a
  // region of exactly the rectangle: a frame drawn along it stays inside the control on every side.
  QPainterPath path;
  // The skin gives the full width and height of the corner ellipse while Qt wants its radii, so
  // (8, 6) becomes 4 and 3. The maximum guards the case where only one of the two is negative.
  path.addRoundedRect(QRectF(rect), std::max(0, radius->first) / 2.0, std::max(0, radius->second) / 2.0);
  return QRegion(path.toFillPolygon().toPolygon());
}

std::vector<std::wstring> SkinManager::MakeCandidates(const std::vector<std::wstring>& sections,
                                                      const std::wstring& suffix) {
  std::vector<std::wstring> keys;
  keys.reserve(sections.size());
  // The order of the sections is kept and is the priority, so callers list the most specific
  // section first. The suffix brings its own dot.
  for (const std::wstring& section : sections) keys.push_back(section + suffix);
  return keys;
}

QColor SkinManager::ColourOrRed(const std::vector<std::wstring>& keys) {
  if (auto colour = GetColour(keys)) return *colour;
  // Reported once for the whole list, with all the keys that were tried, and only when none had a
  // colour.
  ReportFallback(SkinFallback::Red, Join(keys));
  return ToQColor(kSkinMissingColour);
}

QColor SkinManager::ColourOrRed(const std::wstring& key) { return ColourOrRed(std::vector<std::wstring>{key}); }

void SkinManager::ReportFallback(SkinFallback fallback, const std::wstring& what) {
  if (observer_) observer_->OnSkinFallback(fallback, what);
}

void SkinManager::ClearCaches() {
  intCache_.clear();
  colourCache_.clear();
  pairCache_.clear();
  bitmapCache_.clear();
  brushCache_.clear();
  fontCache_.clear();
}

void SkinManager::Reset() {
  // The windows are forgotten without getting their inherited fonts back, unlike in
  // UnregisterFontWindow.
  fontWindows_.clear();
  skinnedWindows_.clear();
  observer_ = nullptr;
  ClearCaches();
  // Assigned directly because SetSkin does nothing when the name is already "default", and the
  // node has to be a new one here.
  current_ = SkinNode(kDefaultSkinName);
  ApplySkinFromSettings();
}

ISkinSettings& ProgramSkinSettings() {
  static SettingsRecordSkinSettings settings;
  return settings;
}

namespace {
void ClearProgramCaches() { GetSkinManager().ClearCaches(); }
}  // namespace

SkinManager& GetSkinManager() {
  // The initialiser runs once, on the first call. Nothing it calls may call GetSkinManager again,
  // as re-entering the initialisation of a static is undefined behaviour; queuing the error box
  // instead of showing it at once helps to keep to that.
  static SkinManager* const manager = [] {
    static SkinManager instance;
    // Set before attaching, so that a style error met while the first skin is applied already has
    // a handler.
    if (!HasCustomSkinErrorHandler()) SetSkinErrorHandler(&ShowSkinErrorLater);
    // Pixmaps must not outlive the application object; the manager lives until exit.
    if (QCoreApplication::instance()) qAddPostRoutine(&ClearProgramCaches);
    instance.AttachToSettings();
    return &instance;
  }();
  return *manager;
}

std::vector<QPixmap> CutImageList(const QPixmap& strip, int width, int height) {
  std::vector<QPixmap> icons;
  if (strip.isNull()) return icons;
  // Only whole icons are cut: a strip 70 pixels wide gives four icons of 16, and the last 6 pixels
  // are dropped. The width must be above 0, since x advances by it.
  for (int x = 0; x + width <= strip.width(); x += width) {
    QPixmap icon = strip.copy(x, 0, width, height);
    // MaskInColor makes the pixels of the given colour transparent, so white inside an icon
    // disappears as well as the white around it.
    icon.setMask(icon.createMaskFromColor(Qt::white, Qt::MaskInColor));
    icons.push_back(icon);
  }
  return icons;
}
