/*
 * Inspects a shown Qt window and returns what is wrong with it as lines of text; an empty vector
 * means nothing was found. CheckWindow has Walk list the visible widgets as Seen records, judges
 * positions and coverings from that list, then hands each widget to TextChecker, which appends to
 * the same vector. CheckLanguage works on the texts OwnTexts gathers: it takes the user's out of
 * them, then looks for Chinese characters or compares them with what the opencc program answers.
 * CheckOwnedWindows goes over the application's top-level windows instead. Hidden widgets are
 * passed over throughout, so a window must be shown and laid out before it is looked at.
 */
#include "windows/window_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <typeinfo>

#include "ui/enhanced_header.h"
#include "ui/enhanced_list.h"
#include "ui/label.h"
#include "ui/link_button.h"
#include "ui/painted_text.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_rules.h"

namespace lindro::test {

namespace {

// Dereferencing the pointer makes typeid give the dynamic type, so a subclass without Q_OBJECT
// gets its own name too, namespaces included. The demangled buffer comes from malloc and is
// released with std::free; when demangling fails the mangled name is returned. The object must not
// be null.
std::string ClassName(const QObject* object) {
  int status = 0;
  const char* mangled = typeid(*object).name();
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  return name;
}

// The text as shown: "&x" underlines x, "&&" is one ampersand.
QString WithoutMnemonics(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Steps over the ampersand and takes the next character as it is: "&File" gives "File" and "A
    // && B" gives "A & B". An ampersand at the very end has nothing after it and stays.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Answers for the kinds of widget that carry one caption; the others give an empty string, which
// the callers take as no text. DescribeWidget uses it to name a widget, OwnTexts for the widgets
// that have no branch of their own there.
QString TextOf(const QWidget* widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* label = dynamic_cast<const CLabel*>(widget)) return QString::fromStdWString(label->text());
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return {};
}

std::string Text(const QString& text) { return text.toStdString(); }

std::string Rect(const QRect& r) {
  std::ostringstream out;
  out << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
  return out.str();
}

// The widget's rectangle in the window's coordinates.
QRect InWindow(const QWidget* widget, const QWidget& window) {
  // mapTo asks for an ancestor, so the window itself is answered apart. Its rectangle starts at
  // (0,0), the origin that the other rectangles are measured from.
  if (widget == &window) return window.rect();
  return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

// Widgets whose children are parts of one control (a list's viewport and scroll bars, a combo
// box's edit): looked at as a whole.
bool IsComposite(const QWidget* widget) {
  // QScrollArea derives from QAbstractScrollArea, so it has to be turned away before the next
  // test. Its content holds separate controls, which Walk enters on its own path.
  if (qobject_cast<const QScrollArea*>(widget)) return false;
  return qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractButton*>(widget);
}

bool HasVisibleChildWidget(const QWidget* widget) {
  for (QObject* object : widget->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // A dialog parented to the widget is a window of its own and does not make the widget a
    // container.
    if (child && !child->isWindow() && child->isVisible()) return true;
  }
  return false;
}

// What the user sees and works: not the plain containers that hold controls.
bool IsControl(const QWidget* widget) {
  if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget) ||
      qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
      qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
      dynamic_cast<const CLabel*>(widget))
    return true;
  // Lists and text views count as one control, while a QScrollArea is just the holder of its
  // content.
  if (qobject_cast<const QAbstractScrollArea*>(widget)) return !qobject_cast<const QScrollArea*>(widget);
  // A widget of its own kind that draws itself.
  return !HasVisibleChildWidget(widget) && ClassName(widget) != "QWidget" && ClassName(widget) != "QFrame";
}

// One visible widget as Walk met it. The pointers are borrowed from the window, so a list of these
// is good only as long as the widgets live.
struct Seen {
  QWidget* widget;
  // Only controls are tested for their position and for being covered. The others still count as
  // something that may cover a control, and their texts are still checked.
  bool control;
  // The scrolled content the widget lies in, if any: reached by scrolling.
  QWidget* scrolled;
};

// Goes depth first and appends a parent before its children. Child windows are left out together
// with all they hold; CheckOwnedWindows meets those as top-level windows.
void Walk(QWidget* parent, QWidget* scrolled, std::vector<Seen>& seen) {
  for (QObject* object : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->isWindow() || !widget->isVisible()) continue;
    seen.push_back({widget, IsControl(widget), scrolled});
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
      // The viewport and the scroll bars are not recorded. The content goes in as a container that
      // is its own scrolled content, and all that Walk finds below it carries the same pointer,
      // which tells CheckWindow where to stop comparing positions.
      if (QWidget* content = area->widget(); content && content->isVisible()) {
        seen.push_back({content, false, content});
        Walk(content, content, seen);
      }
      continue;
    }
    // The control is already recorded; its inner parts would otherwise be reported as covering one
    // another.
    if (IsComposite(widget)) continue;
    Walk(widget, scrolled, seen);
  }
}

// What of the widget the window shows: its rectangle cut by every ancestor's.
QRect VisibleRect(const QWidget* widget, const QWidget& window) {
  QRect rect = InWindow(widget, window);
  for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
    // A widget at (90,10 40x20) in a parent at (0,0 100x50) keeps (90,10 10x20). One scrolled
    // wholly out of its viewport ends up empty, and so counts neither as covered nor as covering.
    rect &= InWindow(p, window);
    if (p == &window) break;
  }
  return rect;
}

