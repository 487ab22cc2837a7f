// The capture over Qt: on X the selection (or the clipboard) is read from its owner with bounded
// reads over a connection of the capture's own, elsewhere through QClipboard; the hot key is a
// passive grab on the root window of the X server Qt talks to, seen through a native event filter.
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/textcapture/text_capture.h"
#include "platform/textcapture/x11_selection.h"

namespace platform::textcapture {
namespace {

// The hot key's character code (as the settings keep it) as an X key symbol; 0 for none.
KeySym KeySymFor(uint32_t key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  return 0;
}

uint16_t X11Modifiers(uint32_t modifiers) {
  uint16_t mask = 0;
  if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModAlt) mask |= XCB_MOD_MASK_1;
  if (modifiers & kModSuper) mask |= XCB_MOD_MASK_4;
  return mask;
}

// The longest wait for a selection's owner: the window does not answer meanwhile.
constexpr std::chrono::seconds kSelectionTimeout{2};
// What is read of a selection: enough bytes of UTF-8 for the longest text a capture takes.
constexpr size_t kMaxSelectionBytes = kMaxCapturedText * 4;

// The grab holds with NumLock (Mod2) and CapsLock on as well.
constexpr std::array<uint16_t, 4> kLockVariants = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kRelevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

class QtTextCapture final : public QObject, public QAbstractNativeEventFilter, public ITextCapture {
 public:
  ~QtTextCapture() override {
    UngrabHotKey();
    if (filterInstalled_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  bool Create() override {
    if (created_) return true;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QClipboard* clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) return false;
    clipboard_ = clipboard;
    const QClipboard::Mode mode = clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
    connect(clipboard, &QClipboard::changed, this, [this, mode](QClipboard::Mode changed) {
      if (changed == mode) OnSelectionChanged();
    });
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->display()) {
      reader_ = std::make_unique<X11SelectionReader>(XDisplayString(x11->display()));
      if (reader_->connected()) {
        readerNotifier_ = std::make_unique<QSocketNotifier>(reader_->fd(), QSocketNotifier::Read);
        connect(readerNotifier_.get(), &QSocketNotifier::activated, this, [this] { reader_->Dispatch(); });
      } else {
        reader_.reset();
      }
    }
    created_ = true;
    return true;
  }
  bool Created() const override { return created_; }
  void StartCapture() override { reporting_ = true; }
  void StopCapture() override { reporting_ = false; }
  bool EnableMouseCapture(bool on) override {
    mouse_ = on;
    return true;
  }

  bool EnableHotKey(bool on, uint32_t modifiers, uint32_t key) override {
    UngrabHotKey();
    if (!on) return true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display()) return false;
    const KeySym symbol = KeySymFor(key);
    if (symbol == 0) return false;
    const KeyCode code = XKeysymToKeycode(x11->display(), symbol);
    if (code == 0) return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return false;
    const uint16_t mask = X11Modifiers(modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (const uint16_t locks : kLockVariants)
      cookies.push_back(xcb_grab_key_checked(connection, 1, screen->root, mask | locks, code, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
    // Each grab is asked for; any refusal (the key is another program's) gives the whole key up.
    connection_ = connection;
    root_ = screen->root;
    keyCode_ = code;
    modifiers_ = mask;
    bool taken = true;
    for (const xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        taken = false;
        free(error);
      }
    }
    if (!taken) {
      UngrabHotKey();
      return false;
    }
    if (!filterInstalled_) {
      QCoreApplication::instance()->installNativeEventFilter(this);
      filterInstalled_ = true;
    }
    return true;
  }

  bool GetWordAtPoint(int, int, std::wstring& text, int32_t& position, bool& cut) override {
    text.clear();
    position = -1;
    cut = false;
    if (!clipboard_) return false;
    QString captured;
    for (const QClipboard::Mode mode : {QClipboard::Selection, QClipboard::Clipboard}) {
      if (mode == QClipboard::Selection && !clipboard_->supportsSelection()) continue;
      captured = reader_ ? ReadOverX(mode) : clipboard_->text(mode);
      if (!captured.isEmpty()) break;
    }
    if (captured.isEmpty()) return false;
    // What was read holds more characters than are kept whenever the owner had more: a read of
    // kMaxSelectionBytes bytes decodes to at least kMaxCapturedText characters.
    cut = captured.size() > static_cast<qsizetype>(kMaxCapturedText);
    text = captured.left(static_cast<qsizetype>(kMaxCapturedText)).toStdWString();
    position = FirstNumberPosition(text);
    return true;
  }

  bool FreeText(std::wstring& text) override {
    text.clear();
    text.shrink_to_fit();
    return true;
  }
  bool ResetOption(bool) override { return true; }

  bool OverOwnWindows() override {
    if (QGuiApplication::focusWindow()) return true;
    if (!clipboard_) return false;
    // The text read is the selection where there is one, else the clipboard: whose it is counts.
    const bool selection =
        clipboard_->supportsSelection() &&
        (reader_ ? reader_->HasOwner(Selection::kPrimary) : !clipboard_->text(QClipboard::Selection).isEmpty());
    return selection ? clipboard_->ownsSelection() : clipboard_->ownsClipboard();
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (keyCode_ == 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (key->detail != keyCode_ || (key->state & kRelevantModifiers) != modifiers_) return false;
    // The capture runs after the event is handled, never inside the event dispatch.
    if (type == XCB_KEY_PRESS && reporting_)
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (hotKey) hotKey(kHotKeyId);
          },
          Qt::QueuedConnection);
    return true;
  }

 private:
  void OnSelectionChanged() {
    if (reporting_ && mouse_ && captured) captured();
  }

  // The start of a selection or the clipboard, read from its owner; our own is handed over within
  // the program.
  QString ReadOverX(QClipboard::Mode mode) {
    const Selection which = mode == QClipboard::Selection ? Selection::kPrimary : Selection::kClipboard;
    if (!reader_->HasOwner(which)) return {};
    if (mode == QClipboard::Selection ? clipboard_->ownsSelection() : clipboard_->ownsClipboard())
      return clipboard_->text(mode);
    const std::optional<SelectionText> read = reader_->ReadText(which, kMaxSelectionBytes, kSelectionTimeout);
    // What came meanwhile waits in the connection, where the notifier does not see it.
    reader_->Dispatch();
    if (!read) return {};
    const auto size = static_cast<qsizetype>(read->bytes.size());
    return read->utf8 ? QString::fromUtf8(read->bytes.data(), size) : QString::fromLatin1(read->bytes.data(), size);
  }

  void UngrabHotKey() {
    if (keyCode_ == 0 || !connection_) return;
    for (const uint16_t locks : kLockVariants) xcb_ungrab_key(connection_, keyCode_, root_, modifiers_ | locks);
    xcb_flush(connection_);
    keyCode_ = 0;
  }

  QPointer<QClipboard> clipboard_;
  std::unique_ptr<X11SelectionReader> reader_;
  std::unique_ptr<QSocketNotifier> readerNotifier_;
  bool created_ = false;
  bool reporting_ = false;
  bool mouse_ = false;
  bool filterInstalled_ = false;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_keycode_t keyCode_ = 0;
  uint16_t modifiers_ = 0;
};

}  // namespace

std::unique_ptr<ITextCapture> MakeQtTextCapture() { return std::make_unique<QtTextCapture>(); }

}  // namespace platform::textcapture
