#pragma once
#include <cstddef>
#include <iosfwd>
#include <map>

#include "duvoz/export.h"

namespace duvoz {

// A filter of forbidden words held as a tree of bytes. Only the shortest of overlapping words is
// kept: once a word is in, longer words beginning with it add nothing, and a shorter word added
// later replaces the longer ones that begin with it. Adding the empty word makes every text match.
class QUICK_API Badwords {
 public:
  Badwords();
  Badwords(const Badwords& other);
  Badwords& operator=(const Badwords& other);
  ~Badwords();

  void insert(const char* word);
  // True when a word occurs in text starting anywhere from pos on.
  bool test(const char* text, std::size_t pos) const;

  int count() const { return count_; }
  int size() const { return count_; }
  char getValue() const { return value_; }

  // Every word, one per line.
  void dump(std::ostream& out) const;
  // One node per line: depth spaces, the byte, " (", its value 0-255, ")".
  void dumpTree(std::ostream& out, int depth) const;

 private:
  using Children = std::map<signed char, Badwords*>;

  void addNode(const char* word);
  bool testSingle(const char* text) const;
  bool isEnd() const { return end_; }
  void dropNodes();
  void copyFrom(const Badwords& other);

  Children children_;
  char value_ = 0;
  int count_ = 0;
  bool end_ = false;
};

}  // namespace duvoz
