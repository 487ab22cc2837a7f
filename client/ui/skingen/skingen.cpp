// Draws the images of the default skin: frame pieces, backgrounds, buttons in their states, icons
// and image lists, as BMP files below the skin folder given on the command line. Images with words
// are drawn once per language: English in the neutral folder "0", Chinese in "2052" and "1028".
//
//   lindro_skingen <skin folder>      (run with QT_QPA_PLATFORM=offscreen)
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "skingen/glyphs.h"
#include "skingen/skin_words.h"

namespace fs = std::filesystem;

namespace {

// The palette: a light, flat look with one blue accent and a navy band for the main controls.
namespace colour {
const QColor kAccent(0x2D, 0x7F, 0xF9);
const QColor kAccentDark(0x1F, 0x66, 0xD6);
// Also the ground of every picture made to sit on the caption or frame. The files carry no alpha,
// so a picture's ground has to equal the colour it will lie on.
const QColor kCaption(0xEE, 0xF3, 0xF9);
const QColor kCaptionLine(0xD6, 0xDE, 0xE9);
const QColor kOuterBorder(0xA9, 0xB8, 0xCC);
const QColor kBody(0xF4, 0xF7, 0xFB);
// The ground of the navigation buttons, the outlined buttons and the SMS help button; their
// corners show it around the rounded shape.
const QColor kDialog(0xF7, 0xF9, 0xFC);
const QColor kCard(0xFF, 0xFF, 0xFF);
const QColor kCardBorder(0xDC, 0xE3, 0xEC);
// Shared by the main background's lower band and the grounds of the module and dial bar buttons.
// Changing it in one place only would make the buttons' square edges visible.
const QColor kBand(0x1F, 0x3B, 0x61);
const QColor kBandLight(0x2A, 0x4D, 0x7C);
const QColor kBandLighter(0x35, 0x60, 0x8F);
const QColor kBandText(0xDC, 0xE6, 0xF2);
const QColor kBandIcon(0xC9, 0xD8, 0xEA);
const QColor kBandDisabled(0x6B, 0x84, 0xA3);
// The card under the home panel's status lines: light, so that their dark blue text (the main
// window's own colour) keeps a contrast of more than 4.5:1.
const QColor kStatusCard(0xEA, 0xF2, 0xFE);
const QColor kStatusCardBorder(0xC7, 0xD7, 0xF0);
const QColor kText(0x1F, 0x29, 0x37);
const QColor kIcon(0x4B, 0x55, 0x63);
const QColor kMuted(0x6B, 0x72, 0x80);
const QColor kDisabled(0xB0, 0xB8, 0xC4);
const QColor kControlBorder(0xC5, 0xCF, 0xDB);
const QColor kHover(0xEA, 0xF2, 0xFE);
const QColor kPushed(0xD6, 0xE6, 0xFD);
const QColor kInactive(0xF3, 0xF4, 0xF6);
const QColor kRed(0xE5, 0x48, 0x4D);
const QColor kRedDark(0xC6, 0x32, 0x37);
const QColor kGreen(0x22, 0xA4, 0x5D);
const QColor kGreenLight(0x2B, 0xB9, 0x6B);
const QColor kGreenDark(0x1B, 0x8A, 0x4E);
const QColor kAmber(0xF5, 0xA5, 0x24);
const QColor kViolet(0x8B, 0x5C, 0xF6);
const QColor kPlayer(0x1E, 0x29, 0x3B);
const QColor kPlayerHover(0x33, 0x41, 0x55);
const QColor kPlayerIcon(0xE2, 0xE8, 0xF0);
const QColor kPlayerAccent(0x38, 0xBD, 0xF8);
const QColor kPlayerDisabled(0x64, 0x74, 0x8B);
const QColor kPlayerTrack(0x47, 0x55, 0x69);
// The key colour of KeyedOnMagenta. No icon part may use it, or that part would be left out with
// the background.
const QColor kMagenta(0xFF, 0x00, 0xFF);
// The same value as kCard, so an icon drawn in kCard would vanish on an image list.
const QColor kMaskWhite(0xFF, 0xFF, 0xFF);
}  // namespace colour

enum class State { Normal, Hover, Pushed, Disabled };
const State kAllStates[] = {State::Normal, State::Hover, State::Pushed, State::Disabled};

// The normal state adds nothing, so one button gives Exit, Exit.Hover, Exit.Pushed and
// Exit.Disabled. The endings become part of the file names.
std::string Suffix(State state) {
  switch (state) {
    case State::Hover:
      return ".Hover";
    case State::Pushed:
      return ".Pushed";
    case State::Disabled:
      return ".Disabled";
    default:
      return "";
  }
}

// The language folders, with the index of each one's words in a Words entry.
struct Language {
  const char* folder;
  int index;
};
// Folder "0" also takes the pictures without words, so English images and neutral ones lie side by
// side and must not share a name.
const Language kLanguages[] = {{"0", 0}, {"2052", 1}, {"1028", 2}};

// Holds pointers only, so the strings must outlive it; here they are literals. It is a type of its
// own beside skinwords::Words, which has the same three fields but no way to pick one by index.
struct Words {
  const char* english;
  const char* simplified;
  const char* traditional;
  // An index other than 0 or 1 gives the traditional text; there is no range check.
  QString For(int index) const {
    return QString::fromUtf8(index == 0 ? english : index == 1 ? simplified : traditional);
  }
};

// Takes the finished images from all drawing steps, writes them and remembers whether anything
// went wrong. A failure is printed and noted but does not stop the run, so one run reports all
// problems and main turns the flag into the exit code.
class SkinWriter {
 public:
  explicit SkinWriter(fs::path root) : root_(std::move(root)) {}

