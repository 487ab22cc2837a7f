#include "ui/html_bound.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// How far down the open elements an end tag or an implied end looks for its element; what lies
// deeper stays open (the limits keep what is written far shallower).
constexpr int kSearchWindow = 64;
// The cost of laying out an element and a slot of a table's grid, in characters of text.
constexpr int64_t kElementCost = 16;
constexpr int64_t kSlotCost = 128;
// Spans as HTML holds them.
constexpr int kMaxColumnSpan = 1000;
constexpr int kMaxRowSpan = 65534;

bool IsSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}
bool IsAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
bool IsNameChar(QChar c) {
  const char16_t u = c.unicode();
  return IsAsciiLetter(c) || (u >= '0' && u <= '9') || u == '-' || u == '_' || u == ':' || u == '.';
}
bool IsValidName(QStringView name) {
  if (name.isEmpty() || !IsAsciiLetter(name.front())) return false;
  for (QChar c : name)
    if (!IsNameChar(c)) return false;
  return true;
}
bool OneOf(QStringView name, std::initializer_list<const char*> names) {
  for (const char* candidate : names)
    if (name == QLatin1StringView(candidate)) return true;
  return false;
}

// The first `count` characters of a text, not ending inside a surrogate pair.
QStringView Head(QStringView text, int64_t count) {
  QStringView head = text.first(static_cast<qsizetype>(count));
  if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
  return head;
}

// The leading decimal number of a span (HTML's reading), held to 1..max.
int ReadSpan(QStringView value, int max) {
  qsizetype i = 0;
  while (i < value.size() && IsSpace(value[i])) ++i;
  int64_t number = 0;
  bool digits = false;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    digits = true;
    number = std::min<int64_t>(number * 10 + (value[i].unicode() - u'0'), max);
  }
  return digits && number >= 1 ? static_cast<int>(number) : 1;
}

// What the tokenizer needs to know of an element, by its (lower-case) name.
enum Trait : uint32_t {
  kVoid = 1u << 0,    // never has content or an end tag
  kQtVoid = 1u << 1,  // void in Qt's reading as well: written without an end tag
  kTable = 1u << 2,
  kSection = 1u << 3,  // thead, tbody, tfoot
  kRow = 1u << 4,
  kCell = 1u << 5,
  kTableOnly = 1u << 6,  // caption, colgroup: right inside a table
  kColumn = 1u << 7,
  kColumnGroup = 1u << 8,
  kListItem = 1u << 9,
  kList = 1u << 10,
  kDefinition = 1u << 11,  // dt, dd
  kDefinitionList = 1u << 12,
  kParagraph = 1u << 13,
  kClosesParagraph = 1u << 14,
  kScope = 1u << 15,  // an open paragraph outside it is not closed from within
  kOption = 1u << 16,
  kOptionGroup = 1u << 17,
  kScript = 1u << 18,   // dropped with its content
  kRawText = 1u << 19,  // content is text up to the end tag (style, title)
};

uint32_t TraitsOf(QStringView name) {
  uint32_t traits = 0;
  if (OneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
                   "isindex", "keygen", "link", "meta", "param", "source", "track", "wbr"}))
    traits |= kVoid;
  if (OneOf(name, {"br", "hr", "img"})) traits |= kQtVoid;
  if (name == u"table") traits |= kTable | kScope;
  if (OneOf(name, {"thead", "tbody", "tfoot"})) traits |= kSection;
  if (name == u"tr") traits |= kRow;
  if (OneOf(name, {"td", "th"})) traits |= kCell | kScope;
  if (OneOf(name, {"caption", "colgroup"})) traits |= kTableOnly;
  if (name == u"caption") traits |= kScope;
  if (name == u"col") traits |= kColumn;
  if (name == u"colgroup") traits |= kColumnGroup;
  if (name == u"li") traits |= kListItem;
  if (OneOf(name, {"ul", "ol", "menu", "dir"})) traits |= kList;
  if (OneOf(name, {"dt", "dd"})) traits |= kDefinition;
  if (name == u"dl") traits |= kDefinitionList;
  if (name == u"p") traits |= kParagraph;
  if (OneOf(name,
            {"address",  "article",    "aside",   "blockquote", "center",  "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure",  "footer",     "form",    "h1",      "h2",     "h3",  "h4",  "h5",
             "h6",       "header",     "hgroup",  "hr",         "listing", "main",    "menu",   "nav", "ol",  "p",
             "pre",      "section",    "summary", "table",      "ul",      "li",      "dd",     "dt",  "xmp"}))
    traits |= kClosesParagraph;
  if (OneOf(name, {"html", "body", "applet", "marquee", "object", "template", "button"})) traits |= kScope;
  if (name == u"option") traits |= kOption;
  if (name == u"optgroup") traits |= kOptionGroup;
  if (name == u"script") traits |= kScript;
  if (OneOf(name, {"style", "title"})) traits |= kRawText;
  return traits;
}

