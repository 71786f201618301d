// Linux-specific types of the runtime: process arguments, native window and event handles.
#ifndef CEF_INCLUDE_INTERNAL_CEF_LINUX_H_
#define CEF_INCLUDE_INTERNAL_CEF_LINUX_H_

#include "include/internal/cef_types_wrappers.h"

typedef union _XEvent XEvent;
typedef struct _XDisplay XDisplay;

typedef unsigned long cef_window_handle_t;  // an X window id
typedef XEvent* cef_event_handle_t;
typedef cef_window_handle_t CefWindowHandle;
typedef cef_event_handle_t CefEventHandle;

// The runtime's X display connection: GDK's default display once GTK is initialised, else one the runtime
// opens on DISPLAY; null when there is none.
XDisplay* cef_get_xdisplay();

struct CefMainArgs {
  int argc = 0;
  char** argv = nullptr;
  CefMainArgs() = default;
  CefMainArgs(int argc, char** argv) : argc(argc), argv(argv) {}
};

struct CefWindowInfo {
  CefString window_name;
  unsigned int x = 0, y = 0, width = 0, height = 0;
  cef_window_handle_t parent_window = 0;
  int windowless_rendering_enabled = 0;
  int shared_texture_enabled = 0;
  int external_begin_frame_enabled = 0;
  cef_window_handle_t window = 0;  // set by the runtime once the browser exists

  // The browser's window becomes a child of `parent` at `rect`.
  void SetAsChild(CefWindowHandle parent, const CefRect& rect) {
    parent_window = parent;
    x = static_cast<unsigned int>(rect.x), y = static_cast<unsigned int>(rect.y);
    width = static_cast<unsigned int>(rect.width), height = static_cast<unsigned int>(rect.height);
  }
  void SetAsWindowless(CefWindowHandle parent) {
    windowless_rendering_enabled = 1;
    parent_window = parent;
  }
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_LINUX_H_
