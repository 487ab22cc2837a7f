#include "app/number_part.h"

#include <algorithm>

#include "app/phone_text.h"

namespace Logic::Phone {

NumberPart::NumberPart(int32_t kind, const std::string& text) : kind_(kind), text_(UpperAnsiCopyOfAnsi(text)) {}

void NumberPart::AppendText(const std::string& text) { text_ += UpperAnsiCopyOfAnsi(text); }

}  // namespace Logic::Phone

using Logic::Phone::NumberPart;

NumberPartQueue NumberPartQueue::MakeSingle(const NumberPart& part) {
  NumberPartQueue queue;
  queue.parts_.push_back(part);
  return queue;
}

void NumberPartQueue::Append(const NumberPartQueue& source) {
  // What is queued behind the PC's own number, or behind a number from a list, goes into its call:
  // it does not bring its tag.
  const bool listNumberQueued = std::any_of(parts_.begin(), parts_.end(), [](const NumberPart& part) {
    return part.kind() == NumberPart::FurtherPart && !part.text().empty();
  });
  if ((source.tag_ != 0 && pcNumberEnd_ == 0 && !listNumberQueued) || parts_.empty()) tag_ = source.tag_;
  const bool keysBehindIt = pcNumberEnd_ != 0 && pcNumberEnd_ == TextLength() && !source.pcNumber_;
  bool keys = true;
  for (const NumberPart& part : source.parts_) {
    if (part.kind() != NumberPart::Digits) keys = false;
    switch (part.kind()) {
      case NumberPart::Clear:
        Clear();
        break;
      case NumberPart::Flash:
        Clear();
        parts_.push_back(part);
        break;
      case NumberPart::Digits:
        if (!parts_.empty() && parts_.back().kind() == NumberPart::Digits) {
          parts_.back().AppendText(part.text());
          break;
        }
        parts_.push_back(part);
        break;
      default:
        parts_.push_back(part);
        break;
    }
  }
  // Keys typed while nothing else waits behind it go out as part of it.
  if (keysBehindIt && keys) pcNumberEnd_ = TextLength();
  if (source.pcNumber_ && !parts_.empty()) {
    pcNumber_ = true;
    // (What followed it in the source follows it here too.)
    if (pcNumberEnd_ == 0) {
      const size_t behind = source.TextLength() - source.pcNumberEnd_;
      const size_t length = TextLength();
      pcNumberEnd_ = length > behind ? length - behind : 0;
    }
  }
}

void NumberPartQueue::Clear() {
  parts_.clear();
  tag_ = 0;
  pcNumber_ = false;
  pcNumberEnd_ = 0;
}

NumberPart NumberPartQueue::PopFront() {
  if (parts_.empty()) return NumberPart(NumberPart::Clear, std::string());
  NumberPart front = parts_.front();
  parts_.pop_front();
  if (pcNumberEnd_ != 0) {
    // Once all of the PC's number is out, what is left of the queue was sent behind it.
    if (front.text().size() >= pcNumberEnd_) {
      pcNumber_ = false;
      pcNumberEnd_ = 0;
    } else {
      pcNumberEnd_ -= front.text().size();
    }
  }
  if (parts_.empty()) Clear();
  return front;
}

size_t NumberPartQueue::TextLength() const {
  size_t length = 0;
  for (const NumberPart& part : parts_) length += part.text().size();
  return length;
}

std::string NumberPartQueue::ToString() const {
  std::string all;
  for (const NumberPart& part : parts_) all += part.text();
  return UpperAnsiCopyOfAnsi(all);
}