struct Attribute {
  QStringView name;
  QStringView value;
  bool hasValue = false;
};

struct Tag {
  QStringView name;
  std::vector<Attribute> attributes;
  bool selfClosing = false;
};

// The grid of a kept table as HTML fills it: rows, columns and the slots that cells spanning
// rows hold in the rows below.
struct TableGrid {
  int row = -1;  // the current row
  int column = 0;
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<int64_t> heldUntilRow;  // per column: the last row a cell above holds
};

class Bounder {
 public:
  Bounder(QStringView page, const HtmlBounds& bounds) : page_(page), bounds_(bounds) {
    out_.reserve(page.size() + page.size() / 8);
  }

  BoundedHtml Run() {
    while (at_ < page_.size() && !cut_) {
      if (page_[at_] != u'<') {
        qsizetype next = page_.indexOf(u'<', at_);
        if (next < 0) next = page_.size();
        AppendText(page_.sliced(at_, next - at_));
        at_ = next;
        continue;
      }
      const QChar after = at_ + 1 < page_.size() ? page_[at_ + 1] : QChar();
      if (IsAsciiLetter(after)) {
        StartTag();
      } else if (after == u'/' && at_ + 2 < page_.size() && IsAsciiLetter(page_[at_ + 2])) {
        EndTag();
      } else if (page_.sliced(at_).startsWith(u"<!--")) {
        const qsizetype end = page_.indexOf(u"-->", at_ + 4);
        at_ = end < 0 ? page_.size() : end + 3;
      } else if (after == u'!' || after == u'?' || after == u'/') {
        // Declarations, processing instructions and broken end tags say nothing to show.
        const qsizetype end = page_.indexOf(u'>', at_);
        at_ = end < 0 ? page_.size() : end + 1;
      } else {
        AppendText(page_.sliced(at_, 1));
        ++at_;
      }
    }
    while (!open_.empty()) Pop();
    return {std::move(out_), elements_, dropped_, cut_};
  }

 private:
  struct Open {
    int name;
    bool kept;
  };

  int Intern(const QString& name) {
    auto found = ids_.constFind(name);
    if (found != ids_.constEnd()) return *found;
    const int id = static_cast<int>(names_.size());
    names_.push_back(name);
    traits_.push_back(TraitsOf(name));
    ids_.insert(name, id);
    return id;
  }
  uint32_t Traits(int id) const { return traits_[static_cast<size_t>(id)]; }

  // What laying out one unit costs here: twice as much inside every table around it.
  int64_t Weight() const { return int64_t{1} << keptTables_; }
  bool Pay(int64_t cost) {
    if (cost > bounds_.maxCost - spent_) return false;
    spent_ += cost;
    return true;
  }

  // Text as far as the budget and the text bound pay for it; the page ends where they do not.
  void AppendText(QStringView text) {
    const int64_t affordable = std::min((bounds_.maxCost - spent_) / Weight(), bounds_.maxText - textKept_);
    if (text.size() > affordable) {
      text = Head(text, affordable);
      cut_ = true;
    }
    spent_ += text.size() * Weight();
    textKept_ += text.size();
    AppendEscaped(text, false);
  }

  // Markup characters escaped, and in an attribute's value its quotes.
  void AppendEscaped(QStringView text, bool value) {
    for (QChar c : text) {
      if (c == u'<')
        out_ += QLatin1StringView("&lt;");
      else if (c == u'>')
        out_ += QLatin1StringView("&gt;");
      else if (value && c == u'"')
        out_ += QLatin1StringView("&quot;");
      else
        out_ += c;
    }
  }

