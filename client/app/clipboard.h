#pragma once
// The program's clipboard as the code outside the user interface sees it. The toolkit's
// clipboard plugs itself in at start-up; tests plug in a fake. Without one nothing can be copied.
#include <memory>
#include <string>

using PromptParent = void*;

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Puts the text on the clipboard as Unicode text, owned by the window (null: the program);
  // false when the clipboard did not take it.
  virtual bool SetText(const std::wstring& text, PromptParent owner) = 0;
};

// The clipboard of the process; nullptr removes it. Set on the GUI thread at start-up.
void SetClipboard(std::shared_ptr<IClipboard> clipboard);
std::shared_ptr<IClipboard> GetClipboard();

// False for no text, without a clipboard, or when the clipboard did not take the text.
bool CopyTextToClipboard(const std::wstring* text, PromptParent owner);
bool CopyTextToClipboard(const std::wstring& text, PromptParent owner);
