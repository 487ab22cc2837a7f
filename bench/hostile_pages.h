#pragma once
// Pages from outside that Qt's rich text would lay out for minutes, or overflow its stack on:
// nested tables, thousands of nested blocks and list items, spans that make a table's grid huge, a
// large grid inside tables, and the largest text a page may have. The HTML control bounds them
// before they are laid out (ui/html_bound.h); the tests check what is left, the benchmark how long
// showing it takes.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/html_ctrl.h"

namespace lindro::bench {

struct HostilePage {
  const char* file;
  std::string page;
  // What the page still shows once bounded (its text near the start or the end).
  const char* shows;
  bool plainText = false;
};

inline std::string RepeatText(const std::string& text, int64_t times) {
  std::string repeated;
  repeated.reserve(text.size() * static_cast<size_t>(times));
  for (int64_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

inline std::vector<HostilePage> HostilePages() {
  const int64_t textRepeats = (CHtmlCtrl::kDefaultSizeLimit - 100) / 12;
  return {
      {"tables22.html", "top" + RepeatText("<table><tr><td>", 22) + "deep", "deep"},
      {"tables1000.html", "top" + RepeatText("<table><tr><td>", 1000) + "deep", "deep"},
      {"tables5000.html", "top" + RepeatText("<table><tr><td>", 5000) + "deep", "deep"},
      {"divs2000.html", "top" + RepeatText("<div>", 2000) + "deep", "deep"},
      {"divs8000.html", "top" + RepeatText("<div>x", 8000) + "deep", "deep"},
      {"lists.html", "top" + RepeatText("<ul><li>x", 3000) + "deep", "deep"},
      {"rowspans.html", "top<table>" + RepeatText("<tr><td rowspan=1000>x</td></tr>", 1000) + "</table>", "top"},
      {"colspans.html", "top<table>" + RepeatText("<tr><td colspan=100000>x</td></tr>", 1000) + "</table>", "top"},
      {"grid.html",
       "top" + RepeatText("<table><tr><td>", 5) + "<table>" +
           RepeatText("<tr>" + RepeatText("<td>x</td>", 60) + "</tr>", 60),
       "top"},
      {"text.html", "top" + RepeatText("lorem ipsum ", textRepeats), "top"},
      {"text.txt", "top" + RepeatText("lorem ipsum\n", textRepeats), "top", true},
  };
}

}  // namespace lindro::bench
