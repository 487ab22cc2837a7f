#include "ui/skin/skin_node.h"

#include <iostream>
#include <mutex>
#include <system_error>

#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"
#include "ui/skin/skin_values.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::uint16_t>& LanguageOverride() {
  static std::optional<std::uint16_t> languageId;
  return languageId;
}

SkinErrorHandler& ErrorHandler() {
  static SkinErrorHandler handler;
  return handler;
}

void ReportError(const std::wstring& message) {
  SkinErrorHandler handler;
  {
    std::lock_guard lock(SettingsMutex());
    handler = ErrorHandler();
  }
  if (handler)
    handler(message);
  else
    std::cerr << cp::ToNarrow(message, cp::kUtf8) << std::endl;
}

bool IsPathAlready(const std::wstring& name) {
  if (name.empty()) return false;
  if (name[0] == L'\\' || name[0] == L'/') return true;
  if (name.size() >= 2 && name[1] == L':') return true;
  return name.size() >= 2 && name[0] == L'.' && (name[1] == L'\\' || name[1] == L'/');
}

PathBuffer ToPathBuffer(const fs::path& path) {
  PathBuffer buffer;
  buffer.AssignString(cp::WidePath(path));
  return buffer;
}

bool PathExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string ReadFile(const fs::path& path, bool& opened) {
  std::string bytes;
  opened = platform::paths::ReadRegularFile(path, SIZE_MAX, bytes);
  return bytes;
}

}  // namespace

fs::path SkinsFolder() { return platform::paths::AppDirectory() / "Skins"; }

std::uint16_t SkinLanguageId() {
  {
    std::lock_guard lock(SettingsMutex());
    if (LanguageOverride()) return *LanguageOverride();
  }
  return GetLanguageManager().LanguageId();
}

void SetSkinLanguageId(std::optional<std::uint16_t> languageId) {
  std::lock_guard lock(SettingsMutex());
  LanguageOverride() = languageId;
}

SkinErrorHandler SetSkinErrorHandler(SkinErrorHandler handler) {
  std::lock_guard lock(SettingsMutex());
  SkinErrorHandler previous = std::move(ErrorHandler());
  ErrorHandler() = std::move(handler);
  return previous;
}

bool HasCustomSkinErrorHandler() {
  std::lock_guard lock(SettingsMutex());
  return static_cast<bool>(ErrorHandler());
}

fs::path FindPathIgnoringCase(const fs::path& base, const fs::path& relative) {
  fs::path found = base;
  for (const fs::path& part : relative) {
    if (part.empty() || part == "/") continue;
    fs::path exact = found / part;
    if (PathExists(exact)) {
      found = exact;
      continue;
    }
    std::wstring wanted = cp::UpperWide(cp::WidePath(part));
    std::error_code ec;
    fs::directory_iterator it(found, ec), end;
    fs::path match;
    for (; !ec && it != end; it.increment(ec)) {
      fs::path name = it->path().filename();
      if (cp::UpperWide(cp::WidePath(name)) == wanted) {
        match = name;
        break;
      }
    }
    found /= match.empty() ? part : match;
  }
  return found;
}

SkinNode::SkinNode(std::wstring name) : name_(std::move(name)) {}

SkinNode::SkinNode(const SkinNode& other) : name_(other.name_), keys_(other.keys_) {}

SkinNode& SkinNode::operator=(const SkinNode& other) {
  if (this != &other) {
    name_ = other.name_;
    keys_ = other.keys_;
    parentState_ = ParentState::Unresolved;
    parent_.reset();
  }
  return *this;
}

SkinNode::SkinNode(SkinNode&&) noexcept = default;
SkinNode& SkinNode::operator=(SkinNode&&) noexcept = default;

SkinNode::~SkinNode() {
  // A long chain of parents is taken apart from its end, not by nested destructors.
  std::unique_ptr<SkinNode> next = std::move(parent_);
  while (next) next = std::move(next->parent_);
}

void SkinNode::Load() const {
  keys_.emplace();
  fs::path folder = SkinsFolder() / cp::NativePath(name_);
  fs::path files[] = {
      FindPathIgnoringCase(folder, "skin.ini"),
      FindPathIgnoringCase(folder, fs::path("0") / "skin.ini"),
      FindPathIgnoringCase(folder, fs::path(std::to_string(SkinLanguageId())) / "skin.ini"),
  };
  for (const fs::path& file : files) {
    bool opened = false;
    std::string bytes = ReadFile(file, opened);
    if (!opened) continue;
    if (auto error = ParseSkinStyle(bytes, *keys_)) ReportError(error->Describe() + L" for file " + cp::WidePath(file));
  }
}

