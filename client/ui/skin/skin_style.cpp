#include "ui/skin/skin_style.h"

#include <vector>

#include "platform/codepage/codepage.h"
#include "ui/skin/skin_values.h"

namespace cp = platform::codepage;

namespace {

constexpr int kEnd = -1;

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ';';
}

bool IsNameChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The file as a text-mode stream: CR LF reads as LF; every LF read counts a line.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  int Peek(size_t ahead = 0) const {
    size_t at = pos_;
    for (size_t i = 0;; ++i) {
      if (at >= bytes_.size()) return kEnd;
      size_t width = IsCrLf(at) ? 2 : 1;
      if (i == ahead) return width == 2 ? '\n' : static_cast<unsigned char>(bytes_[at]);
      at += width;
    }
  }

  int Get() {
    if (pos_ >= bytes_.size()) return kEnd;
    int c = IsCrLf(pos_) ? '\n' : static_cast<unsigned char>(bytes_[pos_]);
    pos_ += IsCrLf(pos_) ? 2 : 1;
    if (c == '\n') ++line_;
    return c;
  }

  void SkipBlanks() {
    while (IsBlank(Peek())) Get();
  }

  int line() const { return line_; }

 private:
  bool IsCrLf(size_t at) const { return bytes_[at] == '\r' && at + 1 < bytes_.size() && bytes_[at + 1] == '\n'; }

  std::string_view bytes_;
  size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  Parser(std::string_view bytes, SkinKeyMap& keys) : in_(bytes), keys_(keys) {}

  std::optional<SkinStyleError> Run() {
    for (;;) {
      in_.SkipBlanks();
      if (in_.Peek() == kEnd) {
        if (!sections_.empty()) return EndError("}");
        return std::nullopt;
      }
      if (in_.Peek() == '/' && in_.Peek(1) == '*') {
        if (auto error = SkipComment()) return error;
        continue;
      }
      if (in_.Peek() == '}') {
        in_.Get();
        if (sections_.empty()) return CharError('}', "missing paired {");
        sections_.pop_back();
        continue;
      }
      std::string name;
      if (auto error = ReadName(name)) return error;
      in_.SkipBlanks();
      if (in_.Peek() == kEnd) return sections_.empty() ? EndError("") : EndError("}");
      int c = in_.Get();
      if (c == '{') {
        sections_.push_back(cp::ToWide(name, cp::kAnsi));
        continue;
      }
      if (c != ':') return CharError(static_cast<char>(c), "");
      in_.SkipBlanks();
      if (in_.Peek() == kEnd) return sections_.empty() ? EndError("") : EndError("}");
      std::string value;
      if (auto error = ReadValue(value)) return error;
      Store(name, value);
    }
  }

 private:
  SkinStyleError EndError(std::string expectation) const {
    return SkinStyleError{true, 0, std::move(expectation), in_.line()};
  }
  SkinStyleError CharError(char c, std::string expectation) const {
    return SkinStyleError{false, c, std::move(expectation), in_.line()};
  }

  std::optional<SkinStyleError> SkipComment() {
    in_.Get();
    in_.Get();
    for (;;) {
      int c = in_.Get();
      if (c == kEnd) return EndError("comment */");
      if (c == '*' && in_.Peek() == '/') {
        in_.Get();
        return std::nullopt;
      }
    }
  }

  // Appends a quoted part (the opening quote not yet consumed) without its quotes.
  std::optional<SkinStyleError> ReadQuoted(std::string& out) {
    in_.Get();
    for (;;) {
      int c = in_.Get();
      if (c == kEnd) return EndError("name");
      if (c == '"') return std::nullopt;
      out.push_back(static_cast<char>(c));
    }
  }

  std::optional<SkinStyleError> ReadName(std::string& name) {
    bool consumed = false;
    for (;;) {
      int c = in_.Peek();
      if (IsNameChar(c)) {
        name.push_back(static_cast<char>(in_.Get()));
      } else if (c == '"') {
        if (auto error = ReadQuoted(name)) return error;
      } else {
        break;
      }
      consumed = true;
    }
    if (!consumed || name.empty()) {
      int c = in_.Peek();
      if (c == kEnd) return EndError("name");
      return CharError(static_cast<char>(c), "name");
    }
    return std::nullopt;
  }

  std::optional<SkinStyleError> ReadValue(std::string& value) {
    for (;;) {
      int c = in_.Peek();
      if (c == kEnd) return EndError("name");
      if (IsBlank(c)) return std::nullopt;
      if (c == '"') {
        if (auto error = ReadQuoted(value)) return error;
      } else {
        value.push_back(static_cast<char>(in_.Get()));
      }
    }
  }

  void Store(const std::string& name, const std::string& value) {
    std::wstring key;
    for (const std::wstring& section : sections_) key += section + L".";
    key += cp::ToWide(name, cp::kAnsi);
    keys_.emplace(SkinLower(key), cp::ToWide(value, cp::kAnsi));
  }

  Reader in_;
  SkinKeyMap& keys_;
  std::vector<std::wstring> sections_;
};

}  // namespace

std::wstring SkinStyleError::Describe() const {
  std::wstring text = L"unexpected ";
  if (atEnd)
    text += L"EOF";
  else
    text += L"char " + cp::ToWide(std::string(1, character), cp::kAnsi);
  if (!expectation.empty()) text += L", expected " + cp::ToWide(expectation, cp::kAnsi);
  text += L" at line #" + std::to_wstring(line);
  return text;
}

std::optional<SkinStyleError> ParseSkinStyle(std::string_view bytes, SkinKeyMap& keys) {
  return Parser(bytes, keys).Run();
}