  // Writes the image as a 24-bit BMP: <root>/<folder>/<name>.bmp (the name may hold folders).
  void Save(const QImage& image, const std::string& folder, const std::string& name) {
    // The ending is appended to the text on purpose: replacing the extension would take ".Hover"
    // for one and turn "Exit.Hover" into "Exit.bmp".
    fs::path file = root_ / folder / (name + ".bmp");
    std::error_code ec;
    // An error here is not reported by itself; if the folder is really missing, the save below
    // fails and reports the file.
    fs::create_directories(file.parent_path(), ec);
    QImage opaque = image.convertToFormat(QImage::Format_RGB888);
    if (!opaque.save(QString::fromStdString(file.string()), "BMP")) {
      std::fprintf(stderr, "lindro_skingen: cannot write %s\n", file.c_str());
      failed_ = true;
    }
    // Counts calls, including failed ones. Main prints the number only when nothing failed.
    ++count_;
  }
  void SaveNeutral(const QImage& image, const std::string& name) { Save(image, "0", name); }

  // Removes the images of an earlier run, so that renamed pictures do not linger.
  void RemoveOldImages() {
    // Has to run before the first Save, or it would delete new pictures too. It looks for the
    // ending ".bmp" in all folders below the root, whoever wrote the files; other files and
    // emptied folders stay.
    std::error_code ec;
    if (!fs::exists(root_, ec)) return;
    std::vector<fs::path> old;
    // Paths are collected first and removed afterwards, so the walk never runs over a folder that
    // is being changed. An error ends the walk, and what was found up to then is still removed.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".bmp") old.push_back(it->path());
    for (const fs::path& file : old) fs::remove(file, ec);
  }

  // For problems other than a file that cannot be written, such as a toolbar button without words;
  // it leads to the same exit code.
  void Fail(const std::string& why) {
    std::fprintf(stderr, "lindro_skingen: %s\n", why.c_str());
    failed_ = true;
  }
  bool failed() const { return failed_; }
  int count() const { return count_; }

 private:
  fs::path root_;
  bool failed_ = false;
  int count_ = 0;
};

// Filling with an opaque ground first lets soft edges blend into the right colour while drawing,
// so nothing is lost when Save drops the alpha channel.
QImage Canvas(int width, int height, const QColor& background) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  return image;
}

// An image with soft edges for a format without alpha: what is mostly transparent becomes
// magenta (left out by whoever draws it), soft edges are blended onto the colour it usually sits on.
QImage KeyedOnMagenta(const QImage& shape, const QColor& behind) {
  QImage image(shape.width(), shape.height(), QImage::Format_RGB32);
  for (int y = 0; y < shape.height(); ++y)
    for (int x = 0; x < shape.width(); ++x) {
      QColor pixel = shape.pixelColor(x, y);
      // The cut is hard, at 96 of 255 or about 38 percent cover, because the key only works as the
      // exact magenta; a blend with it would show as a pink rim.
      if (pixel.alpha() < 96) {
        image.setPixelColor(x, y, colour::kMagenta);
        continue;
      }
      qreal a = pixel.alphaF();
      // pixelColor gives the colour without the alpha multiplied in, so it is weighted here. Half
      // covered (alpha 128), a red value of 45 over 238 becomes about 141; a fully opaque pixel
      // keeps its colour.
      QColor solid = QColor::fromRgbF(pixel.redF() * a + behind.redF() * (1 - a),
                                      pixel.greenF() * a + behind.greenF() * (1 - a),
                                      pixel.blueF() * a + behind.blueF() * (1 - a));
      image.setPixelColor(x, y, solid);
    }
  return image;
}

QFont UiFont(qreal pixels, bool bold = false) {
  QFont font;
  // The families are tried in order. The first two have Chinese characters, which the translated
  // words need; the last is a fallback for Latin text.
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(static_cast<int>(pixels));
  font.setBold(bold);
  // Fits the strokes to whole pixels, which keeps words at 9 to 12 pixels crisp.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// The width of the text's widest line.
qreal WidestLine(const QFont& font, const QString& text) {
  // Each line is measured alone, so "New\nCategory" counts as wide as "Category". An empty text
  // gives 0.
  qreal widest = 0;
  for (const QString& line : text.split(u'\n')) widest = std::max(widest, QFontMetricsF(font).horizontalAdvance(line));
  return widest;
}

// Draws the text (one line, or a line per "\n") centred in the box, in the largest size from the
// given one down to 9 pixels that fits its width.
void FitText(QPainter& painter, const QString& text, const QRectF& box, const QColor& colour, int pixels,
             Qt::Alignment align = Qt::AlignCenter) {
  // With 12 pixels given, the sizes tried are 12, 11, 10 and 9. Only the width is tested, so the
  // box must be high enough for the lines, and at 9 the text is drawn even if it is still too
  // wide.
  QFont font = UiFont(pixels);
  while (pixels > 9 && WidestLine(font, text) > box.width()) font = UiFont(--pixels);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(box, align, text);
}

void RoundedFill(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                 const QColor& border = QColor()) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A colour made without arguments is invalid and means no border. With a border, callers pass
  // edges on half pixels, so that the 1-pixel line covers whole pixels instead of smearing over
  // two. Antialiasing, pen and brush stay changed after the call.
  painter.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, radius, radius);
}

