#pragma once
#include <cstdint>
#include <list>
#include <string>

namespace Logic::Phone {

// One piece of a number to dial. The text is always kept upper-cased in the ANSI code page.
class NumberPart {
 public:
  enum Kind : int32_t {
    Clear = 0,           // empties the queue; not kept
    OutsideLine = 1,     // outside-line prefix
    IpDial = 2,          // IP-dial prefix
    NationPart = 3,
    AreaPart = 4,
    Digits = 5,          // merged into a preceding digits part
    FurtherPart = 6,     // pause tail of a parsed number
    TransferPart = 7,    // dialled after a redirect flash
    Flash = 8,           // empties the queue, then kept
  };

  NumberPart(int32_t kind, const std::string& text);

  int32_t kind() const { return kind_; }
  const std::string& text() const { return text_; }
  void AppendText(const std::string& text);

  bool operator==(const NumberPart&) const = default;

 private:
  int32_t kind_;
  std::string text_;
};

}  // namespace Logic::Phone

// The parts of a number in dialing order, with a tag that travels with them (0 when new).
class NumberPartQueue {
 public:
  NumberPartQueue() = default;

  static NumberPartQueue MakeSingle(const Logic::Phone::NumberPart& part);

  void Append(const NumberPartQueue& source);
  void Clear();
  // An empty queue gives a clear part with no text.
  Logic::Phone::NumberPart PopFront();
  std::string ToString() const;

  bool empty() const { return parts_.empty(); }
  size_t size() const { return parts_.size(); }
  const std::list<Logic::Phone::NumberPart>& parts() const { return parts_; }
  int32_t tag() const { return tag_; }
  void set_tag(int32_t tag) { tag_ = tag; }
  // Appends one part as it is, without the merging rules of Append.
  void PushBack(const Logic::Phone::NumberPart& part) { parts_.push_back(part); }
  // A number the PC dials for a call of its own (not keys, nor a number sent into a call):
  // travels with the parts as the tag does.
  bool pcNumber() const { return pcNumber_; }
  void set_pcNumber(bool pcNumber) {
    pcNumber_ = pcNumber;
    pcNumberEnd_ = pcNumber ? TextLength() : 0;
  }
  // How much of the text, from the front, is the PC's own number with the keys typed right behind
  // it: a number sent into its call queued behind it is no part of it (0 when unknown).
  size_t pcNumberEnd() const { return pcNumberEnd_; }

 private:
  std::list<Logic::Phone::NumberPart> parts_;
  int32_t tag_ = 0;
  bool pcNumber_ = false;
  size_t pcNumberEnd_ = 0;

  size_t TextLength() const;
};