// Asks the style where it puts the title. The option must carry the text, the alignment and the
// flatness, since the style may place the label by them. The answer is in the box's own
// coordinates, so a caller that works in the window's must translate it.
QRect GroupTitleRect(const QGroupBox* box) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.lineWidth = 1;
  option.midLineWidth = 0;
  option.textAlignment = Qt::Alignment(box->alignment());
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box->isFlat()) option.features |= QStyleOptionFrame::Flat;
  return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// The part of a control that nothing may lie over: a group's title (its frame holds controls),
// else the whole of it.
QRect OwnArea(const QWidget* widget, const QWidget& window) {
  QRect visible = VisibleRect(widget, window);
  if (auto* box = qobject_cast<const QGroupBox*>(widget)) {
    // With an empty rectangle CheckWindow skips the box: a group without a title has nothing that
    // could be hidden.
    if (box->title().isEmpty()) return {};
    // The title is moved by the box's uncut corner and only then cut to the visible part. Moving
    // it by the corner of the cut rectangle would misplace the title of a box that is partly
    // scrolled away.
    return visible & GroupTitleRect(box).translated(InWindow(widget, window).topLeft());
  }
  return visible;
}

// The widgets from the window down to the widget.
std::vector<const QWidget*> Chain(const QWidget* widget, const QWidget& window) {
  std::vector<const QWidget*> chain;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    chain.push_back(w);
    if (w == &window) break;
  }
  // Gathered from the widget upwards, then turned round, so that two chains of the same window
  // both start with it and can be compared index by index.
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Whether upper is painted over lower: later siblings lie over earlier ones.
bool PaintedOver(const QWidget* upper, const QWidget* lower, const QWidget& window) {
  const std::vector<const QWidget*> a = Chain(upper, window), b = Chain(lower, window);
  // Counts the ancestors both chains share. The widgets at index i are then siblings under a[i -
  // 1], and their order decides for everything inside them: if panel A comes before panel B, a
  // button in B lies over a label in A.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Without a shared ancestor there is nothing to compare, and when one chain ends here that
  // widget holds the other or is the same one.
  if (i == 0 || i >= a.size() || i >= b.size()) return false;
  const QObjectList& siblings = a[i - 1]->children();
  // Qt paints children in the order of this list, and raise() and lower() move a widget within it,
  // so the index is the stacking order.
  return siblings.indexOf(const_cast<QWidget*>(a[i])) > siblings.indexOf(const_cast<QWidget*>(b[i]));
}

// The comparison is exact, against the object name or the full demangled class name. A class
// inside a namespace must therefore be written with it, and wildcards have no effect.
bool Matches(const char* pattern, const QWidget* widget) {
  return widget->objectName() == QLatin1String(pattern) || ClassName(widget) == pattern;
}

// The upper side is tried with each of its ancestors, so a rule that names a panel also permits
// what lies in the panel. The lower side must match the widget itself.
bool OverlapAllowed(const WindowRules& rules, const QWidget* upper, const QWidget* lower) {
  for (const AllowedOverlap& allowed : rules.overlaps)
    for (const QWidget* over = upper; over; over = over->parentWidget())
      if (Matches(allowed.upper, over) && Matches(allowed.lower, lower)) return true;
  return false;
}

// The list is known by its object name alone. A null pattern admits any text of the column; a
// given one is searched for anywhere in the text, so it needs anchors to stand for the whole of
// it.
bool ElisionAllowed(const WindowRules& rules, const QWidget* list, int column, const QString& text) {
  for (const AllowedElision& allowed : rules.elisions)
    if (list->objectName() == QLatin1String(allowed.list) && allowed.column == column &&
        (!allowed.pattern || QRegularExpression(QString::fromUtf8(allowed.pattern)).match(text).hasMatch()))
      return true;
  return false;
}

// The whole text is in the tooltip: the control elides on purpose.
bool InToolTip(const QString& toolTip, const QString& text) {
  // The text is compared without mnemonics and outer blanks, the tooltip as it stands. The tooltip
  // may hold more than the text, but not less.
  return !toolTip.isEmpty() && toolTip.contains(WithoutMnemonics(text).trimmed());
}

// A text that ends as a cut one does: the user cannot tell it from one.
bool ReadsAsCut(const QString& text) {
  // Blanks at the end are dropped first, so "Loading... " counts. Three full stops and the single
  // characters U+2026 and U+22EF are all taken as an ellipsis.
  const QString shown = text.trimmed();
  return shown.endsWith(QChar(0x2026)) || shown.endsWith(QChar(0x22EF)) || shown.endsWith(QLatin1String("..."));
}

// Measures each text with the font and the room its kind of widget draws with, and reports the
// ones that do not fit. It keeps references to the rules and to the caller's vector, so both must
// outlive it; the problems are added in the order the widgets are checked.
class TextChecker {
 public:
  TextChecker(const WindowRules& rules, std::vector<std::string>& problems) : rules_(rules), problems_(problems) {}

