// The bounding of pages from outside: ordinary pages show as Qt shows them unbounded, what lies
// past the limits is cut with its text kept, and what Qt is given is written out explicitly.
#include <QTextDocument>
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/html_bound.h"

namespace {

QString Repeat(const QString& text, int times) { return text.repeated(times); }

// What Qt shows of a page.
QString Shown(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

struct Shape {
  int depth = 0;
  int tableDepth = 0;
  int elements = 0;
  bool wellFormed = true;
};

// The nesting of a bounded page, read as Qt reads it: every "<" starts a tag, br, hr and img are
// the only elements without an end tag.
Shape ShapeOf(const QString& html) {
  Shape shape;
  std::vector<QString> open;
  int tables = 0;
  for (qsizetype at = html.indexOf('<'); at >= 0; at = html.indexOf('<', at + 1)) {
    const bool end = html.mid(at + 1, 1) == "/";
    qsizetype nameEnd = at + (end ? 2 : 1);
    while (nameEnd < html.size() && html[nameEnd] != ' ' && html[nameEnd] != '>') ++nameEnd;
    const QString name = html.mid(at + (end ? 2 : 1), nameEnd - at - (end ? 2 : 1));
    if (end) {
      if (open.empty() || open.back() != name) shape.wellFormed = false;
      if (!open.empty()) open.pop_back();
      if (name == "table") --tables;
      continue;
    }
    ++shape.elements;
    if (name == "br" || name == "hr" || name == "img") continue;
    open.push_back(name);
    if (name == "table") ++tables;
    shape.depth = std::max(shape.depth, static_cast<int>(open.size()));
    shape.tableDepth = std::max(shape.tableDepth, tables);
  }
  if (!open.empty()) shape.wellFormed = false;
  return shape;
}

TEST(BoundHtml, OrdinaryPagesShowAsQtShowsThemUnbounded) {
  std::vector<QString> pages = {
      Repeat("<p>paragraph<p>another", 60),
      "<ul>" + Repeat("<li>item<ul><li>inner<li>inner two</ul>", 40) + "</ul>",
      "<table border=1>" + Repeat("<tr><td>a<td>b<th>c", 30) + "</table>after",
      "<table><td>cell without a row<td>next</table>",
      "<dl>" + Repeat("<dt>term<dd>meaning", 20) + "</dl>",
      "<html><head><title>Title</title><style>p { color: red } td > b { }</style></head>"
      "<body bgcolor=#ffffff><p align=center><font color=red size=+1>red</font> &amp; <b>bold<i>both</b>"
      "italic</i></p><a href='x\"y' title=\"a'b\">link</a><br/>line<hr><img src=x alt=y>"
      "<select><option>one<option>two<optgroup><option>three</select></body></html>",
      "a &lt; b, 3 > 2 and &gt;",
      "<!DOCTYPE html><!-- <div>hidden</div> --><?xml version=\"1.0\"?><p>after the comment</p>",
      "<DIV CLASS=Upper>upper case</DIV><Span Style=\"color:blue\">mixed</sPaN>",
      "\xE4\xBD\xA0\xE5\xA5\xBD <b>\xF0\x9F\x93\x9E</b>",
  };
  // The advert pages the program ships are pages like any other.
  for (const char* name : {"Ad_main.html", "Ad_main-2052.html", "Ad_main-1028.html"}) {
    QFile file(QString::fromStdString((lindro::test::DistDir() / name).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    pages.push_back(QString::fromUtf8(file.readAll()));
  }
  for (const QString& page : pages) {
    SCOPED_TRACE(page.left(80).toStdString());
    const BoundedHtml bounded = BoundHtml(page);
    EXPECT_EQ(bounded.dropped, 0);
    EXPECT_FALSE(bounded.cut);
    EXPECT_EQ(Shown(bounded.html), Shown(page)) << bounded.html.toStdString();
    EXPECT_TRUE(ShapeOf(bounded.html).wellFormed) << bounded.html.toStdString();
  }
}

TEST(BoundHtml, WritesEveryElementExplicitly) {
  const struct {
    QString page;
    QString written;
  } cases[] = {
      {"<div a=b\"><div>x", "<div a=\"b&quot;\"><div>x</div></div>"},
      {"<P CLASS=x Hidden>t", "<p class=\"x\" hidden>t</p>"},
      {"<a href='1 > 0'>l</a>", "<a href=\"1 &gt; 0\">l</a>"},
      {"a<br/>b<wbr>c<div/>d<col>", "a<br>b<wbr></wbr>c<div></div>d"},
      {"<span>x</b></span></span>", "<span>x</span>"},
      {"<b>x<div class=\"open", "<b>x</b>"},
      {"<p>a<!-- b", "<p>a</p>"},
      {"a<script>if (a<b) w('<p>')</script >b<SCRIPT src=x>", "ab"},
      {"<title>a<b</title><style>p{}</style>", "<title>a b</title><style>p{}</style>"},
      {"x < y <3 <", "x &lt; y &lt;3 &lt;"},
      {"<td>no table</td><tr>", "no table"},
      {"<table><td colspan=\" 3x\" rowspan=0>c</table>",
       "<table><tr><td colspan=\"3\" rowspan=\"1\">c</td></tr></table>"},
      {"<li>one<li>two", "<li>one</li><li>two</li>"},
      {"<a @click=x data-id=1 =y>l</a>", "<a data-id=\"1\">l</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(BoundHtml(c.page).html, c.written) << c.page.toStdString();
}

TEST(BoundHtml, CutsWhatLiesPastTheLimitsAndKeepsItsText) {
  QString levels;
  for (int i = 0; i < 40; ++i) levels += QString("<div>%1 ").arg(i);
  const struct {
    const char* what;
    QString page;
    Shape shape;
    int dropped;
  } cases[] = {
      {"nested blocks", levels, {32, 0, 32}, 8},
      {"nested tables", Repeat("<table><tr><td>t", 22), {18, 6, 18}, 48},
      {"nested lists", Repeat("<ul><li>x", 3000), {32, 0, 32}, 5968},
      {"many elements", Repeat("<span>x</span>", 5000), {1, 0, 4000}, 1000},
      {"a table in a table too deep",
       Repeat("<table><tr><td>", 6) + "<table><tr><td>seventh</td></tr></table>",
       {18, 6, 18},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BoundedHtml bounded = BoundHtml(c.page);
    const Shape shape = ShapeOf(bounded.html);
    EXPECT_TRUE(shape.wellFormed);
    EXPECT_EQ(shape.depth, c.shape.depth);
    EXPECT_EQ(shape.tableDepth, c.shape.tableDepth);
    EXPECT_EQ(shape.elements, c.shape.elements);
    EXPECT_EQ(bounded.dropped, c.dropped);
    EXPECT_FALSE(bounded.cut);
    // Every piece of text is still there, in its order.
    QString text = c.page;
    text.remove(QRegularExpression("<[^>]*>"));
    EXPECT_EQ(Shown(bounded.html).remove(QRegularExpression("\\s")), text.remove(QRegularExpression("\\s")));
  }
}

TEST(BoundHtml, TheLayoutBudgetHoldsTablesSpansAndText) {
  const HtmlBounds bounds;
  // A span is held to what HTML allows, and a grid too large for the budget loses its cells.
  EXPECT_EQ(BoundHtml(u"<table><tr><td colspan=100000>x</td></tr></table>").html,
            "<table><tr><td colspan=\"1000\">x</td></tr></table>");
  const BoundedHtml spans = BoundHtml("<table>" + Repeat("<tr><td rowspan=1000>x</td></tr>", 1000) + "</table>");
  EXPECT_GT(spans.dropped, 0);
  EXPECT_LT(spans.dropped, 1000);
  // Inside tables everything costs more: the same cells fit flat and not five tables deep.
  const QString cells = "<table><tr>" + Repeat("<td>x</td>", 2000) + "</tr></table>";
  EXPECT_EQ(BoundHtml(cells).html.count("<td>"), 2000);
  EXPECT_LT(BoundHtml(Repeat("<table><tr><td>", 5) + cells).html.count("<td>"), 100);
  // Text past the budget ends the page, never inside a character.
  HtmlBounds budgetOnly;
  budgetOnly.maxText = budgetOnly.maxCost;
  const int paid = static_cast<int>(budgetOnly.maxCost) - 16;  // what is left after the paragraph
  const QString phone = QString::fromUtf8("\xF0\x9F\x93\x9E");
  const BoundedHtml cut = BoundHtml("<p>" + Repeat("a", paid - 1) + phone + "tail<b>after</b>", budgetOnly);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.html, "<p>" + Repeat("a", paid - 1) + "</p>");
  const QString text = Repeat("a", static_cast<int>(budgetOnly.maxCost) - 1) + phone;
  EXPECT_EQ(BoundPlainText(text, budgetOnly), text.left(static_cast<int>(budgetOnly.maxCost) - 1));
  EXPECT_EQ(BoundPlainText(u"short"), "short");
}

// However little the layout costs, a page holds no more text than a notice from a server needs;
// what follows is cut, never inside a character, and what comes before is kept.
TEST(BoundHtml, TextPastTheTextBoundEndsThePage) {
  const HtmlBounds bounds;
  ASSERT_LT(bounds.maxText, bounds.maxCost);
  const int kept = static_cast<int>(bounds.maxText);
  const QString phone = QString::fromUtf8("\xF0\x9F\x93\x9E");
  const QString half = Repeat("a", kept / 2);
  const BoundedHtml cut = BoundHtml("<p>" + half + "</p><p>" + Repeat("b", kept - kept / 2 - 1) + phone + "tail</p>");
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.html, "<p>" + half + "</p><p>" + Repeat("b", kept - kept / 2 - 1) + "</p>");
  EXPECT_FALSE(BoundHtml("<p>" + Repeat("a", kept) + "</p>").cut);
  const QString text = Repeat("a", kept - 1) + phone;
  EXPECT_EQ(BoundPlainText(text), text.left(kept - 1));
  EXPECT_EQ(BoundPlainText(Repeat("a", kept)), Repeat("a", kept));
}

}  // namespace
