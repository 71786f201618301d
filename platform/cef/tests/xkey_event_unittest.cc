// The X key-event record: every field's getter and setter, copies, and what CefDispatchXKeyEvent records.
// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "include/cef_xkey_event.h"
#include "platform/cef/testing/cef_x11_testing.h"

namespace {

// One row per field, pairing a write with a check for exactly that value, so the tests can loop
// over fields without knowing their types.
struct Field {
  std::string name;
  std::function<void(CefRefPtr<CefXKeyEvent>)> set;  // to a value no other field gets
  std::function<bool(CefRefPtr<CefXKeyEvent>)> holds;
};

// Each value must also differ from what a new event holds, or its check would pass without the
// setter; that is why the booleans are set to true. The negative x shows that the sign survives.
std::vector<Field> Fields() {
  // Not a real display: the pointer is only stored and compared here.
  XDisplay* display = reinterpret_cast<XDisplay*>(0x1234);
  return {
      {"type", [](auto e) { e->SetType(KeyRelease); }, [](auto e) { return e->GetType() == KeyRelease; }},
      {"serial", [](auto e) { e->SetSerial(11); }, [](auto e) { return e->GetSerial() == 11; }},
      {"send_event", [](auto e) { e->SetSendEvent(true); }, [](auto e) { return e->GetSendEvent(); }},
      {"display", [display](auto e) { e->SetDisplay(display); },
       [display](auto e) { return e->GetDisplay() == display; }},
      {"window", [](auto e) { e->SetWindow(0x400001); }, [](auto e) { return e->GetWindow() == 0x400001; }},
      {"root", [](auto e) { e->SetRoot(0x2a0); }, [](auto e) { return e->GetRoot() == 0x2a0; }},
      {"subwindow", [](auto e) { e->SetSubwindow(0x400002); }, [](auto e) { return e->GetSubwindow() == 0x400002; }},
      {"time", [](auto e) { e->SetTime(987654); }, [](auto e) { return e->GetTime() == 987654; }},
      {"x", [](auto e) { e->SetX(-5); }, [](auto e) { return e->GetX() == -5; }},
      {"y", [](auto e) { e->SetY(17); }, [](auto e) { return e->GetY() == 17; }},
      {"x_root", [](auto e) { e->SetXRoot(1025); }, [](auto e) { return e->GetXRoot() == 1025; }},
      {"y_root", [](auto e) { e->SetYRoot(799); }, [](auto e) { return e->GetYRoot() == 799; }},
      {"state", [](auto e) { e->SetState(0x2005); }, [](auto e) { return e->GetState() == 0x2005; }},
      {"keycode", [](auto e) { e->SetKeycode(38); }, [](auto e) { return e->GetKeycode() == 38; }},
      {"same_screen", [](auto e) { e->SetSameScreen(true); }, [](auto e) { return e->GetSameScreen(); }},
  };
}

// With 15 fields this makes 225 checks. Every field starts from a new event, so a setter that
// wrote into a neighbour would show up under both names.
TEST(XKeyEventTest, EachSetterChangesOnlyItsField) {
  const std::vector<Field> fields = Fields();
  for (const Field& field : fields) {
    CefRefPtr<CefXKeyEvent> event = CefXKeyEventCreate();
    EXPECT_FALSE(event->IsReadOnly());
    field.set(event);
    // Addresses tell whether it is the same row, which works only because both loops take
    // references into the one vector.
    for (const Field& other : fields)
      EXPECT_EQ(&other == &field, other.holds(event)) << "set " << field.name << ", read " << other.name;
  }
}

TEST(XKeyEventTest, CloneIsAWritableCopyOfItsOwn) {
  CefRefPtr<CefXKeyEvent> event = CefXKeyEventCreate();
  for (const Field& field : Fields())
    field.set(event);
  CefRefPtr<CefXKeyEvent> clone = event->Clone();
  // A second call to Fields gives equal values, so its checks fit what the first call set.
  for (const Field& field : Fields())
    EXPECT_TRUE(field.holds(clone)) << field.name;
  // The original must keep the 38 from its row, which shows the two share no storage.
  clone->SetKeycode(99);
  EXPECT_EQ(38u, event->GetKeycode());
  EXPECT_FALSE(clone->IsReadOnly());
}

TEST(XKeyEventTest, DispatchedEventsAreRecordedInOrderAsReadOnlyCopies) {
  // Empties the record, so events dispatched earlier in the process do not count.
  cef_testing::TakeDispatchedXKeyEvents();
  CefRefPtr<CefXKeyEvent> press = CefXKeyEventCreate();
  press->SetType(KeyPress);
  press->SetKeycode(38);
  // Cloned before any dispatch, so both events carry key code 38 and differ only in type.
  CefRefPtr<CefXKeyEvent> release = press->Clone();
  release->SetType(KeyRelease);
  CefDispatchXKeyEvent(press);
  CefDispatchXKeyEvent(release);
  press->SetKeycode(40);  // after the dispatch: not what was dispatched

  std::vector<CefRefPtr<CefXKeyEvent>> dispatched = cef_testing::TakeDispatchedXKeyEvents();
  ASSERT_EQ(2u, dispatched.size());
  EXPECT_EQ(KeyPress, dispatched[0]->GetType());
  EXPECT_EQ(KeyRelease, dispatched[1]->GetType());
  EXPECT_EQ(38u, dispatched[0]->GetKeycode());
  EXPECT_TRUE(dispatched[0]->IsReadOnly());
  // A setter on a read-only event has no effect: the 50 is dropped and 38 stays.
  dispatched[0]->SetKeycode(50);
  EXPECT_EQ(38u, dispatched[0]->GetKeycode());
  // Taking the events also clears the record.
  EXPECT_TRUE(cef_testing::TakeDispatchedXKeyEvents().empty());
}

}  // namespace
