#pragma once
// The internal dial list (template 321): the cards with an extension, narrowed by a search text;
// OK or a double click dials the chosen card's extension, or the typed text without a choice.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contacts/internal_dial_list.h"
#include "ui/skinned_dialog.h"

class CardClassManager;
class CardManager;
class CEnhancedListCtrl;
class SkinnedEdit;
namespace platform::msgwin {
class MessageWindow;
}

class CInternalDial : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 321;
  enum ControlId { kSearch = 1253, kList = 1424 };
  // The list is refreshed this long after the start and after the last change of the search text.
  static constexpr unsigned kRefreshDelayMs = 10;

  // Dials an extension; the program's is DialExtensionNumber.
  using Dialer = std::function<bool(const std::string& number)>;

  // The stores (null: the program's). The refresh timer runs on the calling thread's message loop.
  explicit CInternalDial(QWidget* parent = nullptr, CardManager* cards = nullptr, CardClassManager* classes = nullptr);
  ~CInternalDial() override;

  CEnhancedListCtrl* List() const { return list_; }
  SkinnedEdit* SearchEdit() const { return search_; }
  const std::wstring& SearchText() const { return searchText_; }
  int Refreshes() const { return refreshes_; }
  // {} gives back the program's (tests share one process).
  static void SetDialer(Dialer dialer);

 protected:
  void OnInitDialog() override;

 private:
  void OnSearchChange();
  void Refresh();
  void OnOK();

  CardManager* cards_;
  CardClassManager* classes_;
  std::vector<InternalDialRow> rows_;
  std::wstring searchText_;
  int refreshes_ = 0;
  SkinnedEdit* search_;
  CEnhancedListCtrl* list_;
  std::unique_ptr<platform::msgwin::MessageWindow> timer_;
};

// Puts the list in the window registry for the internal-dial command; it runs modally over the
// main window. The stores: null for the program's.
struct WindowRegistry;
void InstallInternalDial(WindowRegistry& windows, CardManager* cards = nullptr, CardClassManager* classes = nullptr);
