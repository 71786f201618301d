// The X key-event record and its dispatch. The runtime renders no page, so a dispatched key is only recorded
// for tests (testing/cef_x11_testing.h).
#include <X11/Xlib.h>

#include <mutex>
#include <vector>

#include "include/cef_xkey_event.h"
#include "platform/cef/testing/cef_x11_testing.h"

namespace {

// Wraps an XKeyEvent held by value, so later changes to the source event do not show here; the
// display is a bare pointer that is neither opened nor closed by the record. Setters go through
// Set, which makes read_only_ the one switch for the whole object.
class XKeyEventImpl : public CefXKeyEvent {
 public:
  XKeyEventImpl(const XKeyEvent& event, bool read_only) : event_(event), read_only_(read_only) {}

  int GetType() override { return event_.type; }
  void SetType(int type) override { Set(event_.type, type); }
  unsigned long GetSerial() override { return event_.serial; }
  void SetSerial(unsigned long serial) override { Set(event_.serial, serial); }
  bool GetSendEvent() override { return event_.send_event != 0; }
  // Xlib keeps its booleans as int; the setter stores True or False, and the getter takes any
  // nonzero value as true.
  void SetSendEvent(bool send_event) override { Set(event_.send_event, send_event ? True : False); }
  XDisplay* GetDisplay() override { return event_.display; }
  void SetDisplay(XDisplay* display) override { Set(event_.display, display); }
  unsigned long GetWindow() override { return event_.window; }
  void SetWindow(unsigned long window) override { Set(event_.window, window); }
  unsigned long GetRoot() override { return event_.root; }
  void SetRoot(unsigned long root) override { Set(event_.root, root); }
  unsigned long GetSubwindow() override { return event_.subwindow; }
  void SetSubwindow(unsigned long subwindow) override { Set(event_.subwindow, subwindow); }
  unsigned long GetTime() override { return event_.time; }
  void SetTime(unsigned long time) override { Set(event_.time, time); }
  int GetX() override { return event_.x; }
  void SetX(int x) override { Set(event_.x, x); }
  int GetY() override { return event_.y; }
  void SetY(int y) override { Set(event_.y, y); }
  int GetXRoot() override { return event_.x_root; }
  void SetXRoot(int x_root) override { Set(event_.x_root, x_root); }
  int GetYRoot() override { return event_.y_root; }
  void SetYRoot(int y_root) override { Set(event_.y_root, y_root); }
  unsigned int GetState() override { return event_.state; }
  void SetState(unsigned int state) override { Set(event_.state, state); }
  unsigned int GetKeycode() override { return event_.keycode; }
  void SetKeycode(unsigned int keycode) override { Set(event_.keycode, keycode); }
  bool GetSameScreen() override { return event_.same_screen != 0; }
  void SetSameScreen(bool same_screen) override { Set(event_.same_screen, same_screen ? True : False); }

  // The clone is writable even when this record is read-only, which is how a caller gets an
  // editable version of a dispatched record.
  CefRefPtr<CefXKeyEvent> Clone() override { return new XKeyEventImpl(event_, false); }
  bool IsReadOnly() override { return read_only_; }

 private:
  // A template because the fields differ in type; the value is cast to the field's own. On a
  // read-only record the call is silently ignored, so a caller that needs to know asks IsReadOnly
  // first.
  template <typename Field, typename Value>
  void Set(Field& field, Value value) {
    if (!read_only_)
      field = static_cast<Field>(value);
  }

  XKeyEvent event_;
  const bool read_only_;

  IMPLEMENT_REFCOUNTING(XKeyEventImpl);
};

// Guards g_dispatched, which may be filled and emptied on different threads.
std::mutex g_dispatched_mutex;
std::vector<CefRefPtr<CefXKeyEvent>>* g_dispatched = new std::vector<CefRefPtr<CefXKeyEvent>>;

// Reads through the public interface only, so it works for any implementation. `event` must not be
// null; CefDispatchXKeyEvent checks that beforehand.
XKeyEvent FieldsOf(CefRefPtr<CefXKeyEvent> event) {
  XKeyEvent fields{};
  fields.type = event->GetType();
  fields.serial = event->GetSerial();
  fields.send_event = event->GetSendEvent() ? True : False;
  fields.display = event->GetDisplay();
  fields.window = event->GetWindow();
  fields.root = event->GetRoot();
  fields.subwindow = event->GetSubwindow();
  fields.time = event->GetTime();
  fields.x = event->GetX();
  fields.y = event->GetY();
  fields.x_root = event->GetXRoot();
  fields.y_root = event->GetYRoot();
  fields.state = event->GetState();
  fields.keycode = event->GetKeycode();
  fields.same_screen = event->GetSameScreen() ? True : False;
  return fields;
}

}  // namespace

// The new record is writable and all zero. Type 0 is no X event type, so the caller has to set at
// least the type before the record describes a key.
CefRefPtr<CefXKeyEvent> CefXKeyEventCreate() {
  return new XKeyEventImpl(XKeyEvent{}, false);
}

void CefDispatchXKeyEvent(CefRefPtr<CefXKeyEvent> event) {
  // A null record is ignored and leaves no trace in the list.
  if (!event)
    return;
  // A copy through the getters, so that a record of another implementation is taken as well.
  CefRefPtr<CefXKeyEvent> copy = new XKeyEventImpl(FieldsOf(event), true);
  // Taken after the copy is made, so the getters of a foreign implementation do not run under the
  // lock. The copy is read-only, and changes the caller makes to its record afterwards do not
  // reach it.
  std::lock_guard<std::mutex> lock(g_dispatched_mutex);
  g_dispatched->push_back(copy);
}

namespace cef_testing {

std::vector<CefRefPtr<CefXKeyEvent>> TakeDispatchedXKeyEvents() {
  std::lock_guard<std::mutex> lock(g_dispatched_mutex);
  std::vector<CefRefPtr<CefXKeyEvent>> taken;
  // Leaves the shared list empty, so the next call returns only records dispatched after this one.
  taken.swap(*g_dispatched);
  return taken;
}

}  // namespace cef_testing