std::optional<std::wstring> SkinNode::Lookup(const std::wstring& key) const {
  if (!keys_) Load();
  auto it = keys_->find(SkinLower(key));
  if (it == keys_->end()) return std::nullopt;
  return it->second;
}

std::optional<std::wstring> SkinNode::Resolve(const std::wstring& key) const {
  std::optional<std::wstring> result = Lookup(key);
  if (!result) return std::nullopt;
  for (int found = 1; found < kMaxChain; ++found) {
    std::optional<std::wstring> next = Lookup(*result);
    if (!next) break;
    result = std::move(next);
  }
  return result;
}

const SkinNode* SkinNode::GetParent() const {
  if (parentState_ == ParentState::Unresolved) {
    if (name_ == kDefaultName) {
      parentState_ = ParentState::None;
    } else {
      parent_ = std::make_unique<SkinNode>(Lookup(L"skin.parent").value_or(kDefaultName));
      parentState_ = ParentState::Resolved;
    }
  }
  return parent_.get();
}

PathBuffer SkinNode::ResolveFilePath(const std::wstring& fileName) const {
  PathBuffer result;
  if (IsPathAlready(fileName)) {
    result.AssignStoredPath(fileName);
    return result;
  }
  std::wstring name = Resolve(L"file." + fileName).value_or(fileName);
  if (IsPathAlready(name)) {
    result.AssignStoredPath(name);
    return result;
  }
  fs::path relative;
  PathBuffer stored;
  if (!name.empty()) {
    if (!stored.AssignStoredPath(name)) return result;
    relative = cp::NativePath(stored.ToWString());
  }
  fs::path folder = SkinsFolder() / cp::NativePath(name_);
  fs::path language = FindPathIgnoringCase(folder, fs::path(std::to_string(SkinLanguageId())) / relative);
  if (PathExists(language)) return ToPathBuffer(language);
  return ToPathBuffer(FindPathIgnoringCase(folder, fs::path("0") / relative));
}

bool SkinNode::Exists() const {
  PathBuffer folder = ResolveFilePath(L"");
  if (folder.IsEmpty()) return false;
  std::error_code ec;
  return fs::is_directory(fs::path(folder.Native()), ec);
}

std::wstring SkinNode::GetDisplayTitle() const {
  std::wstring title = Lookup(L"skin.title").value_or(name_);
  if (name_ == kDefaultName) title += Translate(" (Default)");
  return title;
}

bool WalkSkinChain(const SkinNode& start, const std::function<bool(const SkinNode&)>& visit) {
  const SkinNode* skin = &start;
  for (int count = 0; skin && count < SkinNode::kMaxChain; ++count) {
    if (visit(*skin)) return true;
    skin = skin->GetParent();
  }
  return false;
}

std::optional<std::wstring> ResolveInSkinChain(const SkinNode& start, const std::wstring& key) {
  std::optional<std::wstring> value;
  WalkSkinChain(start, [&](const SkinNode& skin) {
    value = skin.Resolve(key);
    return value.has_value();
  });
  return value;
}

std::vector<std::wstring> SkinStateSections(const std::wstring& section, const SkinItemState& state) {
  std::vector<std::wstring> sections;
  if (state.disabled) {
    if (state.pushed) {
      sections.push_back(section + L".Pushed.Disabled");
      sections.push_back(section + L".Pushed");
    }
    sections.push_back(section + L".Disabled");
  } else {
    if (state.pushed) {
      if (state.hover) sections.push_back(section + L".Pushed.Hover");
      sections.push_back(section + L".Pushed");
    }
    if (state.hover)
      sections.push_back(section + L".Hover");
    else if (state.focused)
      sections.push_back(section + L".Focused");
  }
  sections.push_back(section);
  return sections;
}

std::vector<std::wstring> SkinStateCandidates(const std::wstring& section, const std::wstring& generic,
                                              const SkinItemState& state) {
  std::vector<std::wstring> candidates;
  if (section != generic) candidates = SkinStateSections(section, state);
  std::vector<std::wstring> common = SkinStateSections(generic, state);
  candidates.insert(candidates.end(), common.begin(), common.end());
  return candidates;
}