  void Check(QWidget* widget) {
    // Comes before the choice below because a widget of any kind may also draw texts of its own.
    Painted(widget);
    // The first kind that fits wins, so a special kind has to stand before a general one that
    // would also accept it. A SkinnedButton that is not skinned at the moment falls through and is
    // measured by a later branch, if one fits.
    if (auto* list = qobject_cast<CEnhancedListCtrl*>(widget)) {
      Header(list->horizontalHeader(), list);
      Rows(list);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
      if (auto* tree = qobject_cast<QTreeView*>(view); tree && !tree->isHeaderHidden()) Header(tree->header(), tree);
      Items(view);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      Combo(combo);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      Group(box);
    } else if (auto* button = dynamic_cast<SkinnedButton*>(widget); button && button->IsSkinned()) {
      Skinned(button);
    } else if (auto* link = dynamic_cast<CLinkBtn*>(widget)) {
      Link(link);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      Indicator(check);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      Indicator(radio);
    } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
      Push(push);
    } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
      Tool(tool);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      Label(label);
    } else if (auto* own = dynamic_cast<CLabel*>(widget)) {
      OwnLabel(own);
    }
  }

  // The texts a window draws on its own surface: whole (only outside data may be cut, its whole
  // text in the window's tooltip), inside the window, and under none of its controls and no other
  // of its texts.
  void Painted(QWidget* widget) {
    const auto* painter = dynamic_cast<const IPaintedTexts*>(widget);
    if (!painter) return;
    const std::vector<PaintedText> texts = painter->PaintedTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
      const PaintedText& t = texts[i];
      if (t.text.trimmed().isEmpty()) continue;
      if (t.shown != t.text && !(t.outsideData && InToolTip(widget->toolTip(), t.text)))
        Cut(widget, t.text, "drawn as \"" + Text(t.shown) + "\"");
      if (!widget->rect().contains(t.box))
        problems_.push_back(DescribeWidget(widget) + ": \"" + Text(t.text) + "\" drawn at " + Rect(t.box) +
                            " reaches outside it at " + Rect(widget->rect()));
      // findChildren also goes into nested containers, so a control deep inside a panel is found.
      // The containers themselves are passed over; only what IsControl accepts can hide the text.
      for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->isWindow() || !child->isVisible() || !IsControl(child)) continue;
        const QRect at(child->mapTo(widget, QPoint(0, 0)), child->size());
        if (at.intersects(t.box))
          problems_.push_back(DescribeWidget(widget) + ": \"" + Text(t.text) + "\" drawn at " + Rect(t.box) +
                              " is covered by " + DescribeWidget(child) + " at " + Rect(at));
      }
      // Starting after i judges a pair once. Boxes that merely touch do not intersect: (0,0 10x10)
      // and (10,0 10x10) share no pixel.
      for (size_t j = i + 1; j < texts.size(); ++j)
        if (!texts[j].shown.isEmpty() && texts[j].box.intersects(t.box))
          problems_.push_back(DescribeWidget(widget) + ": \"" + Text(t.text) + "\" drawn at " + Rect(t.box) +
                              " and \"" + Text(texts[j].text) + "\" at " + Rect(texts[j].box) + " lie over each other");
    }
  }

 private:
  void Cut(const QWidget* widget, const QString& text, const std::string& what) {
    problems_.push_back(DescribeWidget(widget) + ": \"" + Text(text) + "\" is cut (" + what + ")");
  }
  // The program's own text that looks cut, whole or not.
  void ReadAsCut(const QWidget* widget, const QString& text, const std::string& where) {
    problems_.push_back(DescribeWidget(widget) + ": \"" + Text(text) + "\" reads as cut (" + where + ")");
  }
  // Gives, for instance, "needs 120x16, has 100x20", which shows at once which of the two
  // directions is too small.
  static std::string Needs(const QSize& need, const QSize& has) {
    return "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", has " +
           std::to_string(has.width()) + "x" + std::to_string(has.height());
  }
  // A single line of the program's text in a room of the given size: whole, a tooltip or not.
  void Fit(const QWidget* widget, const QString& text, const QFont& font, const QSize& room, int flags) {
    if (WithoutMnemonics(text).trimmed().isEmpty()) return;
    // The flags must be those the widget draws with. Under Qt::TextShowMnemonic the ampersand of
    // "&Open" takes no width, and without Qt::TextSingleLine a line break adds another line to the
    // height.
    const QSize need = QFontMetrics(font).size(flags, text);
    if (need.width() <= room.width() && need.height() <= room.height()) return;
    Cut(widget, text, Needs(need, room));
  }

  void Label(QLabel* label) {
    // A label that shows a picture has no text to measure.
    if (label->text().isEmpty() || !label->pixmap().isNull()) return;
    QSize need = label->sizeHint();
    // The size hint of a wrapping label is just a preferred shape, so the height needed at the
    // present width is asked for instead. At 200 px wide with 48 px needed, a label 32 px high is
    // reported.
    if (label->wordWrap()) need = QSize(label->width(), label->heightForWidth(label->width()));
    if (need.width() <= label->width() && need.height() <= label->height()) return;
    Cut(label, label->text(), Needs(need, label->size()));
  }

  void OwnLabel(CLabel* label) {
    const QString text = QString::fromStdWString(label->text());
    if (text.isEmpty()) return;
    QSize room = label->size();
    // The text starts 5 px in over a skinned background.
    if (!label->BackgroundSkinKey().empty()) room.setWidth(room.width() - 5);
    const QFont font = label->LabelFont();
    const int flags = label->Notifies() ? Qt::TextShowMnemonic : 0;
    if (!text.contains(u'\n')) {
      // One line, centred: its glyphs fit the height (a large clock's digits need no descent).
      const QFontMetrics metrics(font);
      const QSize need(metrics.horizontalAdvance(WithoutMnemonics(text)), metrics.tightBoundingRect(text).height());
      if (need.width() <= room.width() && need.height() <= room.height()) return;
      Cut(label, text, Needs(need, room));
      return;
    }
    // Several lines are measured by the font's full line height, since the glyph bounds used above
    // would not account for the lines' spacing.
    Fit(label, text, font, room, flags);
  }

  void Skinned(SkinnedButton* button) {
    if (button->text().isEmpty()) return;
    // The text is drawn unless the skin's image carries it.
    SkinManager& skin = GetSkinManager();
    // The image counts as present as soon as one of the keys for the default state yields a
    // bitmap; the other keys need not be looked up.
    bool image = false;
    for (const std::wstring& key : button->GetStateKeys(SkinItemState{}))
      if (!skin.GetBitmap(key).isNull()) {
        image = true;
        break;
      }
    // A value in the skin decides whatever the images are: 0 means the text is not drawn and needs
    // no room, another number means it is. Without a value the text counts as drawn only when no
    // image was found.
    const std::optional<int32_t> drawText = skin.GetInt(button->SkinKey() + L".drawText");
    if (!(drawText ? *drawText != 0 : !image)) return;
    // Pressed, the text moves one pixel right and down.
    Fit(button, button->text(), button->font(), button->size() - QSize(1, 1), Qt::TextShowMnemonic);
  }

  // A link button's icon is whole, and so is its text, pressed or not.
  void Link(CLinkBtn* button) {
    for (bool pressed : {false, true}) {
      const QRect icon = button->IconRect(pressed);
      if (!icon.isEmpty() && !button->rect().contains(icon)) {
        problems_.push_back(DescribeWidget(button) + ": its icon" + (pressed ? " pressed" : "") + " drawn at " +
                            Rect(icon) + " is cut by its size " + Rect(button->rect()));
        // Returns at the first cut icon, so a button gives one report here and its text is not
        // measured as well.
        return;
      }
    }
    // The text's pressed rectangle is cut to the button, so the room is only what stays inside it.
    // If the shift pushes part of it over the edge, that part is lost to the room.
    const QRect text = button->TextRect(true) & button->rect();
    Fit(button, button->text(), button->LinkFont(), text.size(), Qt::TextSingleLine);
  }

  void Push(QPushButton* button) {
    if (button->text().isEmpty()) return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // The style says what is left inside the frame and its margins; the full size of the button
    // would pass texts that run into the border.
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QSize room = contents.size();
    // The icon stands beside the text and takes its width and a gap of 4 px: contents 100 px wide
    // with a 16 px icon leave 80.
    if (!button->icon().isNull()) room.setWidth(room.width() - button->iconSize().width() - 4);
    Fit(button, button->text(), button->font(), room, Qt::TextShowMnemonic);
  }

  void Tool(QToolButton* button) {
    // With an icon alone or an arrow in place of the text, the text is not shown and cannot be
    // cut.
    if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly ||
        button->arrowType() != Qt::NoArrow)
      return;
    const QSize need = button->sizeHint();
    if (need.width() <= button->width() && need.height() <= button->height()) return;
    Cut(button, button->text(), Needs(need, button->size()));
  }

  // Serves check boxes and radio buttons. The width comes from the size hint, which includes the
  // mark and its gap, but the height from the line of text alone: a hint of 90x22 with a text 15
  // px high passes in a button of 100x18.
  void Indicator(QAbstractButton* button) {
    if (button->text().isEmpty()) return;
    const QSize hint = button->sizeHint();
    const int textHeight = QFontMetrics(button->font()).height();
    if (hint.width() <= button->width() && textHeight <= button->height()) return;
    Cut(button, button->text(), Needs(QSize(hint.width(), textHeight), button->size()));
  }

  void Group(QGroupBox* box) {
    if (box->title().isEmpty()) return;
    const QRect title = GroupTitleRect(box);
    // Both tests are needed. A style may limit the title's rectangle to the box, and then only the
    // width of the text itself shows that part of it is missing.
    if (box->rect().contains(title) &&
        QFontMetrics(box->font()).horizontalAdvance(WithoutMnemonics(box->title())) <= title.width())
      return;
    Cut(box, box->title(), "title " + Rect(title) + " in " + Rect(box->rect()));
  }

  void Combo(QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // Every choice shows whole once it is chosen, whether the box would cut it with a tooltip or not.
    for (int i = 0; i < combo->count(); ++i) {
      // Two pixels of the field are left free, and an entry with an icon loses the icon's width
      // and 4 px more. A field 100 px wide leaves 98 for a plain entry and 78 for one with a 16 px
      // icon.
      QSize room = field.size() - QSize(2, 0);
      if (!combo->itemIcon(i).isNull()) room.setWidth(room.width() - combo->iconSize().width() - 4);
      Fit(combo, combo->itemText(i), combo->font(), room, Qt::TextSingleLine);
    }
  }

  void Header(QHeaderView* header, QWidget* owner) {
    if (!header || !header->isVisible() || !header->model()) return;
    const QFontMetrics metrics(header->font());
    const bool own = qobject_cast<CEnhancedHeaderCtrl*>(header) != nullptr;
    // The program's own header is given 2 px in all, another one the style's margin on both sides.
    // A heading 60 px wide therefore needs a section of 62 px in the program's header.
    const int margins = own ? 2 : 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
      // A section hidden or dragged to zero shows no heading, so there is nothing to cut.
      if (header->isSectionHidden(section) || header->sectionSize(section) == 0) continue;
      const QString text = header->model()->headerData(section, header->orientation()).toString();
      if (text.isEmpty()) continue;
      const QSize need(metrics.horizontalAdvance(text) + margins, metrics.height());
      const QSize has(header->sectionSize(section), header->height());
      if (need.width() <= has.width() && need.height() <= has.height()) continue;
      Cut(owner, text, "heading of column " + std::to_string(section) + ", " + Needs(need, has));
    }
  }

  // The room of a cell's text as the list draws it: 4 px each side, after the check box and the
  // row's image in the first column.
  static int CellTextRoom(const CEnhancedListCtrl* list, int row, int column) {
    const QRect cell = list->GetSubItemRect(row, column);
    int left = 0;
    const bool checkBoxes = list->GetExtendedStyle() & listview::LVS_EX_CHECKBOXES;
    if (column == 0 || (list->GetExtendedStyle() & listview::LVS_EX_SUBITEMIMAGES)) {
      const int h = cell.height();
      // In the first column the image starts after the check box, which is taken to be as wide as
      // the cell is high.
      const int iconLeft = column == 0 ? (checkBoxes ? h : 0) : 3;
      if (checkBoxes) left = h;
      const QList<QPixmap>* images = list->GetImageList();
      const int imageWidth = images && !images->isEmpty() ? images->front().width() : 0;
      const int image = column == 0 ? list->GetItemImage(row) : -1;
      // In the first column the width of the images is reserved for each row, whether the row has
      // an image or not.
      if (images && (image != -1 || column == 0)) left = iconLeft + imageWidth;
    }
    // For a first column of 150 px with check boxes, a cell 20 px high and images 16 px wide, left
    // is 20 + 16 = 36, and 150 - 36 - 8 = 106 px remain for the text.
    return list->columnWidth(column) - left - 8;
  }

  void Rows(CEnhancedListCtrl* list) {
    QFont bold = list->font();
    bold.setBold(true);
    for (int row = 0; row < list->GetItemCount(); ++row) {
      // The list elides a text whose exact width passes its room by a fraction of a pixel; the
      // rounded width would call it whole.
      const QFont font = list->IsItemBold(row) ? bold : list->font();
      const QFontMetricsF metrics(font);
      const std::wstring rowTip = list->GetItemToolTip(row);
      for (int column = 0; column < list->GetColumnCount(); ++column) {
        if (list->isColumnHidden(column) || list->columnWidth(column) <= 0) continue;
        const QString text = QString::fromStdWString(list->GetItemText(row, column));
        if (text.isEmpty()) continue;
        const bool userData = ElisionAllowed(rules_, list, column, text);
        // Data the rules allow to be elided may end in dots of its own, so only the other texts
        // are judged by their ending. A text reported here is not measured too, which keeps it to
        // one report per cell.
        if (!userData && ReadsAsCut(text)) {
          ReadAsCut(list, text, "row " + std::to_string(row) + " column " + std::to_string(column));
          continue;
        }
        const int room = CellTextRoom(list, row, column);
        const int height = list->rowHeight(row);
        // Rounded up, an advance of 100.2 px becomes 101 and fails in a room of 100, just as the
        // list would elide it.
        const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
        const int textHeight = QFontMetrics(font).height();
        if (width <= room && textHeight <= height) continue;
        // The user's data cut on purpose: the row's tooltip, or the cell's own, holds the whole text.
        const QString tip =
            QString::fromStdWString(rowTip.empty() ? skinned::ToolTipText(text.toStdWString()) : rowTip);
        if (userData && InToolTip(tip, text)) continue;
        Cut(list, text,
            "row " + std::to_string(row) + " column " + std::to_string(column) + ", needs " + std::to_string(width) +
                "x" + std::to_string(textHeight) + ", has " + std::to_string(room) + "x" + std::to_string(height));
      }
    }
  }

  void Items(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
      for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
          const QModelIndex index = model->index(row, column, parent);
          const QRect rect = view->visualRect(index);
          // An index the view does not lay out, such as a hidden row, has no valid rectangle and
          // shows no text.
          if (!rect.isValid()) continue;
          const QString text = index.data(Qt::DisplayRole).toString();
          if (text.isEmpty()) continue;
          const bool userData = ElisionAllowed(rules_, view, column, text);
          if (!userData && ReadsAsCut(text)) {
            ReadAsCut(view, text, "item");
            continue;
          }
          QStyleOptionViewItem option;
          option.initFrom(view);
          option.font = view->font();
          // The delegate counts the icon into its size hint, so it needs a decoration size; a view
          // that sets none gets the style's small icon size.
          option.decorationSize = view->iconSize().isValid()
                                      ? view->iconSize()
                                      : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                              view->style()->pixelMetric(QStyle::PM_SmallIconSize));
          option.rect = rect;
          const QSize need = view->itemDelegateForIndex(index)->sizeHint(option, index);
          // The width is the delegate's, with its margins and icon, but the height is just the
          // font's. A hint taller than the row is no problem as long as the line of text fits.
          if (need.width() <= rect.width() && QFontMetrics(option.font).height() <= rect.height()) continue;
          if (userData && InToolTip(index.data(Qt::ToolTipRole).toString(), text)) continue;
          Cut(view, text, "item " + Needs(need, rect.size()));
        }
        const QModelIndex first = model->index(row, 0, parent);
        auto* tree = qobject_cast<QTreeView*>(view);
        // Children hang on the first column. Only branches that are open in a tree are entered, as
        // the rows of a closed one are not on the screen.
        if (model->hasChildren(first) && tree && tree->isExpanded(first)) visit(first);
      }
    };
    // The rows the view shows: those under its root (a file list shows one folder of the model).
    visit(view->rootIndex());
  }

  // Both belong to the caller of the constructor; the problems go straight into its vector.
  const WindowRules& rules_;
  std::vector<std::string>& problems_;
};

}  // namespace

