#pragma once
// The skin engine: the current skin, typed look-ups over it and its parents, and the windows that
// follow skin changes. GUI thread only.
//
// Every answer is cached per lower-cased key until the skin changes; an absent answer is cached
// too, so a missing key is looked up once per skin. Pixmaps, brushes and fonts are Qt values
// (implicitly shared): a copy a caller keeps stays valid after a skin change, it just shows the
// old skin. Regions are made new for each call.
//
// Keys are dotted paths in any case. Controls that paint states build candidate keys: their state
// sections (SkinStateCandidates) with a property suffix (MakeCandidates); the first candidate that
// has an answer wins:
//   MakeCandidates({L"ok.Hover", L"ok", L"button.Hover", L"button"}, L".color")
//     -> ok.Hover.color, ok.color, button.Hover.color, button.color
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <boost/signals2/connection.hpp>

#include "ui/skin/skin_node.h"
#include "ui/skin/skin_values.h"

// What the skin manager needs of the settings: the name of the chosen skin ("sp_skinname") and a
// notice after every settings change.
class ISkinSettings {
 public:
  virtual ~ISkinSettings() = default;
  virtual std::wstring SkinName() = 0;
  virtual boost::signals2::connection ConnectChanged(std::function<void()> slot) = 0;
};

enum class SkinLookupKind { Integer, Colour, Pair, Bitmap, Brush, Font, Region };

// The stand-ins painters draw where the skin has nothing: red for a colour, the lavender fill for
// a frame piece, magenta for a slider's channel, a plain block for a slider's thumb.
enum class SkinFallback { Red, Lavender, Magenta, EmptyThumb };

// Told of every look-up and of every stand-in drawn; the check of the shipped skins listens.
class ISkinLookupObserver {
 public:
  virtual ~ISkinLookupObserver() = default;
  virtual void OnSkinLookup(SkinLookupKind kind, const std::wstring& key, bool found) = 0;
  virtual void OnSkinFallback(SkinFallback fallback, const std::wstring& what) = 0;
};

QColor ToQColor(COLORREF colour);

// Cuts a strip of icons of the size given, white as the mask.
std::vector<QPixmap> CutImageList(const QPixmap& strip, int width, int height);

class SkinManager {
 public:
  static constexpr const wchar_t* kDefaultSkinName = L"default";
  static constexpr const wchar_t* kDefaultGuiFont = L"DEFAULT_GUI_FONT";
  static constexpr const wchar_t* kSystemFont = L"SYSTEM_FONT";

  // Starts with the skin "default", nothing read yet.
  SkinManager();
  ~SkinManager();
  SkinManager(const SkinManager&) = delete;
  SkinManager& operator=(const SkinManager&) = delete;

  // Applies the skin the settings name and re-applies it after every settings change, until the
  // manager is destroyed or attached again. Without an argument: the program's settings record
  // ("sp_skinname" of CurrentSettings, SettingsChangedSignal).
  void AttachToSettings();
  void AttachToSettings(ISkinSettings& settings);
  // Switches to the skin the settings name when that skin exists; otherwise nothing changes.
  void ApplySkinFromSettings();

  // Switches skins: nothing happens for the current skin's name; otherwise the caches are
  // emptied, font windows get their fonts again and skinned windows are redrawn.
  void SetSkin(const SkinNode& node);
  const SkinNode& GetCurrentSkin() const { return current_; }
  // "default", then every folder of the program's "Skins" folder in the file system's order
  // (names starting with "." and the exact name "default" left out).
  static std::vector<SkinNode> ListSkins();

  // Windows redrawn, with all their children, when the skin changes.
  void RegisterWindow(QWidget* window);
  void UnregisterWindow(QWidget* window);
  // Gives the window the skin font and records it, so that skin changes give it the font again.
  // A window recorded already gets the new font now but keeps its first record.
  void RegisterFontWindow(QWidget* window, const std::wstring& fontKey, int pointSize);
  // Gives a recorded window back its inherited font and forgets it.
  void UnregisterFontWindow(QWidget* window);
  // The font "DEFAULT_GUI_FONT" at 9 points for the dialog and every window below it.
  void ApplyFonts(QWidget* dialog);
  void RemoveFonts(QWidget* window);