  // Reads a tag from at_ (just after "<" or "</"); false when the page ends inside it.
  bool ReadTag(Tag& tag) {
    const qsizetype nameStart = at_;
    while (at_ < page_.size() && !IsSpace(page_[at_]) && page_[at_] != u'/' && page_[at_] != u'>') ++at_;
    tag.name = page_.sliced(nameStart, at_ - nameStart);
    while (true) {
      while (at_ < page_.size() && (IsSpace(page_[at_]) || page_[at_] == u'/')) {
        tag.selfClosing = page_[at_] == u'/';
        ++at_;
      }
      if (at_ >= page_.size()) return false;
      if (page_[at_] == u'>') {
        ++at_;
        return true;
      }
      tag.selfClosing = false;
      Attribute attribute;
      const qsizetype attributeStart = at_;
      ++at_;  // a name may start with any character, even "="
      while (at_ < page_.size() && !IsSpace(page_[at_]) && page_[at_] != u'/' && page_[at_] != u'>' &&
             page_[at_] != u'=')
        ++at_;
      attribute.name = page_.sliced(attributeStart, at_ - attributeStart);
      qsizetype look = at_;
      while (look < page_.size() && IsSpace(page_[look])) ++look;
      if (look < page_.size() && page_[look] == u'=') {
        at_ = look + 1;
        while (at_ < page_.size() && IsSpace(page_[at_])) ++at_;
        if (at_ >= page_.size()) return false;
        attribute.hasValue = true;
        const QChar quote = page_[at_];
        if (quote == u'"' || quote == u'\'') {
          const qsizetype end = page_.indexOf(quote, at_ + 1);
          if (end < 0) return false;
          attribute.value = page_.sliced(at_ + 1, end - at_ - 1);
          at_ = end + 1;
        } else {
          const qsizetype valueStart = at_;
          while (at_ < page_.size() && !IsSpace(page_[at_]) && page_[at_] != u'>') ++at_;
          attribute.value = page_.sliced(valueStart, at_ - valueStart);
        }
      }
      tag.attributes.push_back(attribute);
    }
  }

  void StartTag() {
    ++at_;
    Tag tag;
    if (!ReadTag(tag)) {
      at_ = page_.size();  // a tag the page ends in is no tag
      return;
    }
    if (!IsValidName(tag.name)) return;
    const int id = Intern(tag.name.toString().toLower());
    const uint32_t traits = Traits(id);
    ++elements_;
    if (traits & kScript) {
      SkipPast(id);
      return;
    }
    CloseImplied(traits);
    // A cell right inside a table or its section stands in a row of its own, as HTML has it.
    const int tablePart = (traits & kCell) ? NearestTablePart(kTable | kSection | kRow) : -1;
    if (tablePart >= 0 && !(Traits(open_[static_cast<size_t>(tablePart)].name) & kRow)) {
      static const Tag kRowTag{};
      const int row = Intern(QStringLiteral("tr"));
      ++elements_;
      const bool keptRow = MayKeep(Traits(row), kRowTag);
      if (keptRow)
        WriteStartTag(row, kRowTag);
      else
        ++dropped_;
      Push(row, keptRow);
    }
    const bool kept = MayKeep(traits, tag);
    if (!kept) ++dropped_;
    if (traits & kRawText) {
      // Its content is text up to its end tag: kept as text when the element is.
      const qsizetype contentStart = at_;
      const qsizetype contentEnd = SkipPast(id);
      if (!kept) return;
      WriteStartTag(id, tag);
      QStringView content = page_.sliced(contentStart, contentEnd - contentStart);
      const int64_t affordable = std::min((bounds_.maxCost - spent_) / Weight(), bounds_.maxText - textKept_);
      if (content.size() > affordable) content = content.first(static_cast<qsizetype>(affordable));
      spent_ += content.size() * Weight();
      textKept_ += content.size();
      for (QChar c : content) out_ += c == u'<' ? QChar(u' ') : c;
      WriteEndTag(id);
      return;
    }
    if (traits & kVoid) {
      if (!kept) return;
      WriteStartTag(id, tag);
      if (!(traits & kQtVoid)) WriteEndTag(id);
      return;
    }
    if (kept) WriteStartTag(id, tag);
    if (tag.selfClosing) {
      if (kept) WriteEndTag(id);
      return;
    }
    Push(id, kept);
  }

  void EndTag() {
    at_ += 2;
    Tag tag;
    if (!ReadTag(tag)) {
      at_ = page_.size();
      return;
    }
    if (!IsValidName(tag.name)) return;
    const auto found = ids_.constFind(tag.name.toString().toLower());
    if (found == ids_.constEnd()) return;
    // Closes the nearest open element of that name, and what was left open inside it.
    const int name = *found;
    CloseTo(FindOpen([name](int open) { return open == name; }, 0));
  }

