#include "duvoz/config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>

#include "fileio.h"

namespace duvoz {
namespace {

// No configuration file comes near it (the program reads no larger ini file either): a larger one
// is refused before a byte of it is read.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
// The longest line read; a longer one ends the reading as the end of the file would.
constexpr std::size_t kMaxLineBytes = 1023;

std::string TrimSpaces(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// atoi without its undefined overflow: out-of-range numbers stop at the int limits.
int ToInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// What the reader would not give back as it was written: a "[" turns the line into a header,
// a line break splits it, "=" in the key moves the rest into the value, a key starting with a
// comment mark hides the item, and a section named "" is dropped at the end of the file.
bool Writable(const std::string& section, const std::string& key, const std::string& value) {
  if (section.empty() || HasLineBreak(section)) return false;
  // A line longer than the reader takes would end its reading there.
  if (section.size() + 2 > kMaxLineBytes || key.size() + 1 + value.size() > kMaxLineBytes) return false;
  if (key.find_first_of("[\r\n=") != std::string::npos) return false;
  if (value.find_first_of("[\r\n") != std::string::npos) return false;
  // Lines are read with their spaces trimmed at both ends of key and value.
  if (TrimSpaces(key) != key || TrimSpaces(value) != value) return false;
  std::size_t first = key.find_first_not_of(' ');
  if (first != std::string::npos && (key[first] == ';' || key[first] == '#')) return false;
  return true;
}

}  // namespace

Config::Config() = default;
Config::Config(const std::string& fileName) : fileName_(fileName) {}
Config::Config(const Config& other) : fileName_(other.fileName_), sections_(other.sections_), unread_(other.unread_) {}

Config& Config::operator=(const Config& other) {
  if (this != &other) {
    fileName_ = other.fileName_;
    sections_ = other.sections_;
    unread_ = other.unread_;
  }
  return *this;
}

Config::~Config() = default;

int Config::Init() { return LoadFile(); }

int Config::LoadFile() {
  std::string bytes;
  if (!detail::ReadWholeFile(fileName_, bytes, kMaxFileBytes)) {
    // Nothing of it was read, so nothing of it may be written over.
    if (errno == EFBIG) unread_ = EFBIG;
    return -1;
  }

  std::string name;
  bool open = false;
  Items items;
  std::size_t pos = 0;
  int unread = 0;
  while (pos < bytes.size()) {
    std::size_t stop = bytes.find('\n', pos);
    if (stop == std::string::npos) stop = bytes.size();
    std::string line = bytes.substr(pos, stop - pos);
    pos = stop + 1;

    // The carriage return of a line end counts as part of it, not of the line.
    const std::size_t length = line.size() - (!line.empty() && line.back() == '\r' && stop < bytes.size() ? 1 : 0);
    if (length > kMaxLineBytes) {
      unread = EOVERFLOW;
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    line = TrimSpaces(line);
    if (line.empty()) continue;

    std::size_t open_bracket = line.find('[');
    if (open_bracket != std::string::npos) {
      std::size_t close_bracket = line.rfind(']');
      if (close_bracket == std::string::npos) return -1;
      if (open) sections_[name] = items;
      if (close_bracket > open_bracket)
        name = line.substr(open_bracket + 1, close_bracket - open_bracket - 1);
      else
        name = line.substr(open_bracket + 1);
      open = true;
      items.clear();
      continue;
    }
    if (line[0] == ';' || line[0] == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    items[TrimSpaces(line.substr(0, equals))] = TrimSpaces(line.substr(equals + 1));
  }
  if (!name.empty()) sections_[name] = items;
  unread_ = unread;
  return 0;
}

int Config::ReadItem(const std::string& section, const std::string& key, const std::string& /*extra*/,
                     std::string& value) const {
  auto found = sections_.find(section);
  if (found == sections_.end()) return -1;
  auto item = found->second.find(key);
  if (item == found->second.end()) return -1;
  value = item->second;
  return 0;
}

int Config::ReadItem(const std::string& section, const std::string& key, const std::string& extra,
                     int& value) const {
  std::string text;
  if (ReadItem(section, key, extra, text) != 0) return -1;
  value = ToInt(text);
  return 0;
}

int Config::ReadItem(const std::string& key, const std::string& extra, std::string& value) const {
  return ReadItem(section_, key, extra, value);
}

int Config::ReadItem(const std::string& key, const std::string& extra, int& value) const {
  return ReadItem(section_, key, extra, value);
}

int Config::WriteItem(const std::string& section, const std::string& key, const std::string& value) {
  if (!Writable(section, key, value)) {
    errno = EINVAL;
    return -1;
  }
  const bool sectionHeld = sections_.count(section) != 0;
  Items& items = sections_[section];
  const auto held = items.find(key);
  const std::optional<std::string> before = held == items.end() ? std::nullopt : std::optional(held->second);
  items[key] = value;
  if (Render().size() > kMaxFileBytes) {
    // A file the reader would refuse: the change is refused with it.
    if (!sectionHeld)
      sections_.erase(section);
    else if (before)
      items[key] = *before;
    else
      items.erase(key);
    errno = EFBIG;
    return -1;
  }
  return WriteFile();
}

int Config::WriteItem(const std::string& key, const std::string& value) { return WriteItem(section_, key, value); }

int Config::getSection(const std::string& name, Items& items) const {
  auto found = sections_.find(name);
  if (found == sections_.end()) return -1;
  items = found->second;
  return 0;
}

std::string Config::getSection() const { return section_; }

int Config::getSectionList(std::vector<std::string>& names) const {
  for (const auto& [name, items] : sections_) names.push_back(name);
  return 0;
}

std::string Config::setSection(const std::string& name) {
  std::string previous = section_;
  section_ = name;
  return previous;
}

std::string Config::Render() const {
  std::string text;
  for (const auto& [name, items] : sections_) {
    text += "[" + name + "]\r\n";
    for (const auto& [key, value] : items) text += key + "=" + value + "\r\n";
  }
  return text;
}

int Config::WriteFile() const {
  // The rest of a file that was not read whole would be lost with it.
  if (unread_ != 0) {
    errno = unread_;
    return -1;
  }
  return detail::ReplaceFile(fileName_, Render()) ? 0 : -1;
}

void Config::dumpinfo() const {
  std::string text = Render();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace duvoz