// Builds the name a problem starts with: the class, "#" and the object name, at most 40 characters
// of the caption, and the dialog around it, as in Button#12 "Save" in Dialog#130.
std::string DescribeWidget(const QWidget* widget) {
  std::string text = ClassName(widget);
  if (!widget->objectName().isEmpty()) text += "#" + Text(widget->objectName());
  const QString shown = TextOf(widget);
  if (!shown.isEmpty()) text += " \"" + Text(shown.left(40)) + "\"";
  // The nearest dialog or page that holds it, by its template id.
  for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
    bool number = false;
    p->objectName().toInt(&number);
    // toInt fails on an empty or worded name, so the search goes on upwards until it meets a
    // QDialog whose object name is a number. Without one the name ends at the caption.
    if (number && qobject_cast<const QDialog*>(p)) {
      text += " in " + ClassName(p) + "#" + Text(p->objectName());
      break;
    }
  }
  return text;
}

namespace {

// The ranges take in punctuation and full-width forms as well as ideographs, so a text whose only
// such character is U+3002 or U+FF0C still counts as holding Chinese.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool HoldsCjk(const QString& text) {
  // Characters above U+FFFF are two units in a QString. Converting to UCS-4 joins them, without
  // which the last range could not match.
  for (char32_t c : text.toUcs4())
    if (IsCjk(c)) return true;
  return false;
}

