#pragma once
// The frame the module views share: a category tree on the left, a list with its page bar in the
// middle, a search or tool pane on the right, and the pieces every module view repeats: the small
// caller panel, the logo with the missed-calls text, and the four navigation buttons. The main
// window places the repeated pieces (RegisterModulePanels) and answers the navigation commands;
// the views reach it through IModuleFrameHost.
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <memory>

#include "ui/label.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"

class CEnhancedListCtrl;

// The value is clamped into [low, high], or wrapped to the other end when wrap is set; also stored
// in place. The test against high comes first.
int ClampOrWrap(int& value, int low, int high, bool wrap);

namespace moduleid {
inline constexpr int kLogo = 0xFFFF;
inline constexpr int kMissedCalls = 1346;
inline constexpr int kNavCards = 1016;
inline constexpr int kNavCallHistory = 3078;
inline constexpr int kNavRecordings = 3079;
inline constexpr int kNavOptions = 3080;
}  // namespace moduleid

// The navigation buttons in the order the main window takes them, with their skin keys.
struct NavigationButton {
  int id;
  const wchar_t* skinKey;
};
inline constexpr std::array<NavigationButton, 4> kNavigationButtons{{{moduleid::kNavCards, L"MainCards"},
                                                                     {moduleid::kNavCallHistory, L"MainPhoneRec"},
                                                                     {moduleid::kNavRecordings, L"MainVoiceRec"},
                                                                     {moduleid::kNavOptions, L"MainOptions"}}};

// Where the frame puts the list, the page buttons and the page caption, from the tree's and the
// right pane's rectangles (view client coordinates).
struct FrameRects {
  QRect list;
  QRect previous;
  QRect next;
  QRect caption;
};
FrameRects ComputeFrameRects(const QRect& tree, const QRect& pane);

inline constexpr int kFrameHeaderHeight = 20;
inline constexpr int kFrameRowHeight = 21;

// What a module view needs of the main window.
class IModuleFrameHost {
 public:
  virtual ~IModuleFrameHost() = default;
  // The caller panel of a view, created modeless as a shown child of the view; null when the program
  // has none to give.
  virtual QWidget* CreateCallerPanel(QWidget* view) = 0;
  // The main window disables and checks the button of the view's own module and places the panel,
  // the logo and the buttons; content is the view's tree.
  virtual void RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                                    const std::array<SkinnedButton*, 4>& buttons, QWidget* content) = 0;
  virtual void ShowModule(int index) = 0;
  virtual void OpenSettingsDialog(int page) = 0;
  // The call-history view on Missed, when there are unseen missed calls.
  virtual void ShowMissedCalls() = 0;
};

// Keeps a view's frame host as long as the view: it goes after everything of the view.
void KeepFrameHostWithView(QWidget* view, std::unique_ptr<IModuleFrameHost> host);

// A registry's maker of a module view that `make` builds in the frame's parent over a frame host of
// the window's, which then goes with the view.
WindowRegistry::ViewMaker FramedViewMaker(
    std::function<QWidget*(IMainWindowPort& window, IModuleFrameHost& host, QWidget* parent)> make);

// A label that reports clicks (the notify style).
class NotifyingLabel : public CLabel {
 public:
  explicit NotifyingLabel(QWidget* parent) : CLabel(parent) { SetNotify(true); }
  std::function<void()> onClick;

 protected:
  void OnLButtonDown() override {
    CLabel::OnLButtonDown();
    if (onClick) onClick();
  }
};

namespace module_frame {
// The frame's steps on the view; T-independent, so written once.
struct Pieces {
  QPointer<QWidget> callerPanel;
  QPointer<CLabel> logo;
  QPointer<NotifyingLabel> missedCalls;
  std::array<QPointer<SkinnedButton>, 4> buttons;
};
int LayoutFrame(IModuleFrameHost& host, SkinnedDialog& view, Pieces& pieces, QWidget* tree, CEnhancedListCtrl* list,
                QWidget* pane, QWidget* previous, QWidget* next, QWidget* caption,
                const std::function<void(int)>& onCommand);
// The frame's list, page buttons and caption between the tree and the right pane, without the
// side pieces: for the views that lay themselves out (they have no caller panel and no slot in
// the main window). Answers the list's width.
int PlaceList(QWidget* tree, CEnhancedListCtrl* list, QWidget* pane, QWidget* previous, QWidget* next,
              QWidget* caption);
// Routes a navigation or missed-calls command; false for any other id.
bool RouteCommand(IModuleFrameHost& host, int id);
// Buttons, missed-calls label, logo, caller panel, in that order.
void Destroy(Pieces& pieces);
}  // namespace module_frame

// T is the view itself, a SkinnedDialog. No virtual operations.
template <typename T>
class ModuleDlgBase {
 public:
  explicit ModuleDlgBase(IModuleFrameHost& host) : host_(host) {}
  ~ModuleDlgBase() { module_frame::Destroy(pieces_); }
  ModuleDlgBase(const ModuleDlgBase&) = delete;
  ModuleDlgBase& operator=(const ModuleDlgBase&) = delete;

  // Creates the repeated pieces, hands them to the main window and places the list, the page
  // buttons and the caption; answers the list's width, which the view shares among its columns.
  int LayoutFrame(QWidget* tree, CEnhancedListCtrl* list, QWidget* pane, QWidget* previous, QWidget* next,
                  QWidget* caption) {
    T& self = static_cast<T&>(*this);
    return module_frame::LayoutFrame(host_, self, pieces_, tree, list, pane, previous, next, caption,
                                     [&self](int id) { self.OnFrameCommand(id); });
  }
  // The five frame commands; false for other ids.
  bool OnFrameCommand(int id) { return module_frame::RouteCommand(host_, id); }

  QWidget* CallerPanel() const { return pieces_.callerPanel; }
  CLabel* LogoLabel() const { return pieces_.logo; }
  CLabel* MissedCallsLabel() const { return pieces_.missedCalls; }
  SkinnedButton* GetNavigationButton(int index) const { return pieces_.buttons[static_cast<size_t>(index)]; }
  IModuleFrameHost& FrameHost() const { return host_; }

 private:
  IModuleFrameHost& host_;
  module_frame::Pieces pieces_;
};
