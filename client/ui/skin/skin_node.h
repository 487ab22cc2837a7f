#pragma once
// One skin: a folder "Skins/<name>" below the program folder with up to three style files, merged
// into one key map on first use, and a parent skin it inherits from.
//
//   Skins/<name>/skin.ini                first style file (its keys win)
//   Skins/<name>/0/skin.ini              second; "0" is also the language-neutral image folder
//   Skins/<name>/<language id>/skin.ini  third; also the folder of the language's images
//
// Every skin but "default" has a parent: the skin named by its own "skin.parent", else "default".
// Skin names are compared exactly ("Default" is not the default skin). Files below a skin folder
// are found by their exact name first and then without regard to letter case, since skins made
// on Windows spell their file names in any case.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/paths.h"
#include "ui/skin/skin_style.h"

class SkinNode {
 public:
  static constexpr const wchar_t* kDefaultName = L"default";
  // Look-ups visit a skin and its parents, at most this many skins in all; values that name other
  // keys are followed at most this many times.
  static constexpr int kMaxChain = 100;

  explicit SkinNode(std::wstring name = kDefaultName);
  // A copy has the name and the key map of its source, and resolves its own parent on first need.
  SkinNode(const SkinNode& other);
  SkinNode& operator=(const SkinNode& other);
  SkinNode(SkinNode&&) noexcept;
  SkinNode& operator=(SkinNode&&) noexcept;
  ~SkinNode();

  const std::wstring& GetName() const { return name_; }

  // This skin's own value of the key (any case), without parents or references. The first call
  // reads the style files.
  std::optional<std::wstring> Lookup(const std::wstring& key) const;
  // Lookup, then, while the value found is itself a key of this skin, that key's value (at most
  // kMaxChain look-ups succeed).
  std::optional<std::wstring> Resolve(const std::wstring& key) const;
  // The parent skin; null for "default". Resolved on first call.
  const SkinNode* GetParent() const;

  // The file a skin file name stands for: a name that is a path already ("\..." or "/...", a drive
  // letter and colon, ".\..." or "./...") as it is; otherwise the "file." + name value or else the
  // name, in the language folder when it is there, else in the "0" folder (whether it is there or
  // not). Empty when the path does not fit a PathBuffer.
  PathBuffer ResolveFilePath(const std::wstring& fileName) const;
  // True when the skin's language folder or its "0" folder exists.
  bool Exists() const;

  // For menus and lists: "skin.title" or else the name, with the translated " (Default)" added
  // for the default skin.
  std::wstring GetDisplayTitle() const;

 private:
  enum class ParentState { Unresolved, None, Resolved };

  void Load() const;

  std::wstring name_;
  mutable ParentState parentState_ = ParentState::Unresolved;
  mutable std::unique_ptr<SkinNode> parent_;
  mutable std::optional<SkinKeyMap> keys_;
};

// Calls visit for the skin and then its parents, at most SkinNode::kMaxChain skins, until visit
// returns true; true when one did.
bool WalkSkinChain(const SkinNode& start, const std::function<bool(const SkinNode&)>& visit);
// The first value the chain resolves for the key.
std::optional<std::wstring> ResolveInSkinChain(const SkinNode& start, const std::wstring& key);

// Where skins are: the program folder's "Skins" folder. The language id of the language folders
// is the user-interface language's; tests and tools may set another (nullopt goes back to it).
std::filesystem::path SkinsFolder();
std::uint16_t SkinLanguageId();
void SetSkinLanguageId(std::optional<std::uint16_t> languageId);

// Style-file errors are handed to this function ("unexpected ... for file <path>"); by default
// they go to the standard error stream. Returns the previous function.
using SkinErrorHandler = std::function<void(const std::wstring& message)>;
SkinErrorHandler SetSkinErrorHandler(SkinErrorHandler handler);
bool HasCustomSkinErrorHandler();

// The path of relative below base, each part taken by its exact name when that exists, else by a
// name that differs only in letter case; parts found neither way are kept as written.
std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& base, const std::filesystem::path& relative);

// State sections of the skinned controls: a control's section with the suffix of its state,
// most specific first, ending with the section itself.
struct SkinItemState {
  bool pushed = false;  // pressed or checked
  bool disabled = false;
  bool hover = false;
  bool focused = false;
};
std::vector<std::wstring> SkinStateSections(const std::wstring& section, const SkinItemState& state);
// The state sections of the control's own section (left out when it is the generic one), then
// those of the generic section ("button", "edit", ...).
std::vector<std::wstring> SkinStateCandidates(const std::wstring& section, const std::wstring& generic,
                                              const SkinItemState& state);