// A text as it reads: without mnemonics and markup, on one line.
QString Readable(QString text) {
  // Markup goes first, because its entities begin with an ampersand: with the mnemonics removed
  // before, "&amp;nbsp;" and its like would no longer be read as entities.
  if (Qt::mightBeRichText(text)) text = QTextDocumentFragment::fromHtml(text).toPlainText();
  text = WithoutMnemonics(text);
  // The text must end up on one line, since OpenCC below sends one text per line and pairs the
  // answers by their position.
  text.replace(QRegularExpression(QStringLiteral("[\r\n\t]+")), QStringLiteral(" "));
  return text.trimmed();
}

// Enters submenus to any depth. Walk does not reach menus, so their texts are put down to the
// owner; an action without text, such as a separator, adds an empty entry that OwnTexts drops.
void MenuTexts(const QWidget* owner, const QMenu* menu, std::vector<OwnText>& texts) {
  for (const QAction* action : menu->actions()) {
    texts.push_back({owner, action->text()});
    if (action->menu()) MenuTexts(owner, action->menu(), texts);
  }
}

void ViewTexts(QAbstractItemView* view, std::vector<OwnText>& texts) {
  QAbstractItemModel* model = view->model();
  if (!model) return;
  std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
    for (int row = 0; row < model->rowCount(parent); ++row)
      for (int column = 0; column < model->columnCount(parent); ++column) {
        const QModelIndex index = model->index(row, column, parent);
        texts.push_back({view, index.data(Qt::DisplayRole).toString()});
        texts.push_back({view, index.data(Qt::ToolTipRole).toString()});
        if (column == 0 && model->hasChildren(index)) visit(index);
      }
  };
  // Starts at the model's invisible root and not at the view's, and does not ask what is expanded,
  // so texts in closed branches are judged too. TextChecker::Items keeps to the rows on display
  // because it needs their rectangles.
  visit(QModelIndex());
  QHeaderView* header = nullptr;
  if (auto* tree = qobject_cast<QTreeView*>(view); tree && !tree->isHeaderHidden()) header = tree->header();
  if (auto* table = qobject_cast<QTableView*>(view); table && table->horizontalHeader()->isVisible())
    header = table->horizontalHeader();
  if (header && header->model())
    for (int section = 0; section < header->count(); ++section)
      texts.push_back({view, header->model()->headerData(section, header->orientation()).toString()});
}