// ---- Popup frame -------------------------------------------------------------------------------

void DrawFramePieces(SkinWriter& out) {
  using namespace colour;
  // The edge pieces look the same all along their length, so they can be repeated or stretched
  // without a seam.
  QImage top = Canvas(16, 26, kCaption);
  {
    QPainter p(&top);
    p.fillRect(0, 0, 16, 1, kOuterBorder);
    p.fillRect(0, 25, 16, 1, kCaptionLine);
  }
  out.SaveNeutral(top, "PopWinBkCenterTop");

  QImage bottom = Canvas(16, 5, kCaption);
  // The unnamed painter ends with this statement, so the drawing is finished before the image is
  // saved. The same holds for the other one-line painters here.
  QPainter(&bottom).fillRect(0, 4, 16, 1, kOuterBorder);
  out.SaveNeutral(bottom, "PopWinBkCenterBottom");

  QImage left = Canvas(5, 16, kCaption);
  QPainter(&left).fillRect(0, 0, 1, 16, kOuterBorder);
  out.SaveNeutral(left, "PopWinBkLeft");

  QImage right = Canvas(5, 16, kCaption);
  QPainter(&right).fillRect(4, 0, 1, 16, kOuterBorder);
  out.SaveNeutral(right, "PopWinBkRight");

  // Corners follow the window's rounded shape (corner ellipses 8 x 8).
  auto corner = [&](int w, int h, bool rightSide, bool bottomSide) {
    // The area outside the rounding keeps the border colour, so no light pixels show at the
    // window's edge.
    QImage image = Canvas(w, h, kOuterBorder);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath inner;
    qreal r = 4;
    // A rounded rectangle larger than the piece, placed so that one corner shows.
    QRectF shape(rightSide ? -20 : 0.5, bottomSide ? -20 : 0.5, w + 19.5, h + 19.5);
    // Only the near edges are moved into the piece. For the 8 x 25 right piece the left edge stays
    // at -20, out of sight, and the right one goes to 7.5, so its line fills the last column.
    if (rightSide) shape.setRight(w - 0.5);
    if (bottomSide) shape.setBottom(h - 0.5);
    p.setPen(QPen(kOuterBorder, 1));
    p.setBrush(kCaption);
    p.drawRoundedRect(shape, r, r);
    return image;
  };
  out.SaveNeutral(corner(8, 25, false, false), "PopWinBkLeftTop");
  out.SaveNeutral(corner(8, 25, true, false), "PopWinBkRightTop");
  out.SaveNeutral(corner(5, 5, false, true), "PopWinBkLeftBottom");
  out.SaveNeutral(corner(5, 5, true, true), "PopWinBkRightBottom");

  out.SaveNeutral(Canvas(16, 32, kCard), "ToolBarBk");
  QImage strip = Canvas(790, 40, kCard);
  QPainter(&strip).fillRect(0, 39, 790, 1, kCardBorder);
  out.SaveNeutral(strip, "ToolBarBkMain");
}

// ---- Main window --------------------------------------------------------------------------------

void DrawMainBackground(SkinWriter& out) {
  using namespace colour;
  QImage image = Canvas(800, 600, kBody);
  QPainter p(&image);
  p.fillRect(0, 0, 800, 23, kCaption);
  // Covers the last of the 23 caption rows just filled, so it has to come second.
  p.fillRect(0, 22, 800, 1, kCaptionLine);
  // The advert card on the left of the home panel, and the card of the status lines.
  RoundedFill(p, QRectF(13.5, 33.5, 387, 447), 6, kCard, kCardBorder);
  // Half-pixel edges again: the card runs from 440.5 to 789.5, and its border fills the pixel
  // columns 440 and 789.
  RoundedFill(p, QRectF(440.5, 364.5, 349, 107), 10, kStatusCard, kStatusCardBorder);
  // The band of the dial bar and the module buttons.
  p.setRenderHint(QPainter::Antialiasing, false);
  // Whole-pixel bars are drawn without smoothing, which RoundedFill had switched on. The band
  // takes rows 540 to 599, and the next line lightens its first row.
  p.fillRect(0, 540, 800, 60, kBand);
  p.fillRect(0, 540, 800, 1, kBandLighter);
  // The window's edge, following its rounded shape (corner ellipses 12 x 12).
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kOuterBorder, 1));
  p.setBrush(Qt::NoBrush);
  // Drawn last, so that the edge runs over caption and band alike. Corner ellipses 12 across mean
  // a radius of 6.
  p.drawRoundedRect(QRectF(0.5, 0.5, 799, 599), 6, 6);
  // Ends the painter while the image is complete and before Save reads it; the other drawing steps
  // keep this order too.
  p.end();
  out.SaveNeutral(image, "MainWinBk");
}

