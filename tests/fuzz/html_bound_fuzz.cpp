// The bounding of a remote page from any bytes: what Qt is given is well formed (every element it
// keeps open is closed, in order), nests no deeper and holds no more elements, tables and text than
// the limits, whatever the page held; a plain-text page is cut to the budget and the text bound.
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ui/html_bound.h"

namespace {

// The characters of text between two tags, an escaped "<" or ">" counting as one.
qsizetype TextLength(QStringView text) {
  return text.size() - 3 * (text.count(u"&lt;") + text.count(u"&gt;"));
}

// Reads the bounded page as Qt's parser does: every "<" starts a tag (text is escaped), br, hr and
// img have no end tag.
void CheckShape(const QString& html, const HtmlBounds& bounds) {
  std::vector<QString> open;
  int elements = 0, tables = 0;
  qsizetype text = 0, textFrom = 0;
  for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
    text += TextLength(QStringView(html).sliced(textFrom, at - textFrom));
    textFrom = html.indexOf(u'>', at) + 1;
    const bool end = at + 1 < html.size() && html[at + 1] == u'/';
    const qsizetype nameStart = at + (end ? 2 : 1);
    qsizetype nameEnd = nameStart;
    while (nameEnd < html.size() && html[nameEnd] != u' ' && html[nameEnd] != u'>') ++nameEnd;
    FUZZ_CHECK(nameEnd < html.size());
    const QString name = html.mid(nameStart, nameEnd - nameStart);
    FUZZ_CHECK(!name.isEmpty() && name == name.toLower());
    if (end) {
      FUZZ_CHECK(!open.empty() && open.back() == name);
      open.pop_back();
      if (name == u"table") --tables;
      continue;
    }
    // Attributes are quoted with '"' and hold none: the tag ends at the first '>' after the name.
    const qsizetype close = html.indexOf(u'>', nameEnd);
    FUZZ_CHECK(close > 0);
    FUZZ_CHECK(html.mid(nameEnd, close - nameEnd).count(u'"') % 2 == 0);
    FUZZ_CHECK(++elements <= bounds.maxElements);
    if (name == u"br" || name == u"hr" || name == u"img") continue;
    open.push_back(name);
    FUZZ_CHECK(static_cast<int>(open.size()) <= bounds.maxDepth);
    if (name == u"table") FUZZ_CHECK(++tables <= bounds.maxTableDepth);
  }
  FUZZ_CHECK(open.empty());
  text += TextLength(QStringView(html).sliced(textFrom));
  FUZZ_CHECK(text <= bounds.maxText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // Small limits reach them with small inputs.
  HtmlBounds bounds;
  if (input.Byte() & 1) bounds = {4, 2, 40, 3000, 1000};
  const std::string_view rest = input.Rest();
  const QString page = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
  const BoundedHtml bounded = BoundHtml(page, bounds);
  CheckShape(bounded.html, bounds);
  FUZZ_CHECK(bounded.dropped <= bounded.elements);
  const QString text = BoundPlainText(page, bounds);
  FUZZ_CHECK(text.size() <= std::min(bounds.maxCost, bounds.maxText) && page.startsWith(text));
  return 0;
}