  // The index in open_ of the nearest element that `match` accepts, looking no further than the
  // search window and not past an element with a trait of `stop`; -1 when there is none.
  template <class Match>
  int FindOpen(Match match, uint32_t stop) const {
    const int top = static_cast<int>(open_.size()) - 1;
    for (int i = top; i >= 0 && i > top - kSearchWindow; --i) {
      if (match(open_[static_cast<size_t>(i)].name)) return i;
      if (Traits(open_[static_cast<size_t>(i)].name) & stop) return -1;
    }
    return -1;
  }
  int NearestTablePart(uint32_t parts) const {
    return FindOpen([this, parts](int name) { return (Traits(name) & parts) != 0; }, 0);
  }
  bool NearestTablePartIsKept(uint32_t parts, uint32_t wanted) const {
    const int index = NearestTablePart(parts);
    if (index < 0) return false;
    const Open& open = open_[static_cast<size_t>(index)];
    return open.kept && (Traits(open.name) & wanted);
  }

  void CloseTo(int index) {
    if (index < 0) return;
    while (static_cast<int>(open_.size()) > index) Pop();
  }

  // The end tags that HTML implies before a start tag: a paragraph ends at a block, an item at
  // the next item, a cell at the next cell or row, a row at the next row or section.
  void CloseImplied(uint32_t traits) {
    auto has = [this](uint32_t wanted) { return [this, wanted](int name) { return (Traits(name) & wanted) != 0; }; };
    if (traits & kClosesParagraph) CloseTo(FindOpen(has(kParagraph), kScope));
    if (traits & kListItem) CloseTo(FindOpen(has(kListItem), kList | kScope));
    if (traits & kDefinition) CloseTo(FindOpen(has(kDefinition), kDefinitionList | kScope));
    if (traits & kCell) CloseTo(FindOpen(has(kCell), kRow | kTable));
    if (traits & (kRow | kSection)) CloseTo(FindOpen(has(kRow), kTable));
    if (traits & kSection) CloseTo(FindOpen(has(kSection), kTable));
    if ((traits & (kOption | kOptionGroup)) && TopHas(kOption)) Pop();
    if ((traits & kOptionGroup) && TopHas(kOptionGroup)) Pop();
  }
  bool TopHas(uint32_t wanted) const { return !open_.empty() && (Traits(open_.back().name) & wanted); }

  // Whether the element is kept; a kept one is paid for and counted.
  bool MayKeep(uint32_t traits, const Tag& tag) {
    if (keptElements_ >= bounds_.maxElements) return false;
    if (keptDepth_ >= bounds_.maxDepth) return false;
    if ((traits & kTable) && keptTables_ >= bounds_.maxTableDepth) return false;
    // The parts of a table only in their place in a table that is kept.
    if ((traits & (kSection | kTableOnly)) && !NearestTablePartIsKept(kTable | kSection | kRow | kCell, kTable))
      return false;
    if ((traits & kRow) && !NearestTablePartIsKept(kTable | kSection | kRow | kCell, kTable | kSection)) return false;
    if ((traits & kCell) && !NearestTablePartIsKept(kTable | kSection | kRow | kCell, kRow)) return false;
    if ((traits & kColumn) &&
        !NearestTablePartIsKept(kTable | kSection | kRow | kCell | kColumnGroup, kTable | kColumnGroup))
      return false;
    const int64_t elementCost = kElementCost * Weight();
    if (traits & (kRow | kCell)) {
      // The slots the grid grows by, laid out once for every table around this one.
      TableGrid& grid = grids_.back();
      TableGrid grown = grid;
      if (traits & kRow) {
        ++grown.row;
        grown.column = 0;
        grown.rows = std::max<int64_t>(grown.rows, grown.row + 1);
      } else {
        int columns = 1, rows = 1;
        for (const Attribute& attribute : tag.attributes) {
          if (attribute.name.compare(QLatin1StringView("colspan"), Qt::CaseInsensitive) == 0)
            columns = ReadSpan(attribute.value, kMaxColumnSpan);
          else if (attribute.name.compare(QLatin1StringView("rowspan"), Qt::CaseInsensitive) == 0)
            rows = ReadSpan(attribute.value, kMaxRowSpan);
        }
        // The first column from here that no cell above holds.
        const int row = std::max(grown.row, 0);
        while (grown.column < static_cast<int64_t>(grown.heldUntilRow.size()) &&
               grown.heldUntilRow[static_cast<size_t>(grown.column)] >= row)
          ++grown.column;
        const int64_t end = grown.column + columns;
        grown.columns = std::max(grown.columns, end);
        grown.rows = std::max<int64_t>(grown.rows, row + rows);
        if (end > static_cast<int64_t>(grown.heldUntilRow.size()))
          grown.heldUntilRow.resize(static_cast<size_t>(end), -1);
        for (int64_t c = grown.column; c < end; ++c) grown.heldUntilRow[static_cast<size_t>(c)] = row + rows - 1;
        grown.column = static_cast<int>(end);
      }
      const int64_t added = grown.rows * grown.columns - grid.rows * grid.columns;
      // The table's own weight: the tables around it, not itself.
      if (!Pay(elementCost + added * kSlotCost * (Weight() / 2))) return false;
      grid = std::move(grown);
    } else if (!Pay(elementCost)) {
      return false;
    }
    ++keptElements_;
    return true;
  }

