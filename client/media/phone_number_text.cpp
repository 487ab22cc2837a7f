// Numbers in free text: what another program shows around the point the user chose.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/phone_text.h"
#include "media/phone_number.h"

namespace {

constexpr wchar_t kBlank = L' ';
constexpr wchar_t kBreak = L';';
// Words of the right side joined to the word at the position.
constexpr size_t kMaxJoinedWords = 3;
// Digits of a number, leading "0"s and pauses not counted.
constexpr size_t kMinCheckLength = 3;
constexpr size_t kMaxCheckLength = 19;

// Runs of blanks are one separator; a blank at either end leaves an empty word there.
std::vector<std::wstring> SplitAtBlanks(const std::wstring& text) {
  std::vector<std::wstring> words;
  size_t start = 0;
  while (true) {
    const size_t blank = text.find(kBlank, start);
    if (blank == std::wstring::npos) {
      words.push_back(text.substr(start));
      return words;
    }
    words.push_back(text.substr(start, blank - start));
    start = text.find_first_not_of(kBlank, blank);
    if (start == std::wstring::npos) {
      words.emplace_back();
      return words;
    }
  }
}

bool StartsWithDoubleZero(const std::wstring& word) { return word.rfind(L"00", 0) == 0; }

}  // namespace

std::vector<std::string> CPhoneNumberAX::FindNumbersInText(const std::wstring& text, int64_t position,
                                                           bool cutAtEnd) const {
  std::vector<std::string> found;
  if (text.empty()) return found;

  std::wstring plain;
  plain.reserve(text.size() + 8);
  for (wchar_t c : text) {
    if (c == L'+') {
      plain += L"00";
      continue;
    }
    const auto mapped = characterMap_.find(c);
    if (mapped != characterMap_.end()) c = mapped->second;
    if (!IsDialableCharW(c) && c != kBlank && c != L'-') c = kBreak;
    plain.push_back(c);
  }
  // The position comes from outside: kept inside the text.
  const size_t at = static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(plain.size())));

  std::wstring left = plain.substr(0, at);
  std::wstring right = plain.substr(at);
  if (const size_t lastBreak = left.rfind(kBreak); lastBreak != std::wstring::npos) left.erase(0, lastBreak + 1);
  const size_t firstBreak = right.find(kBreak);
  if (firstBreak != std::wstring::npos) right.erase(firstBreak);

  const std::vector<std::wstring> leftWords = SplitAtBlanks(left);
  const std::vector<std::wstring> rightWords = SplitAtBlanks(right);
  // Words of the right side a candidate may take: not the last when it runs into the cut.
  const size_t whole = cutAtEnd && firstBreak == std::wstring::npos ? rightWords.size() - 1 : rightWords.size();
  if (whole == 0) return found;
  std::wstring candidate = leftWords.back() + rightWords.front();
  AddCandidateNumber(candidate, found, 0);
  for (size_t i = 1; i < whole && i <= kMaxJoinedWords; ++i) {
    if (StartsWithDoubleZero(rightWords[i])) break;
    candidate += kBlank;
    candidate += rightWords[i];
    AddCandidateNumber(candidate, found, 0);
  }
  return found;
}

void CPhoneNumberAX::AddCandidateNumber(const std::wstring& candidate, std::vector<std::string>& list,
                                        size_t limit) const {
  if (candidate.empty()) return;
  size_t threshold = 6;
  const size_t zeros = std::min(candidate.find_first_not_of(L'0'), candidate.size());
  if (zeros > 0) threshold = zeros + 9;
  if (candidate.rfind(L"400", 0) == 0 || candidate.rfind(L"800", 0) == 0) threshold = 9;

  std::wstring copy;
  copy.reserve(candidate.size());
  for (const wchar_t c : candidate) {
    if (c == kBlank || c == L'-') {
      if (copy.size() >= threshold) copy.push_back(L'p');
    } else if (c == L'P') {
      copy.push_back(L'p');
    } else {
      copy.push_back(c);
    }
  }
  std::string number;
  AssignUpperAnsi(number, copy);
  AddFoundNumber(list, number, limit);
}

bool AddFoundNumber(std::vector<std::string>& list, const std::string& number, size_t limit) {
  if (limit != 0 && list.size() >= limit) return false;
  std::string check = number.substr(std::min(number.find_first_not_of('0'), number.size()));
  check.erase(std::remove(check.begin(), check.end(), 'P'), check.end());
  if (check.size() < kMinCheckLength || check.size() > kMaxCheckLength) return false;
  if (std::find(list.begin(), list.end(), number) != list.end()) return false;
  list.push_back(number);
  return true;
}