// The texts converted by OpenCC with the configuration, in one run of its program; empty with the
// reason in error when it cannot run.
std::vector<QString> OpenCC(const std::vector<QString>& texts, const QString& config, std::string& error) {
  QProcess process;
  process.start(QStringLiteral("opencc"), {QStringLiteral("-c"), config});
  if (!process.waitForStarted(10000)) {
    error = "opencc cannot run (scripts/install-deps installs it): " + process.errorString().toStdString();
    return {};
  }
  QByteArray input;
  for (const QString& text : texts) input += text.toUtf8() + '\n';
  process.write(input);
  // Ends the program's input. Without this opencc would go on waiting for more, and the wait below
  // would run into its limit of 60 seconds.
  process.closeWriteChannel();
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    error = "opencc failed: " + process.readAllStandardError().toStdString();
    return {};
  }
  QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
  // The newline after the last answer leaves an empty piece at the end of the split: "a\nb\n"
  // gives three pieces for two texts.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  // CheckLanguage compares answer i with text i, so a different number of lines would set texts
  // against the wrong answers and is treated as a failure.
  if (lines.size() != static_cast<qsizetype>(texts.size())) {
    error = "opencc answered " + std::to_string(lines.size()) + " lines for " + std::to_string(texts.size());
    return {};
  }
  std::vector<QString> converted;
  for (const QByteArray& line : lines) converted.push_back(QString::fromUtf8(line));
  return converted;
}

}  // namespace

