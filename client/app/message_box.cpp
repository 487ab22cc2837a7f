#include "app/message_box.h"

#include <cstdio>
#include <utility>

#include "app/text.h"

namespace {
std::shared_ptr<IMessageBoxPresenter>& Presenter() {
  static std::shared_ptr<IMessageBoxPresenter> presenter;
  return presenter;
}
}  // namespace

void SetMessageBoxPresenter(std::shared_ptr<IMessageBoxPresenter> presenter) { Presenter() = std::move(presenter); }

int ShowMessageBox(PromptParent parent, const std::wstring& text, const std::wstring& caption, uint32_t style) {
  // Keep the presenter alive for the whole modal run, even if it is replaced meanwhile.
  if (auto presenter = Presenter()) return presenter->Show(parent, text, caption, style);
  std::fprintf(stderr, "lindro: %s: %s\n", WStringToMultiByte(caption, 65001).c_str(),
               WStringToMultiByte(text, 65001).c_str());
  return (style & msgbox::kButtonMask) == msgbox::kOk ? msgbox::kIdOk : msgbox::kIdCancel;
}
