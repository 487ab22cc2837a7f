#pragma once
// The program's clipboard over the toolkit's.
#include "app/clipboard.h"

class QtClipboard : public IClipboard {
 public:
  // The owner is not used: the toolkit's clipboard belongs to the application.
  bool SetText(const std::wstring& text, PromptParent owner) override;
};

// Makes QtClipboard the program's clipboard.
void InstallQtClipboard();
