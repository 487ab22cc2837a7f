#include "app/number_part.h"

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
  if (source.tag_ != 0 || parts_.empty()) tag_ = source.tag_;
  for (const NumberPart& part : source.parts_) {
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
  if (source.pcNumber_ && !parts_.empty()) pcNumber_ = true;
}

void NumberPartQueue::Clear() {
  parts_.clear();
  tag_ = 0;
  pcNumber_ = false;
}

NumberPart NumberPartQueue::PopFront() {
  if (parts_.empty()) return NumberPart(NumberPart::Clear, std::string());
  NumberPart front = parts_.front();
  parts_.pop_front();
  if (parts_.empty()) Clear();
  return front;
}

std::string NumberPartQueue::ToString() const {
  std::string all;
  for (const NumberPart& part : parts_) all += part.text();
  return UpperAnsiCopyOfAnsi(all);
}
