#include "shell/module_dlg_base.h"

#include "ui/enhanced_header.h"
#include "ui/enhanced_list.h"

namespace {

// A child of the view that owns the host; children go after the view's own destructor.
class FrameHostHolder final : public QObject {
 public:
  FrameHostHolder(QObject* view, std::unique_ptr<IModuleFrameHost> host) : QObject(view), host_(std::move(host)) {}

 private:
  std::unique_ptr<IModuleFrameHost> host_;
};

}  // namespace

void KeepFrameHostWithView(QWidget* view, std::unique_ptr<IModuleFrameHost> host) {
  if (view) new FrameHostHolder(view, std::move(host));
}

WindowRegistry::ViewMaker FramedViewMaker(
    std::function<QWidget*(IMainWindowPort& window, IModuleFrameHost& host, QWidget* parent)> make) {
  return [make = std::move(make)](IMainWindowPort& window, QWidget* frame) -> QWidget* {
    if (!frame) return nullptr;
    std::unique_ptr<IModuleFrameHost> host = window.MakeModuleFrameHost();
    QWidget* view = make(window, *host, frame->parentWidget());
    KeepFrameHostWithView(view, std::move(host));
    return view;
  };
}

int ClampOrWrap(int& value, int low, int high, bool wrap) {
  if (value > high) {
    value = wrap ? low : high;
  } else if (value < low) {
    value = wrap ? high : low;
  }
  return value;
}

FrameRects ComputeFrameRects(const QRect& tree, const QRect& pane) {
  // QRect's right() is inclusive; the frame counts in exclusive right edges as the window rectangles do.
  const int treeRight = tree.x() + tree.width();
  const int paneLeft = pane.x();
  FrameRects rects;
  rects.list = QRect(treeRight + 4, 42, paneLeft - treeRight - 8, 440);
  rects.next = QRect(paneLeft - 78, 486, 70, 24);
  rects.previous = QRect(paneLeft - 152, 486, 70, 24);
  rects.caption = QRect(treeRight + 4, 486, (paneLeft - 152) - (treeRight + 4), 24);
  return rects;
}

namespace module_frame {

int LayoutFrame(IModuleFrameHost& host, SkinnedDialog& view, Pieces& pieces, QWidget* tree, CEnhancedListCtrl* list,
                QWidget* pane, QWidget* previous, QWidget* next, QWidget* caption,
                const std::function<void(int)>& onCommand) {
  // 1. The caller panel, modeless, a child of the view.
  pieces.callerPanel = host.CreateCallerPanel(&view);

  // 2. The logo, and the missed-calls label inside it with the view's background behind its text.
  auto* logo = new CLabel(&view);
  SetControlId(logo, moduleid::kLogo);
  logo->setGeometry(QRect());
  pieces.logo = logo;
  auto* missed = new NotifyingLabel(logo);
  SetControlId(missed, moduleid::kMissedCalls);
  missed->setGeometry(QRect());
  missed->SetBackgroundMode(CLabel::kParentBackground);
  missed->onClick = [onCommand] { onCommand(moduleid::kMissedCalls); };
  pieces.missedCalls = missed;

  // 3. The navigation buttons of the view's template: the handler forgets them and the frame
  // skins them with its own keys.
  std::array<SkinnedButton*, 4> buttons{};
  for (size_t i = 0; i < kNavigationButtons.size(); ++i) {
    const NavigationButton& nav = kNavigationButtons[i];
    view.UnskinButton(nav.id);
    auto* button = view.findChild<SkinnedButton*>(QString::number(nav.id));
    if (!button) continue;
    button->SetSkinned(true);
    button->SetSkinKey(nav.skinKey);
    QObject::connect(button, &QAbstractButton::clicked, button, [onCommand, id = nav.id] { onCommand(id); });
    pieces.buttons[i] = button;
    buttons[i] = button;
  }

  // 4. The main window takes the pieces.
  host.RegisterModulePanels(&view, pieces.callerPanel, logo, missed, buttons, tree);

  // 5.-10.
  return PlaceList(tree, list, pane, previous, next, caption);
}

int PlaceList(QWidget* tree, CEnhancedListCtrl* list, QWidget* pane, QWidget* previous, QWidget* next,
              QWidget* caption) {
  // 5.-9. The list, the page buttons and the caption between the tree and the right pane.
  const FrameRects rects = ComputeFrameRects(tree ? tree->geometry() : QRect(), pane ? pane->geometry() : QRect());
  if (list) {
    list->GetHeaderCtrl()->SetHeight(kFrameHeaderHeight);
    list->SetRowHeight(kFrameRowHeight);
    list->setGeometry(rects.list);
  }
  if (next) next->setGeometry(rects.next);
  if (previous) previous->setGeometry(rects.previous);
  if (caption) caption->setGeometry(rects.caption);
  // 10.
  return rects.list.width();
}

bool RouteCommand(IModuleFrameHost& host, int id) {
  switch (id) {
    case moduleid::kMissedCalls:
      host.ShowMissedCalls();
      return true;
    case moduleid::kNavCards:
      host.ShowModule(1);
      return true;
    case moduleid::kNavCallHistory:
      host.ShowModule(2);
      return true;
    case moduleid::kNavRecordings:
      host.ShowModule(3);
      return true;
    case moduleid::kNavOptions:
      host.OpenSettingsDialog(0);
      return true;
    default:
      return false;
  }
}

void Destroy(Pieces& pieces) {
  for (auto& button : pieces.buttons) delete button.data();
  delete pieces.missedCalls.data();
  delete pieces.logo.data();
  delete pieces.callerPanel.data();
}

}  // namespace module_frame
