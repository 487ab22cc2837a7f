#include "platform/textcapture/x11_selection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace platform::textcapture {
namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
struct Freed {
  T* value;
  explicit Freed(T* v) : value(v) {}
  ~Freed() { std::free(value); }
  Freed(const Freed&) = delete;
  Freed& operator=(const Freed&) = delete;
  T* operator->() const { return value; }
  explicit operator bool() const { return value != nullptr; }
};

}  // namespace

struct X11SelectionReader::State {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = XCB_NONE;
  xcb_atom_t clipboard = XCB_NONE;
  xcb_atom_t utf8String = XCB_NONE;
  xcb_atom_t incr = XCB_NONE;
  xcb_atom_t property = XCB_NONE;
  // The windows of transfers a read left, with when their owner last sent a part.
  std::map<xcb_window_t, Clock::time_point> finishing;

  ~State() {
    if (connection) xcb_disconnect(connection);
  }

  xcb_atom_t Intern(const char* name) {
    Freed<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
  }

  xcb_atom_t AtomOf(Selection which) const {
    return which == Selection::kPrimary ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard;
  }

  static const xcb_property_notify_event_t* NewValue(const xcb_generic_event_t* event, xcb_atom_t atom) {
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return nullptr;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    return notify->atom == atom && notify->state == XCB_PROPERTY_NEW_VALUE ? notify : nullptr;
  }

  // A part of a transfer left to finish: taken unread, and the window gone after the empty last one.
  void TakeLeftPart(const xcb_generic_event_t* event) {
    const xcb_property_notify_event_t* notify = NewValue(event, property);
    if (!notify) return;
    const auto it = finishing.find(notify->window);
    if (it == finishing.end()) return;
    Freed<xcb_get_property_reply_t> part(ReadProperty(notify->window, 0));
    xcb_delete_property(connection, notify->window, property);
    if (!part || (part->bytes_after == 0 && xcb_get_property_value_length(part.value) == 0)) {
      xcb_destroy_window(connection, notify->window);
      finishing.erase(it);
    } else {
      it->second = Clock::now();
    }
    xcb_flush(connection);
  }

  // The next event that `wanted` takes, or null at the deadline, when the connection broke or
  // once `enough` holds; the parts of transfers left to finish are taken meanwhile, other events
  // dropped.
  xcb_generic_event_t* WaitFor(const std::function<bool(const xcb_generic_event_t*)>& wanted,
                               Clock::time_point deadline, const std::function<bool()>& enough = {}) {
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if (wanted(event)) return event;
        TakeLeftPart(event);
        std::free(event);
      }
      if (enough && enough()) return nullptr;
      if (xcb_connection_has_error(connection)) return nullptr;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd in{xcb_get_file_descriptor(connection), POLLIN, 0};
      ::poll(&in, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
  }

  // Asks the owner for the selection as `target` into our property. True when it put it there.
  bool Convert(xcb_window_t window, xcb_atom_t selection, xcb_atom_t target, Clock::time_point deadline) {
    xcb_convert_selection(connection, window, selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    xcb_generic_event_t* event = WaitFor(
        [window](const xcb_generic_event_t* e) {
          return (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                 reinterpret_cast<const xcb_selection_notify_event_t*>(e)->requestor == window;
        },
        deadline);
    if (!event) return false;
    const bool given = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != XCB_NONE;
    std::free(event);
    return given;
  }

  // Our property's first `bytes` (rounded up to whole 32-bit units, as the protocol counts).
  xcb_get_property_reply_t* ReadProperty(xcb_window_t window, std::size_t bytes) {
    const auto units = static_cast<uint32_t>(std::min<std::size_t>((bytes + 3) / 4, UINT32_MAX));
    return xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr);
  }

  void Append(std::string& out, xcb_get_property_reply_t* reply, std::size_t maxBytes) {
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply));
    out.append(value, std::min(length, maxBytes - std::min(out.size(), maxBytes)));
  }

  // An incremental transfer: each part is put into our property and taken by deleting it. True
  // when the transfer ended; false when it was left once enough had come (or at the deadline).
  bool ReadIncrementally(xcb_window_t window, std::string& out, std::size_t maxBytes, Clock::time_point deadline) {
    // Deleting the announcement starts the transfer.
    xcb_delete_property(connection, window, property);
    xcb_flush(connection);
    const xcb_atom_t atom = property;
    while (out.size() < maxBytes) {
      xcb_generic_event_t* event = WaitFor(
          [window, atom](const xcb_generic_event_t* e) {
            const xcb_property_notify_event_t* notify = NewValue(e, atom);
            return notify && notify->window == window;
          },
          deadline);
      if (!event) return false;
      std::free(event);
      Freed<xcb_get_property_reply_t> part(ReadProperty(window, maxBytes - out.size()));
      if (!part) return false;
      const bool last = xcb_get_property_value_length(part.value) == 0;
      Append(out, part.value, maxBytes);
      // Taken: the owner puts the next part (after the empty last one, nothing).
      xcb_delete_property(connection, window, property);
      xcb_flush(connection);
      if (last) return true;
    }
    return false;
  }

  // Takes the parts of the transfers left until they have ended; false at the deadline.
  bool FinishLeftTransfers(Clock::time_point deadline) {
    WaitFor([](const xcb_generic_event_t*) { return false; }, deadline, [this] { return finishing.empty(); });
    return finishing.empty();
  }

  void GiveUpStaleTransfers() {
    const auto now = Clock::now();
    for (auto it = finishing.begin(); it != finishing.end();) {
      if (now - it->second < kLeftTransferTimeout) {
        ++it;
        continue;
      }
      xcb_destroy_window(connection, it->first);
      it = finishing.erase(it);
    }
  }
};

