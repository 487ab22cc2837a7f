/*
 * Finds the first phone number in a contact card, held in memory or read from a file. Both readers
 * cut the input at line feeds and give each line to one Scanner, which keeps the text form found
 * on the first line and stops them at a number or an overlong line. DialCardLineNumber picks the
 * number out of a line.
 */
#include "mainwnd/rules/dial_card_reader.h"

#include <unistd.h>

#include <cerrno>

#include "app/phone_text.h"
#include "app/text.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/runtime/unique_fd.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The C library's token splitter over a view: leading delimiters are skipped, the token ends at
// the next delimiter, which is used up.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : rest_(text) {}
  std::optional<std::string_view> Next(std::string_view delimiters) {
    const std::size_t start = rest_.find_first_not_of(delimiters);
    if (start == std::string_view::npos) {
      rest_ = {};
      return std::nullopt;
    }
    const std::size_t end = rest_.find_first_of(delimiters, start);
    const std::string_view token = rest_.substr(start, end == std::string_view::npos ? end : end - start);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    return token;
  }

 private:
  std::string_view rest_;
};

// Line by line, as the card is read; the state carries the card's text form across lines.
class Scanner {
 public:
  enum class Step { kGoOn, kFound, kEnd };

  Step Line(std::string_view line) {
    if (first_) {
      first_ = false;
      if (line.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        utf8_ = true;
        line.remove_prefix(kUtf8Mark.size());
      }
    }
    // Measured without the mark. An overlong line ends the search, so a number further down is not
    // found.
    if (line.size() > kMaxDialCardLine) return Step::kEnd;
    const std::optional<std::string_view> number = DialCardLineNumber(line);
    if (!number) return Step::kGoOn;
    // Set before the text is checked, so a refused card reads as found, refused and without a
    // number. Later lines are not tried.
    card_.found = true;
    const std::string bytes(*number);
    const std::wstring text = utf8_ ? ConvertToWide(bytes, CP_UTF8_PAGE) : AnsiToWide(bytes);
    card_.refused = platform::codepage::HoldsControlCharacter(text);
    if (!card_.refused) AssignUpperAnsi(card_.number, text);
    return Step::kFound;
  }
  const DialCard& card() const { return card_; }

 private:
  bool first_ = true;
  bool utf8_ = false;
  DialCard card_;
};

}  // namespace

std::optional<std::string_view> DialCardLineNumber(std::string_view line) {
  Tokens tokens(line);
  // The number comes after two more fields: "TEL;CELL;VOICE:555" gives "TEL", "CELL", "VOICE" and
  // then "555". "TEL;CELL:555" gives no number, because the second field takes the rest of the
  // line.
  if (tokens.Next(":;") != "TEL") return std::nullopt;
  if (!tokens.Next(";") || !tokens.Next(":")) return std::nullopt;
  return tokens.Next("\r\n");
}

DialCard ReadDialCard(std::string_view bytes) {
  Scanner scanner;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    if (scanner.Line(line) != Scanner::Step::kGoOn) break;
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return scanner.card();
}

DialCard ReadDialCardFile(const std::filesystem::path& path) {
  platform::runtime::UniqueFd fd(platform::paths::OpenRegularFile(path));
  if (!fd) return {};

  Scanner scanner;
  std::string pending;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A line may span blocks; its unfinished part waits here for the next read.
    pending.append(block, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      if (scanner.Line(std::string_view(pending).substr(0, end)) != Scanner::Step::kGoOn) return scanner.card();
      pending.erase(0, end + 1);
    }
    // A line already longer than any that is read, with more to come: the search ends.
    if (pending.size() > kMaxDialCardLine + kUtf8Mark.size()) {
      scanner.Line(pending);
      return scanner.card();
    }
  }
  // The last line may lack a line feed and is still read.
  if (!pending.empty()) scanner.Line(pending);
  return scanner.card();
}