  // Typed look-ups. The list forms answer with the first key that has an answer.
  std::optional<int32_t> GetInt(const std::wstring& key);
  std::optional<int32_t> GetInt(const std::vector<std::wstring>& keys);
  std::optional<QColor> GetColour(const std::wstring& key);
  std::optional<QColor> GetColour(const std::vector<std::wstring>& keys);
  std::optional<std::pair<int32_t, int32_t>> GetPair(const std::wstring& key);
  // The image "<name>.bmp" (".bmp" added unless the name has it) of the first skin of the chain
  // whose file loads, at its own size; a null pixmap when none does.
  QPixmap GetBitmap(const std::wstring& name);
  // In the first skin of the chain that has either: a pattern of the key's image, else a solid
  // brush of the key's colour. A key thus means an image where the skin has one.
  std::optional<QBrush> GetBrush(const std::wstring& key);
  std::optional<QBrush> GetBrush(const std::vector<std::wstring>& keys);
  // "DEFAULT_GUI_FONT" and "SYSTEM_FONT" are the stock fonts; any other key names a face in the
  // current skin ("System" when it has none). The size is in points at a fixed 96 dots per inch
  // (0 means 9).
  QFont GetFont(const std::wstring& fontKey, int pointSize);
  // The window shape of a key for a rectangle: with "<key>.border.radius" (w, h) a rectangle with
  // corner ellipses w x h, one pixel larger to the right and bottom; with only a corner key the
  // plain rectangle of that size; with none of the five keys no region.
  std::optional<QRegion> CreateRegion(const std::wstring& key, const QRect& rect);

  static std::vector<std::wstring> MakeCandidates(const std::vector<std::wstring>& sections, const std::wstring& suffix);

  // For painters: the first colour of the keys, else red (reported as a stand-in).
  QColor ColourOrRed(const std::vector<std::wstring>& keys);
  QColor ColourOrRed(const std::wstring& key);
  // Painters report each stand-in they draw.
  void ReportFallback(SkinFallback fallback, const std::wstring& what);
  // One observer at a time; null removes it.
  void SetLookupObserver(ISkinLookupObserver* observer) { observer_ = observer; }

  // Drops every cached Qt object (at the end of the application object).
  void ClearCaches();
  // Back to a new manager's state, still attached to the same settings: no windows, no observer,
  // empty caches, the skin "default" as found now, then the settings' skin. Tests share the
  // program's manager and start each from this.
  void Reset();

 private:
  struct FontWindow {
    QPointer<QWidget> window;
    std::wstring fontKey;
    int pointSize = 0;
  };

  void Notify(SkinLookupKind kind, const std::wstring& key, bool found);
  // The picture of the name from the first skin of the chain that has one that loads.
  QImage LoadBitmapImage(const std::wstring& name) const;
  std::optional<std::wstring> ResolveValue(const std::wstring& key);

  boost::signals2::scoped_connection settingsConnection_;
  ISkinSettings* settings_ = nullptr;
  SkinNode current_;
  std::map<QWidget*, FontWindow> fontWindows_;
  std::map<QWidget*, QPointer<QWidget>> skinnedWindows_;
  std::map<std::wstring, std::optional<int32_t>> intCache_;
  std::map<std::wstring, std::optional<COLORREF>> colourCache_;
  std::map<std::wstring, std::optional<std::pair<int32_t, int32_t>>> pairCache_;
  std::map<std::wstring, QPixmap> bitmapCache_;
  std::map<std::wstring, std::optional<QBrush>> brushCache_;
  std::map<std::wstring, QFont> fontCache_;
  ISkinLookupObserver* observer_ = nullptr;
};

// The program's settings as the skin manager reads them.
ISkinSettings& ProgramSkinSettings();

// The skin's dialog font (DEFAULT_GUI_FONT) at the point size (0: 9), at 96 dots per inch.
QFont DialogFont(int pointSize);
// The program's windows draw in the skin's dialog font at 9 points in every language, whatever the
// desktop's font is: their layouts are made for its metrics. Run once the application object exists.
void SetProgramFont();

// The program's skin manager, created on first use and attached to the program's settings then.
// Style-file errors are shown in a message box once the current event has been handled (unless
// a handler of its own was set before).
SkinManager& GetSkinManager();