X11SelectionReader::X11SelectionReader(const std::string& display) : state_(std::make_unique<State>()) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
  if (!connection || xcb_connection_has_error(connection)) {
    if (connection) xcb_disconnect(connection);
    return;
  }
  state_->connection = connection;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  state_->root = screens.rem ? screens.data->root : XCB_NONE;
  state_->clipboard = state_->Intern("CLIPBOARD");
  state_->utf8String = state_->Intern("UTF8_STRING");
  state_->incr = state_->Intern("INCR");
  state_->property = state_->Intern("LINDRO_SELECTION");
}

X11SelectionReader::~X11SelectionReader() = default;

bool X11SelectionReader::connected() const {
  return state_->connection && !xcb_connection_has_error(state_->connection) && state_->root != XCB_NONE &&
         state_->property != XCB_NONE;
}

bool X11SelectionReader::HasOwner(Selection which) {
  if (!connected()) return false;
  Freed<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
      state_->connection, xcb_get_selection_owner(state_->connection, state_->AtomOf(which)), nullptr));
  return reply && reply->owner != XCB_NONE;
}

std::optional<SelectionText> X11SelectionReader::ReadText(Selection which, std::size_t maxBytes,
                                                          std::chrono::milliseconds timeout) {
  if (!connected() || maxBytes == 0) return std::nullopt;
  State& s = *state_;
  const auto deadline = Clock::now() + timeout;
  s.GiveUpStaleTransfers();
  // Some owners take no request while they are in a transfer.
  if (!s.FinishLeftTransfers(deadline)) return std::nullopt;
  // A window of its own for each read: what an earlier read left behind never meets this one.
  const xcb_window_t window = xcb_generate_id(s.connection);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(s.connection, XCB_COPY_FROM_PARENT, window, s.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  std::optional<SelectionText> text;
  bool left = false;
  for (const xcb_atom_t target : {s.utf8String, xcb_atom_t{XCB_ATOM_STRING}}) {
    if (target == XCB_NONE || !s.Convert(window, s.AtomOf(which), target, deadline)) {
      if (Clock::now() >= deadline) break;
      continue;  // not this kind of text
    }
    Freed<xcb_get_property_reply_t> first(s.ReadProperty(window, maxBytes));
    if (!first) break;
    SelectionText read;
    read.utf8 = target != XCB_ATOM_STRING;
    if (first->type == s.incr) {
      left = !s.ReadIncrementally(window, read.bytes, maxBytes, deadline);
    } else {
      s.Append(read.bytes, first.value, maxBytes);
      xcb_delete_property(s.connection, window, s.property);
    }
    text = std::move(read);
    break;
  }
  if (left) {
    // The owner finishes its transfer as the rest is taken unread, from the caller's loop.
    s.finishing[window] = Clock::now();
  } else {
    xcb_destroy_window(s.connection, window);
  }
  xcb_flush(s.connection);
  return text;
}

int X11SelectionReader::fd() const { return connected() ? xcb_get_file_descriptor(state_->connection) : -1; }

void X11SelectionReader::Dispatch() {
  if (!connected()) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(state_->connection)) {
    state_->TakeLeftPart(event);
    std::free(event);
  }
  state_->GiveUpStaleTransfers();
  xcb_flush(state_->connection);
}

std::size_t X11SelectionReader::finishing() const { return state_->finishing.size(); }

}  // namespace platform::textcapture
