// The X key-event record of this runtime build (not in the stock runtime): a key event of the X protocol that
// the client hands to the runtime, for keys an input method put back into GDK's queue.
#ifndef CEF_INCLUDE_CEF_XKEY_EVENT_H_
#define CEF_INCLUDE_CEF_XKEY_EVENT_H_

#include "include/cef_base.h"
#include "include/internal/cef_linux.h"

class CefXKeyEvent : public virtual CefBaseRefCounted {
 public:
  virtual int GetType() = 0;
  virtual void SetType(int type) = 0;
  virtual unsigned long GetSerial() = 0;
  virtual void SetSerial(unsigned long serial) = 0;
  virtual bool GetSendEvent() = 0;
  virtual void SetSendEvent(bool send_event) = 0;
  virtual XDisplay* GetDisplay() = 0;
  virtual void SetDisplay(XDisplay* display) = 0;
  virtual unsigned long GetWindow() = 0;
  virtual void SetWindow(unsigned long window) = 0;
  virtual unsigned long GetRoot() = 0;
  virtual void SetRoot(unsigned long root) = 0;
  virtual unsigned long GetSubwindow() = 0;
  virtual void SetSubwindow(unsigned long subwindow) = 0;
  virtual unsigned long GetTime() = 0;
  virtual void SetTime(unsigned long time) = 0;
  virtual int GetX() = 0;
  virtual void SetX(int x) = 0;
  virtual int GetY() = 0;
  virtual void SetY(int y) = 0;
  virtual int GetXRoot() = 0;
  virtual void SetXRoot(int x_root) = 0;
  virtual int GetYRoot() = 0;
  virtual void SetYRoot(int y_root) = 0;
  virtual unsigned int GetState() = 0;
  virtual void SetState(unsigned int state) = 0;
  virtual unsigned int GetKeycode() = 0;
  virtual void SetKeycode(unsigned int keycode) = 0;
  virtual bool GetSameScreen() = 0;
  virtual void SetSameScreen(bool same_screen) = 0;

  // A writable copy.
  virtual CefRefPtr<CefXKeyEvent> Clone() = 0;
  // A read-only record ignores its setters.
  virtual bool IsReadOnly() = 0;
};

// A new writable record, every field 0 (cef_xkey_event_create).
CefRefPtr<CefXKeyEvent> CefXKeyEventCreate();

// Hands a key event to the runtime (cef_dispatch_xkey_event); any thread.
void CefDispatchXKeyEvent(CefRefPtr<CefXKeyEvent> event);

#endif  // CEF_INCLUDE_CEF_XKEY_EVENT_H_