// Collects raw texts with the widget each belongs to, then makes them readable and drops the empty
// ones, so the branches need not test for that. The same text can appear more than once for a
// widget; a caller that wants it once must see to it.
std::vector<OwnText> OwnTexts(QWidget& window) {
  std::vector<OwnText> texts;
  texts.push_back({&window, window.windowTitle()});
  std::vector<Seen> seen;
  Walk(&window, nullptr, seen);
  for (const Seen& item : seen) {
    QWidget* widget = item.widget;
    texts.push_back({widget, widget->toolTip()});
    if (auto* list = qobject_cast<CEnhancedListCtrl*>(widget)) {
      for (int column = 0; column < list->GetColumnCount(); ++column)
        if (list->horizontalHeader()->isVisible())
          texts.push_back({list, list->model()->headerData(column, Qt::Horizontal).toString()});
      for (int row = 0; row < list->GetItemCount(); ++row) {
        texts.push_back({list, QString::fromStdWString(list->GetItemToolTip(row))});
        for (int column = 0; column < list->GetColumnCount(); ++column)
          texts.push_back({list, QString::fromStdWString(list->GetItemText(row, column))});
      }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
      ViewTexts(view, texts);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < combo->count(); ++i) texts.push_back({combo, combo->itemText(i)});
      // Only an editable combo box has a line edit. Its placeholder is the program's, while what
      // is typed in it is not collected here.
      if (combo->lineEdit()) texts.push_back({combo, combo->lineEdit()->placeholderText()});
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      texts.push_back({edit, edit->placeholderText()});
    } else if (auto* page = qobject_cast<QTextBrowser*>(widget)) {
      // A page the program shows (the home page and its kin), paragraph by paragraph.
      for (const QString& paragraph : page->toPlainText().split(u'\n')) texts.push_back({page, paragraph});
    } else {
      texts.push_back({widget, TextOf(widget)});
    }
  }
  // Menus are found as children of the window even while closed, so nothing has to be opened to
  // read them.
  for (const QMenu* menu : window.findChildren<QMenu*>()) MenuTexts(&window, menu, texts);
  // What windows draw themselves, but the outside data among it.
  std::vector<QWidget*> painters{&window};
  // Walk lists what lies below the window and not the window itself, which is why the window is
  // put in first.
  for (const Seen& item : seen) painters.push_back(item.widget);
  for (QWidget* widget : painters)
    if (const auto* painter = dynamic_cast<const IPaintedTexts*>(widget))
      for (const PaintedText& text : painter->PaintedTexts())
        if (!text.outsideData) texts.push_back({widget, text.text});
  std::vector<OwnText> own;
  for (OwnText& text : texts) {
    text.text = Readable(text.text);
    if (!text.text.isEmpty()) own.push_back(std::move(text));
  }
  return own;
}

