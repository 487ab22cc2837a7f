#pragma once
// Bounds a page from outside before Qt's rich text builds a document of it. Qt lays nested
// elements out recursively, lays out everything inside a table again for every table around it
// (the cost doubles with each level) and every slot of a table's grid, spans included; so a small
// page of nested tables or spans, or thousands of nested blocks, freezes the window or overflows
// the stack.
// The page is read by a small tokenizer that follows the nesting as HTML does (with the common
// implied end tags) and writes it out again in an explicit form that Qt reads the same way: every
// kept element with its end tag, attributes quoted, spans as plain numbers; comments,
// declarations and scripts dropped. Elements nested deeper than the limits, elements past the
// count and what the layout budget cannot pay for are dropped, their text kept; text past the
// budget or the text bound ends the page.
#include <QString>
#include <QStringView>

struct HtmlBounds {
  // Elements open at once, and tables among them.
  int maxDepth = 32;
  int maxTableDepth = 6;
  // Elements kept in the whole page.
  int maxElements = 4000;
  // What laying the page out may cost, in the units of one character of text outside tables (an
  // element costs 16, a slot of a table's grid 128; inside n tables everything costs 2^n times).
  int64_t maxCost = 400000;
  // Characters of text in the whole page: a server's notice is a few thousand; more would take
  // long to lay out (a row of bench/report.sh holds the slowest page to what a user waits for).
  int64_t maxText = 65536;
};

struct BoundedHtml {
  QString html;
  // Elements (start tags) the page had and those dropped for the limits.
  int elements = 0;
  int dropped = 0;
  // The budget ran out in the page's text: what follows was cut.
  bool cut = false;
};

BoundedHtml BoundHtml(QStringView page, const HtmlBounds& bounds = {});
// A plain-text page: as much of the text as the budget pays for.
QString BoundPlainText(QStringView text, const HtmlBounds& bounds = {});
