/*
 * Keeps words as a tree with one byte per node and looks for them anywhere in a text. Of words
 * that share a beginning only the shortest stays, so a node without children closes a word and the
 * search can stop there. Nodes own their children through raw pointers, so copying builds new
 * nodes, and assignment and destruction release the old ones through one routine.
 */
#include "duvoz/badwords.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The tree is as deep as the longest word, so every walk below uses its own stack instead of
// recursion: a long word can't overflow the call stack.
namespace duvoz {

Badwords::Badwords() = default;

Badwords::Badwords(const Badwords& other) { copyFrom(other); }

Badwords& Badwords::operator=(const Badwords& other) {
  if (this != &other) {
    // The copy is built before the old nodes go, so a failed allocation leaves this tree as it
    // was. After the swap the copy holds the emptied map and its destructor frees nothing.
    Badwords copy(other);
    dropNodes();
    children_.swap(copy.children_);
    value_ = copy.value_;
    count_ = copy.count_;
    end_ = copy.end_;
  }
  return *this;
}

Badwords::~Badwords() { dropNodes(); }

void Badwords::copyFrom(const Badwords& other) {
  value_ = other.value_;
  count_ = other.count_;
  end_ = other.end_;
  std::vector<std::pair<const Badwords*, Badwords*>> pending{{&other, this}};
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    for (const auto& [byte, child] : source->children_) {
      auto* copy = new Badwords;
      copy->value_ = child->value_;
      copy->count_ = child->count_;
      copy->end_ = child->end_;
      target->children_.emplace(byte, copy);
      pending.emplace_back(child, copy);
    }
  }
}

void Badwords::dropNodes() {
  std::vector<Badwords*> doomed;
  for (auto& [byte, child] : children_) doomed.push_back(child);
  children_.clear();
  while (!doomed.empty()) {
    Badwords* node = doomed.back();
    doomed.pop_back();
    for (auto& [byte, child] : node->children_) doomed.push_back(child);
    // Emptied before the delete, because the destructor calls dropNodes again and would otherwise
    // free the queued children a second time.
    node->children_.clear();
    delete node;
  }
  count_ = 0;
}

void Badwords::insert(const char* word) {
  if (word) addNode(word);
}

void Badwords::addNode(const char* word) {
  Badwords* node = this;
  while (true) {
    if (*word == '\0') {
      node->end_ = true;
      // Longer words behind this one add nothing to the search: inserting "bad" after "badly"
      // removes the "l" and "y" nodes.
      node->dropNodes();
      return;
    }
    ++node->count_;
    // A shorter word already covers this one: with "bad" stored, "badly" stops at the "d" node.
    if (node->isEnd()) return;
    auto byte = static_cast<signed char>(*word);
    auto found = node->children_.find(byte);
    if (found == node->children_.end()) {
      // A new branch: build the rest of the word as a chain of fresh nodes.
      auto* child = new Badwords;
      child->value_ = *word;
      node->children_.emplace(byte, child);
      node = child;
    } else {
      node = found->second;
    }
    ++word;
  }
}

bool Badwords::testSingle(const char* text) const {
  const Badwords* node = this;
  if (node->children_.empty()) return true;
  while (true) {
    auto found = node->children_.find(static_cast<signed char>(*text));
    if (*text == '\0' || found == node->children_.end()) return false;
    node = found->second;
    ++text;
    // A whole word has matched. With "bad" stored, test finds the "b" of "xbad" and passes "ad"
    // here; the "d" node has no children, so the result is true.
    if (node->children_.empty()) return true;
  }
}

bool Badwords::test(const char* text, std::size_t pos) const {
  if (!text) return false;
  std::size_t length = std::char_traits<char>::length(text);
  for (std::size_t p = pos; p < length; ++p) {
    if (children_.empty()) return true;
    auto found = children_.find(static_cast<signed char>(text[p]));
    if (found != children_.end() && found->second->testSingle(text + p + 1)) return true;
  }
  return false;
}

void Badwords::dump(std::ostream& out) const {
  // One line buffer shared by the whole walk: each entry knows how much of it is its prefix.
  std::vector<std::pair<const Badwords*, std::size_t>> pending;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) pending.emplace_back(it->second, 0);
  std::string line;
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    // Cuts off what the previous branch left: after "ab", the entry for "ac" has depth 1, keeps
    // "a" and appends "c".
    line.resize(depth);
    line += node->value_;
    if (node->isEnd()) {
      out << line << '\n';
      out.flush();
      continue;
    }
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
      pending.emplace_back(it->second, depth + 1);
  }
}

void Badwords::dumpTree(std::ostream& out, int depth) const {
  std::vector<std::pair<const Badwords*, int>> pending;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) pending.emplace_back(it->second, depth);
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    // The cast through unsigned char prints byte 0xE9 as 233, not as a huge number where char is
    // signed. A negative level gives no indent.
    out << std::string(level > 0 ? static_cast<std::size_t>(level) : 0, ' ') << node->value_ << " ("
        << static_cast<unsigned>(static_cast<unsigned char>(node->value_)) << ")\n";
    out.flush();
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
      pending.emplace_back(it->second, level + 1);
  }
}

}  // namespace duvoz