std::vector<std::string> CheckLanguage(QWidget& window, const LanguageRules& rules) {
  std::vector<std::string> problems;
  if (rules.script == TextScript::kAny) return problems;
  // The longest first, so that a name is not cut by a shorter one inside it. What a window draws of
  // outside data counts as the user's.
  std::vector<QString> userTexts;
  // Brought into the same form OwnTexts returns; a name with a line break or markup would
  // otherwise not be found in the collected texts. Empty ones are left out.
  for (const QString& text : rules.userTexts)
    if (!Readable(text).isEmpty()) userTexts.push_back(Readable(text));
  std::vector<Seen> seen;
  Walk(&window, nullptr, seen);
  seen.push_back({&window, false, nullptr});
  for (const Seen& item : seen)
    if (const auto* painter = dynamic_cast<const IPaintedTexts*>(item.widget))
      for (const PaintedText& text : painter->PaintedTexts())
        if (text.outsideData && !Readable(text.text).isEmpty()) userTexts.push_back(Readable(text.text));
  // With 王 taken out before 王小明, the 小明 would remain and be judged as the program's own text.
  std::sort(userTexts.begin(), userTexts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  std::vector<OwnText> judged;
  std::set<std::pair<const QWidget*, QString>> once;
  for (OwnText& text : OwnTexts(window)) {
    QString own = text.text;
    for (const QString& user : userTexts) own.replace(user, QStringLiteral(" "));
    // A text without Chinese characters has nothing to answer for under either script. The set is
    // asked last, so it holds only texts that are judged, and a tooltip equal to its widget's
    // caption is reported once.
    if (!HoldsCjk(own) || !once.insert({text.widget, own}).second) continue;
    judged.push_back({text.widget, own});
  }
  if (rules.script == TextScript::kNoCjk) {
    for (const OwnText& text : judged)
      problems.push_back(DescribeWidget(text.widget) + ": \"" + Text(text.text) + "\" is not English");
    return problems;
  }
  // Spares a start of opencc when there is nothing to convert, so such a window can be checked
  // where the program is not installed.
  if (judged.empty()) return problems;
  std::vector<QString> texts;
  for (const OwnText& text : judged) texts.push_back(text.text);
  std::string error;
  const std::vector<QString> traditional = OpenCC(texts, QStringLiteral("s2tw.json"), error);
  // A failed run is returned as the only problem, so that the check does not pass for want of an
  // answer.
  if (!error.empty()) return {error};
  // The conversion leaves Traditional text as it is, so a difference marks Simplified characters:
  // 設定 comes back unchanged, while 设置 comes back as 設置.
  for (size_t i = 0; i < judged.size(); ++i)
    if (traditional[i] != judged[i].text)
      problems.push_back(DescribeWidget(judged[i].widget) + ": \"" + Text(judged[i].text) +
                         "\" holds Simplified Chinese (OpenCC: \"" + Text(traditional[i]) + "\")");
  return problems;
}

// Runs three checks over one walk: controls inside their holders, controls not covered, texts
// whole. The window must already have its final size, as all of it rests on the present geometry.
std::vector<std::string> CheckWindow(QWidget& window, const WindowRules& rules) {
  std::vector<std::string> problems;
  std::vector<Seen> seen;
  Walk(&window, nullptr, seen);

  // Inside the window, and inside every widget that holds it (a scroll area's content moves).
  for (const Seen& item : seen) {
    if (!item.control) continue;
    const QRect rect = InWindow(item.widget, window);
    for (const QWidget* p = item.widget->parentWidget(); p; p = p->parentWidget()) {
      const QRect holder = InWindow(p, window);
      if (!holder.contains(rect)) {
        problems.push_back(DescribeWidget(item.widget) + " at " + Rect(rect) + " reaches outside " +
                           (p == &window ? std::string("the window") : DescribeWidget(p)) + " at " + Rect(holder));
        // Only the nearest holder the control reaches out of is named; the ones further out would
        // mostly repeat the same fault.
        break;
      }
      // The test stands after the comparison, so a control must still fit the scrolled content
      // itself. Beyond that its position depends on the scroll bars and says nothing.
      if (p == &window || p == item.scrolled) break;
    }
  }

  // Nothing lies over a control but its own parts.
  for (const Seen& lower : seen) {
    if (!lower.control) continue;
    const QRect area = OwnArea(lower.widget, window);
    // Empty for a group without a title and for a control that is scrolled out of sight.
    if (area.isEmpty()) continue;
    std::vector<const QWidget*> over;
    for (const Seen& upper : seen) {
      // A widget may lie over its own ancestors and under its own children; that is how they are
      // nested.
      if (upper.widget == lower.widget || upper.widget->isAncestorOf(lower.widget) ||
          lower.widget->isAncestorOf(upper.widget))
        continue;
      if (!(VisibleRect(upper.widget, window) & area).isEmpty() && PaintedOver(upper.widget, lower.widget, window) &&
          !OverlapAllowed(rules, upper.widget, lower.widget))
        over.push_back(upper.widget);
    }
    // Needs the complete list, since the outermost can be told only when all are known. If a panel
    // with three buttons covers a label, the panel alone is reported.
    for (const QWidget* upper : over) {
      // The outermost of the widgets that cover it is named.
      bool inner = false;
      for (const QWidget* other : over)
        if (other != upper && other->isAncestorOf(upper)) inner = true;
      if (!inner)
        problems.push_back(DescribeWidget(lower.widget) + " is covered by " + DescribeWidget(upper) + " at " +
                           Rect(VisibleRect(upper, window) & area));
    }
  }

  // Every text whole.
  TextChecker texts(rules, problems);
  // The window is not in the walk's list, so the texts it draws itself are checked here; for the
  // widgets, Check does this first.
  texts.Painted(&window);
  for (const Seen& item : seen) texts.Check(item.widget);
  return problems;
}

std::vector<std::string> CheckOwnedWindows(const QWidget* mainWindow, const WindowRules& rules) {
  std::vector<std::string> problems;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == mainWindow || !window->isVisible()) continue;
    const Qt::WindowType type = window->windowType();
    // Tooltips and popups such as open menus come and go with another window and carry no title,
    // so neither rule applies to them.
    if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop) continue;
    QWindow* handle = window->windowHandle();
    // A widget without a native window handle is treated like one without a transient parent.
    QWindow* parent = handle ? handle->transientParent() : nullptr;
    bool own = false;
    for (const AllowedOwnWindow& allowed : rules.ownWindows)
      if (window->objectName() == QLatin1String(allowed.window)) own = true;
    // Left empty on purpose: a window named in ownWindows is excused from having a parent, but its
    // title is still judged below.
    if (own) {
    } else if (!parent)
      problems.push_back(DescribeWidget(window) + " stands above no window of the program (no transient parent)");
    else if (!parent->isVisible())
      problems.push_back(DescribeWidget(window) + " stands above a hidden window \"" + Text(parent->title()) + "\"");
    const QString title = window->windowTitle();
    // An empty title, the application's name and "LindroU" all tell the user nothing about which
    // window this is.
    if (title.isEmpty() || title == QCoreApplication::applicationName() || title == QLatin1String("LindroU"))
      problems.push_back(DescribeWidget(window) + " has no title of its own: the desktop shows \"" +
                         Text(title.isEmpty() ? QCoreApplication::applicationName() : title) + "\"");
  }
  return problems;
}

}  // namespace lindro::test