// The main window shows the whole logo; the module views show its top left corner (151 x 116,
// the missed-calls line over its bottom 30 pixels), so the emblem stands alone there and the name
// begins right of it.
void DrawLogo(SkinWriter& out) {
  using namespace colour;
  const Words tagline{"Calls, messages and contacts", "通话、短信与名片", "通話、簡訊與名片"};
  for (const Language& language : kLanguages) {
    QImage image = Canvas(378, 200, kBody);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The disc covers 37 to 113 across and 6 to 82 down, so it stays clear of the missed-calls
    // line, which begins at 116 - 30 = 86.
    p.drawEllipse(QPointF(75, 44), 38, 38);
    // This box has its middle at (75, 44), the disc's centre; move both together.
    DrawGlyph(p, Glyph::Phone, QRectF(49, 18, 52, 52), kCard);
    p.setFont(UiFont(40, true));
    p.setPen(kText);
    p.drawText(QRectF(156, 16, 216, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvel"));
    p.fillRect(QRectF(158, 70, 64, 4), kAccent);
    // Starts at 136, below the 116 rows that the module views show, so the tagline appears in the
    // main window only.
    FitText(p, tagline.For(language.index), QRectF(10, 136, 358, 30), kMuted, 16);
    p.end();
    out.Save(image, language.folder, "logo");
  }
}

// The program's icon (window, caption band, tray): the logo's emblem on magenta.
void DrawProgramIcon(SkinWriter& out) {
  using namespace colour;
  // Starts transparent instead of on a colour, because KeyedOnMagenta decides from the alpha what
  // belongs to the icon.
  QImage shape(48, 48, QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  {
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(1, 1, 46, 46));
    DrawGlyph(p, Glyph::Phone, QRectF(9, 9, 30, 30), kCard);
  }
  // The soft edges take on the caption's colour, so the icon looks smoothest there.
  out.SaveNeutral(KeyedOnMagenta(shape, kCaption), "MainIcon");
}

// The only text is the name, which is the same in every language, so one neutral picture is
// enough.
void DrawSplash(SkinWriter& out) {
  using namespace colour;
  QImage image = Canvas(440, 260, kBand);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawEllipse(QPointF(110, 118), 50, 50);
  DrawGlyph(p, Glyph::Phone, QRectF(78, 86, 64, 64), kCard);
  p.setFont(UiFont(42, true));
  p.setPen(kCard);
  p.drawText(QRectF(180, 80, 240, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvel"));
  p.fillRect(QRectF(182, 142, 64, 4), kAccent);
  p.setPen(QPen(kBandLighter, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, 439, 259));
  p.end();
  out.SaveNeutral(image, "InitFlash");
}

// ---- Buttons ------------------------------------------------------------------------------------

// The three buttons of a caption: 21 x 20 on the caption's colour.
void DrawCaptionButtons(SkinWriter& out) {
  using namespace colour;
  struct Item {
    const char* key;
    Glyph glyph;
    QColor hover, pushed, hoverGlyph;
  };
  const Item items[] = {
      {"Exit", Glyph::Close, kRed, kRedDark, kCard},
      {"Minimize", Glyph::Minimize, kCaptionLine, kControlBorder, kText},
      {"SystemMenu", Glyph::Menu, kCaptionLine, kControlBorder, kText},
  };
  for (const Item& item : items)
    for (State state : kAllStates) {
      QImage image = Canvas(21, 20, kCaption);
      QPainter p(&image);
      // The normal state shows the bare icon on the caption; only hover and pushed get a rounded
      // ground, and disabled just greys the icon.
      QColor glyph = kIcon;
      if (state == State::Hover || state == State::Pushed) {
        RoundedFill(p, QRectF(1, 1, 19, 18), 4, state == State::Hover ? item.hover : item.pushed);
        glyph = item.hoverGlyph;
      } else if (state == State::Disabled) {
        glyph = kDisabled;
      }
      DrawGlyph(p, item.glyph, QRectF(3.5, 3, 14, 14), glyph);
      p.end();
      // Works because Suffix returns a std::string; two plain character pointers could not be
      // added.
      out.SaveNeutral(image, item.key + Suffix(state));
    }
}

void DrawIndicators(SkinWriter& out) {
  using namespace colour;
  const struct {
    const char* key;
    QColor fill;
  } lights[] = {{"Flag.Gray", kDisabled}, {"Flag.Green", kGreen}, {"Flag.Red", kRed}};
  for (const auto& light : lights) {
    QImage image = Canvas(7, 13, kCaption);
    QPainter p(&image);
    RoundedFill(p, QRectF(1, 2, 5, 9), 2.5, light.fill);
    p.end();
    out.SaveNeutral(image, light.key);
  }
  const struct {
    const char* key;
    Glyph glyph;
    QColor colour;
    int width, height;
  } icons[] = {
      {"Flag.Locking", Glyph::Lock, kAmber, 15, 16},
      {"Flag.Unlock", Glyph::Unlock, kMuted, 15, 16},
      {"Flag.SpkGreen", Glyph::Speaker, kGreen, 24, 13},
      {"Flag.SpkGray", Glyph::SpeakerOff, kDisabled, 24, 13},
  };
  for (const auto& icon : icons) {
    QImage image = Canvas(icon.width, icon.height, kCaption);
    QPainter p(&image);
    // The largest square that fits keeps the glyph undistorted. In the 24 x 13 speaker picture the
    // side is 13 and the left edge (24 - 13) / 2 = 5.5; the qreal type keeps the half.
    qreal side = std::min(icon.width, icon.height);
    DrawGlyph(p, icon.glyph, QRectF((icon.width - side) / 2, (icon.height - side) / 2, side, side), icon.colour);
    p.end();
    out.SaveNeutral(image, icon.key);
  }
}

struct LabelledButton {
  const char* key;
  Glyph glyph;
  Words words;
};

// The module buttons: 90 x 54 on the navy band, icon over the module's name. The main window
// hides those of the cards, call history, recordings and settings (the dial bar takes their
// place); their keys are the module views' navigation buttons, drawn below.
void DrawModuleButtons(SkinWriter& out) {
  using namespace colour;
  // The keys become file names letter for letter, so a change of spelling here renames the
  // picture. Four buttons in three languages and four states make 48 files.
  const LabelledButton modules[] = {
      {"MainFristPage", Glyph::Home, {"Home", "首页", "首頁"}},
      {"MainMessage", Glyph::Sms, {"SMS", "短信", "簡訊"}},
      {"MainService", Glyph::Service, {"Service", "商务助理", "商務助理"}},
      {"MainNetwork", Glyph::Network, {"Network", "网络", "網路"}},
  };
  for (const LabelledButton& button : modules)
    for (const Language& language : kLanguages)
      for (State state : kAllStates) {
        QImage image = Canvas(90, 54, kBand);
        QPainter p(&image);
        QColor ink = kBandIcon, text = kBandText;
        if (state == State::Hover) {
          RoundedFill(p, QRectF(3, 3, 84, 48), 8, kBandLight);
          ink = text = kCard;
        } else if (state == State::Pushed) {
          RoundedFill(p, QRectF(3, 3, 84, 48), 8, kAccent);
          ink = text = kCard;
        } else if (state == State::Disabled) {
          ink = text = kBandDisabled;
        }
        DrawGlyph(p, button.glyph, QRectF(34, 6, 22, 22), ink);
        // The word's box begins at 31, below the icon's lower edge at 28, and leaves 4 pixels free
        // at either side for the rounded ground.
        FitText(p, button.words.For(language.index), QRectF(4, 31, 82, 18), text, 12);
        p.end();
        out.Save(image, language.folder, button.key + Suffix(state));
      }
}

// The module views' navigation buttons: 151 x 27 in the views' left column, icon and name in a
// line; the current module's (checked and disabled) shows pushed.
void DrawNavigationButtons(SkinWriter& out) {
  using namespace colour;
  const LabelledButton buttons[] = {
      {"MainCards", Glyph::Cards, {"Card Book", "名片夹", "名片夾"}},
      {"MainPhoneRec", Glyph::History, {"Call History", "通话记录", "通話記錄"}},
      {"MainVoiceRec", Glyph::Recording, {"Recording", "录音", "錄音"}},
      {"MainOptions", Glyph::Settings, {"Settings", "设置", "設定"}},
  };
  for (const LabelledButton& button : buttons)
    for (const Language& language : kLanguages)
      for (State state : kAllStates) {
        QImage image = Canvas(151, 27, kDialog);
        QPainter p(&image);
        // The colours of the normal state; the branches below change only what differs, so a
        // disabled button keeps the normal border.
        QColor fill = kCard, border = kCardBorder, ink = kAccentDark, text = kText;
        if (state == State::Hover) {
          fill = kHover;
          border = kAccent;
        } else if (state == State::Pushed) {
          fill = border = kAccent;
          ink = text = kCard;
        } else if (state == State::Disabled) {
          fill = kInactive;
          ink = text = kDisabled;
        }
        RoundedFill(p, QRectF(0.5, 0.5, 150, 26), 5, fill, border);
        DrawGlyph(p, button.glyph, QRectF(10, 5, 17, 17), ink);
        // Aligned left, not centred, so that the words of stacked buttons begin at the same x, 34,
        // just right of the icon, which ends at 27.
        FitText(p, button.words.For(language.index), QRectF(34, 0, 112, 27), text, 12,
                Qt::AlignLeft | Qt::AlignVCenter);
        p.end();
        out.Save(image, language.folder, button.key + Suffix(state));
      }
}

// The round buttons of the dial bar: 46 x 46 on the navy band.
void DrawDialBarButtons(SkinWriter& out) {
  using namespace colour;
  struct Item {
    const char* key;
    Glyph glyph;
    QColor normal, hover, pushed, glyphColour, pushedGlyph;
  };
  // Each row gives the disc's colour for normal, hover and pushed, then the glyph's colour at rest
  // and when pushed. Nobother turns its glyph navy when pushed, unlike the others, which turn
  // white.
  const Item items[] = {
      {"Maindial", Glyph::Phone, kGreen, kGreenLight, kGreenDark, kCard, kCard},
      {"Anwser", Glyph::Answer, kGreen, kGreenLight, kGreenDark, kCard, kCard},
      {"Hangup", Glyph::HangUp, kRed, QColor(0xEC, 0x5F, 0x63), kRedDark, kCard, kCard},
      {"Phrecord", Glyph::RecordDot, kBandLight, kBandLighter, kRed, kRed, kCard},
      {"Redial", Glyph::Redial, kBandLight, kBandLighter, kAccent, kBandIcon, kCard},
      {"MeetingBtn", Glyph::Meeting, kBandLight, kBandLighter, kAccent, kBandIcon, kCard},
      {"BatchDialBtn", Glyph::BatchDial, kBandLight, kBandLighter, kAccent, kBandIcon, kCard},
      {"InternalDialBtn", Glyph::Transfer, kBandLight, kBandLighter, kAccent, kBandIcon, kCard},
      {"Nobother", Glyph::NoDisturb, kBandLight, kBandLighter, kAmber, kBandIcon, kBand},
  };
  for (const Item& item : items)
    for (State state : kAllStates) {
      QImage image = Canvas(46, 46, kBand);
      QPainter p(&image);
      QColor fill = item.normal, glyph = item.glyphColour;
      if (state == State::Hover) fill = item.hover;
      if (state == State::Pushed) {
        fill = item.pushed;
        glyph = item.pushedGlyph;
      }
      // Disabled ignores the row's own colours, so green, red and navy buttons all look alike when
      // they cannot be used.
      if (state == State::Disabled) {
        fill = kBandLight;
        glyph = kBandDisabled;
      }
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawEllipse(QPointF(23, 23), 20, 20);
      // The box is 24 x 24, so one grid unit is exactly one pixel here, with the glyph centred on
      // the disc: 11 + 12 = 23.
      DrawGlyph(p, item.glyph, QRectF(11, 11, 24, 24), glyph);
      p.end();
      out.SaveNeutral(image, item.key + Suffix(state));
    }
}

// Toolbar buttons of the module views: 78 x 32 on the white strip, icon and word. Every word fits
// at the full size, so that no button's word is drawn smaller than its neighbours'; words too wide
// for one line take two.
void DrawToolbarButtons(SkinWriter& out) {
  using namespace colour;
  // Only the key and icon stand here; the words come from kToolbarWords under the same key. A new
  // button needs an entry in both tables.
  const struct {
    const char* key;
    Glyph glyph;
  } tools[] = {
      {"ToolBar.Export", Glyph::Export},       {"ToolBar.LinkMan", Glyph::Link},
      {"ToolBar.Dial", Glyph::Phone},          {"ToolBar.Delete", Glyph::Delete},
      {"ToolBar.DeleteAll", Glyph::DeleteAll}, {"ToolBar.SaveVoiceRec", Glyph::Save},
      {"ToolBar.ChangeName", Glyph::Rename},   {"ToolBar.Backup", Glyph::Backup},
      {"ToolBar.NewFolder", Glyph::NewFolder}, {"ToolBar.NewLinkMan", Glyph::NewCard},
      {"ToolBar.Edit", Glyph::Edit},           {"ToolBar.Recover", Glyph::Recover},
      {"ToolBar.Search", Glyph::Search},       {"ToolBar.NewSMS", Glyph::NewSms},
      {"ToolBar.WriteBackSMS", Glyph::Reply},  {"ToolBar.ForwardSMS", Glyph::Forward},
      {"ToolBar.FeeSMS", Glyph::Fee},          {"ToolBar.ExportSMS", Glyph::Export},
      {"ToolBar.HelpSMS", Glyph::Help},        {"ToolBar.NewCreate", Glyph::Plus},
  };
  for (const auto& tool : tools) {
    const skinwords::Words* found = skinwords::FindToolbarWords(tool.key);
    if (!found) {
      // The button is skipped, the remaining ones are still drawn, and the noted failure makes the
      // program end with code 1.
      out.Fail(std::string("no words for ") + tool.key);
      continue;
    }
    // Copied field by field into the local type, whose For picks the text by language index.
    const Words words{found->english, found->simplified, found->traditional};
    // The SMS help button sits in the SMS window, not on a toolbar: it takes the dialog's ground.
    const QColor ground = std::string_view(tool.key) == "ToolBar.HelpSMS" ? kDialog : kCard;
    for (const Language& language : kLanguages)
      for (State state : kAllStates) {
        QImage image = Canvas(78, 32, ground);
        QPainter p(&image);
        QColor ink = kAccentDark, text = kText;
        // Hover and pushed change only the ground behind; icon and word keep their colours, and
        // disabled does the reverse.
        if (state == State::Hover) RoundedFill(p, QRectF(1, 2, 76, 28), 6, kHover);
        if (state == State::Pushed) RoundedFill(p, QRectF(1, 2, 76, 28), 6, kPushed);
        if (state == State::Disabled) ink = text = kDisabled;
        DrawGlyph(p, tool.glyph, QRectF(5, 8, 16, 16), ink);
        // The text box is 53 pixels wide and 30 high, room for two lines at 12 pixels. FitText
        // would silently shrink a wider word, so a long new one needs a line break in its table
        // entry.
        FitText(p, words.For(language.index), QRectF(24, 1, 53, 30), text, 12, Qt::AlignLeft | Qt::AlignVCenter);
        p.end();
        out.Save(image, language.folder, tool.key + Suffix(state));
      }
  }
}

// Outlined buttons inside dialogs; their corners show the dialog's background.
QImage OutlinedButton(int width, int height, State state) {
  using namespace colour;
  // Gives only the empty button in its state; the callers open a painter on the result and add an
  // icon or a word.
  QImage image = Canvas(width, height, kDialog);
  QPainter p(&image);
  QColor fill = kCard, border = kControlBorder;
  if (state == State::Hover) {
    fill = kHover;
    border = kAccent;
  } else if (state == State::Pushed) {
    fill = kPushed;
    border = kAccent;
  } else if (state == State::Disabled) {
    fill = kInactive;
  }
  // One less than the size, since the border runs through pixel centres: for a width of 24 from
  // 0.5 to 23.5.
  RoundedFill(p, QRectF(0.5, 0.5, width - 1, height - 1), 5, fill, border);
  return image;
}

void DrawSmallButtons(SkinWriter& out) {
  using namespace colour;
  const struct {
    const char* key;
    Glyph glyph;
  } items[] = {{"More", Glyph::More}, {"Add", Glyph::Plus}, {"ViewCard", Glyph::Card}, {"DuvozNote", Glyph::Note}};
  for (const auto& item : items)
    for (State state : kAllStates) {
      QImage image = OutlinedButton(24, 22, state);
      QPainter p(&image);
      // The outline shows hover and pushed already, so the icon changes only when disabled.
      DrawGlyph(p, item.glyph, QRectF(4, 3, 16, 16), state == State::Disabled ? kDisabled : kIcon);
      p.end();
      out.SaveNeutral(image, item.key + Suffix(state));
    }
  const Words reset{"Restore Defaults", "恢复默认", "還原預設"};
  for (const Language& language : kLanguages)
    for (State state : kAllStates) {
      QImage image = OutlinedButton(110, 24, state);
      QPainter p(&image);
      FitText(p, reset.For(language.index), QRectF(4, 0, 102, 24), state == State::Disabled ? kDisabled : kText, 12);
      p.end();
      out.Save(image, language.folder, std::string("DefaultSetting") + Suffix(state));
    }
  // The drop-down thumb of combo boxes.
  const char* thumbs[] = {"cmbthumb", "cmbthumb.hover", "cmbthumb.pushed"};
  // Matched by position with the names above. Those are written out because their endings are in
  // lower case, unlike the ones Suffix gives, and there is no disabled picture.
  const QColor thumbFills[] = {kCard, kHover, kPushed};
  for (int i = 0; i < 3; ++i) {
    QImage image = Canvas(17, 20, thumbFills[i]);
    QPainter p(&image);
    p.fillRect(0, 0, 1, 20, kControlBorder);
    DrawGlyph(p, Glyph::DropArrow, QRectF(1.5, 3, 14, 14), kIcon);
    p.end();
    out.SaveNeutral(image, thumbs[i]);
  }
}

// A slider thumb: a disc on magenta, which the slider leaves out.
QImage SliderThumb(const QColor& fill, const QColor& ring, const QColor& behind) {
  QImage shape(12, 12, QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  {
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ring, 2));
    p.setBrush(fill);
    // The ring is 2 wide and centred on this outline, so it reaches from 0 to 12 and just fills
    // the picture without being cut off.
    p.drawEllipse(QRectF(1, 1, 10, 10));
  }
  return KeyedOnMagenta(shape, behind);
}

// Writes the same pictures for the compact and the full player; the folders in the names are
// created by Save. Each folder gets 5 buttons in 4 states plus a bar and a thumb for 2 sliders, 24
// files.
void DrawPlayer(SkinWriter& out) {
  using namespace colour;
  const struct {
    const char* name;
    Glyph glyph;
    QColor colour;
  } buttons[] = {{"Play", Glyph::Play, kPlayerIcon},
                 {"Stop", Glyph::Stop, kPlayerIcon},
                 {"Record", Glyph::RecordDot, QColor(0xF8, 0x71, 0x71)},
                 {"Previous", Glyph::Previous, kPlayerIcon},
                 {"Next", Glyph::Next, kPlayerIcon}};
  for (const char* prefix : {"player/compact/", "player/full/"}) {
    for (const auto& button : buttons)
      for (State state : kAllStates) {
        QImage image = Canvas(30, 30, kPlayer);
        QPainter p(&image);
        QColor glyph = button.colour;
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        if (state == State::Hover) {
          p.setBrush(kPlayerHover);
          p.drawEllipse(QPointF(15, 15), 14, 14);
        } else if (state == State::Pushed) {
          p.setBrush(kPlayerAccent);
          p.drawEllipse(QPointF(15, 15), 14, 14);
          // The pushed disc is light, so the glyph takes the player's dark ground colour; this
          // holds for the red record button as well.
          glyph = kPlayer;
        } else if (state == State::Disabled) {
          glyph = kPlayerDisabled;
        }
        DrawGlyph(p, button.glyph, QRectF(7, 7, 16, 16), glyph);
        p.end();
        out.SaveNeutral(image, prefix + std::string(button.name) + Suffix(state));
      }
    for (const char* slider : {"volume", "progress"}) {
      QImage bar = Canvas(60, 20, kPlayer);
      // Four rows in the middle of 20, with 8 free above and below, the same along the whole
      // length.
      QPainter(&bar).fillRect(0, 8, 60, 4, kPlayerTrack);
      out.SaveNeutral(bar, prefix + std::string(slider) + "TrackerBar");
      // The soft rim is blended onto the player's ground, not onto the lighter track that the
      // thumb also crosses.
      out.SaveNeutral(SliderThumb(kPlayerIcon, kPlayerAccent, kPlayer), prefix + std::string(slider) + "TrackerSlider");
    }
  }
}

// ---- Image lists --------------------------------------------------------------------------------

struct ListIcon {
  // The cell's number in the strip, counted from 0. The order of the entries is free, and a number
  // at or beyond the strip's count is never drawn.
  int index;
  Glyph glyph;
  QColor colour;
};

// A strip of equal icons on white, which the image lists take as transparent; white parts of an
// icon are drawn one step off white.
void DrawImageList(SkinWriter& out, const std::string& name, int width, int height, int count,
                   const std::vector<ListIcon>& icons) {
  // All cells lie in one row: 48 cells of 20 x 20 make a picture of 960 x 20.
  QImage image = Canvas(width * count, height, colour::kMaskWhite);
  QPainter p(&image);
  for (int i = 0; i < count; ++i) {
    // A cell without an entry gets a grey dot, so the strip has no empty cells and the numbers
    // after a gap stay right.
    Glyph glyph = Glyph::Dot;
    QColor ink = colour::kDisabled;
    // The search does not stop at the first match, so if two entries have the same number the
    // later one counts.
    for (const ListIcon& icon : icons)
      if (icon.index == i) {
        glyph = icon.glyph;
        ink = icon.colour;
      }
    // Leaves at least one pixel free around the icon, so neighbours never touch. In a 20 x 20
    // strip the side is 18, and cell 3 is drawn from 61 to 79.
    qreal side = std::min(width, height) - 2;
    DrawGlyph(p, glyph, QRectF(i * width + (width - side) / 2, (height - side) / 2, side, side), ink);
  }
  p.end();
  out.SaveNeutral(image, name);
}

void DrawImageLists(SkinWriter& out) {
  using namespace colour;
  // An icon is addressed by its position, so add new ones in free cells rather than renumber. Free
  // here are 25 to 33 and 42 to 47, which show the dot.
  DrawImageList(out, "ShareImageList", 20, 20, 48,
                {{0, Glyph::Folder, kAmber},      {1, Glyph::Trash, kMuted},       {2, Glyph::Search, kAccent},
                 {3, Glyph::Person, kAccent},     {4, Glyph::Blocked, kIcon},      {5, Glyph::Star, kAmber},
                 {6, Glyph::Missed, kRedDark},    {7, Glyph::Missed, kRed},        {8, Glyph::Answered, kGreen},
                 {9, Glyph::Dialed, kAccent},     {10, Glyph::Folder, kAmber},     {11, Glyph::Recording, kAccent},
                 {12, Glyph::Recording, kGreen},  {13, Glyph::Recording, kRed},    {14, Glyph::Note, kMuted},
                 {15, Glyph::MailOpen, kMuted},   {16, Glyph::Check, kAccent},     {17, Glyph::Signature, kAccent},
                 {18, Glyph::Comment, kMuted},    {19, Glyph::Phone, kGreen},      {20, Glyph::Calendar, kRed},
                 {21, Glyph::MailClosed, kAccent}, {22, Glyph::MailClosed, kAmber}, {23, Glyph::Cards, kAccent},
                 {24, Glyph::Clock, kAccent},     {34, Glyph::MailClosed, kAmber}, {35, Glyph::MailSending, kGreen},
                 {36, Glyph::MailFailed, kRed},   {37, Glyph::MailScheduled, kAccent}, {38, Glyph::Lock, kAmber},       {39, Glyph::Unlock, kMuted},
                 {40, Glyph::Folder, kViolet},    {41, Glyph::Person, kViolet}});
  // Numbered on its own, apart from the first strip: 24 is a mobile phone here and a clock there.
  // The cells are 15 x 16, so the icons are only 13 pixels across.
  DrawImageList(out, "ShareImageList2", 15, 16, 48,
                {{0, Glyph::Person, kAccent},   {24, Glyph::Mobile, kAccent},  {25, Glyph::Phone, kGreen},
                 {26, Glyph::Office, kIcon},    {27, Glyph::Extension, kIcon}, {28, Glyph::Fax, kIcon},
                 {29, Glyph::HomePhone, kGreen}, {30, Glyph::Chat, kAccent},   {31, Glyph::Chat, kAmber},
                 {32, Glyph::Phone, kAccent},   {33, Glyph::Email, kAmber},    {42, Glyph::Web, kAccent}});
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before any font or text is used. It comes before the argument check because Qt
  // takes its own options, such as -platform, out of argc, and only the skin folder should remain.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: lindro_skingen <skin folder>\n");
    // Exit codes: 2 for a wrong call, 1 when a picture failed, 0 when all is written.
    return 2;
  }
  SkinWriter out{fs::path(argv[1])};
  // First of all, since it would also delete pictures made in this run. The drawing steps after it
  // share nothing but the writer, so their order is free.
  out.RemoveOldImages();
  DrawFramePieces(out);
  DrawMainBackground(out);
  DrawLogo(out);
  DrawProgramIcon(out);
  DrawSplash(out);
  DrawCaptionButtons(out);
  DrawIndicators(out);
  DrawModuleButtons(out);
  DrawNavigationButtons(out);
  DrawDialBarButtons(out);
  DrawToolbarButtons(out);
  DrawSmallButtons(out);
  DrawPlayer(out);
  DrawImageLists(out);
  // Checked once at the end, after every step has had its turn; the messages have already gone to
  // stderr.
  if (out.failed()) return 1;
  std::printf("lindro_skingen: %d images in %s\n", out.count(), argv[1]);
  return 0;
}