  void Push(int id, bool kept) {
    const bool table = Traits(id) & kTable;
    open_.push_back({id, kept});
    if (!kept) return;
    ++keptDepth_;
    if (table) {
      ++keptTables_;
      grids_.emplace_back();
    }
  }

  void Pop() {
    const Open top = open_.back();
    open_.pop_back();
    if (!top.kept) return;
    --keptDepth_;
    if (Traits(top.name) & kTable) {
      --keptTables_;
      grids_.pop_back();
    }
    WriteEndTag(top.name);
  }

  // Moves past the end tag of a raw-text element; returns where its content ends.
  qsizetype SkipPast(int id) {
    const QString end = QLatin1StringView("</") + names_[static_cast<size_t>(id)];
    qsizetype from = at_;
    while (true) {
      const qsizetype found = page_.indexOf(end, from, Qt::CaseInsensitive);
      if (found < 0) {
        at_ = page_.size();
        return at_;
      }
      const qsizetype after = found + end.size();
      if (after >= page_.size() || IsSpace(page_[after]) || page_[after] == u'/' || page_[after] == u'>') {
        const qsizetype close = page_.indexOf(u'>', after);
        at_ = close < 0 ? page_.size() : close + 1;
        return found;
      }
      from = after;
    }
  }

  void WriteStartTag(int id, const Tag& tag) {
    const bool cell = Traits(id) & kCell;
    out_ += u'<';
    out_ += names_[static_cast<size_t>(id)];
    for (const Attribute& attribute : tag.attributes) {
      if (!IsValidName(attribute.name)) continue;
      const QString name = attribute.name.toString().toLower();
      out_ += u' ';
      out_ += name;
      // Spans as the numbers the grid was counted with.
      if (cell && (name == u"colspan" || name == u"rowspan")) {
        out_ += QLatin1StringView("=\"") +
                QString::number(ReadSpan(attribute.value, name == u"colspan" ? kMaxColumnSpan : kMaxRowSpan)) + u'"';
        continue;
      }
      if (!attribute.hasValue) continue;
      out_ += QLatin1StringView("=\"");
      AppendEscaped(attribute.value, true);
      out_ += u'"';
    }
    out_ += u'>';
  }

  void WriteEndTag(int id) {
    out_ += QLatin1StringView("</");
    out_ += names_[static_cast<size_t>(id)];
    out_ += u'>';
  }

  QStringView page_;
  HtmlBounds bounds_;
  qsizetype at_ = 0;
  QString out_;
  std::vector<QString> names_;
  std::vector<uint32_t> traits_;
  QHash<QString, int> ids_;
  std::vector<Open> open_;
  // The grids of the open kept tables, innermost last.
  std::vector<TableGrid> grids_;
  int keptDepth_ = 0;
  int keptTables_ = 0;
  int keptElements_ = 0;
  int64_t spent_ = 0;
  int64_t textKept_ = 0;
  bool cut_ = false;
  int elements_ = 0;
  int dropped_ = 0;
};

}  // namespace

BoundedHtml BoundHtml(QStringView page, const HtmlBounds& bounds) { return Bounder(page, bounds).Run(); }

QString BoundPlainText(QStringView text, const HtmlBounds& bounds) {
  const int64_t limit = std::max<int64_t>(std::min(bounds.maxCost, bounds.maxText), 0);
  if (text.size() <= limit) return text.toString();
  return Head(text, limit).toString();
}
