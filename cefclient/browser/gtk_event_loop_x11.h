// The process-wide GDK event hook: key events that come through GDK's own queue (an input method may put a
// copy of a key back into it) are handed to the runtime again as X key events; every event then takes GTK's
// usual road. Installed by the first client handler, on the UI thread, and never removed.
#ifndef CEFCLIENT_BROWSER_GTK_EVENT_LOOP_X11_H_
#define CEFCLIENT_BROWSER_GTK_EVENT_LOOP_X11_H_

typedef union _GdkEvent GdkEvent;
typedef struct _GdkEventKey GdkEventKey;
typedef void* gpointer;

namespace client {
namespace browser {

class GtkEventLoopX11 {
 public:
  // The one instance, made (and the hook installed) on the first call.
  static GtkEventLoopX11* EnsureInstance();

  static void ProcessGdkEventKey(const GdkEventKey& gdk_event_key);
  // GDK's event handler.
  static void DispatchGdkEvent(GdkEvent* event, gpointer data);

  GtkEventLoopX11(const GtkEventLoopX11&) = delete;
  GtkEventLoopX11& operator=(const GtkEventLoopX11&) = delete;

 private:
  GtkEventLoopX11();
  ~GtkEventLoopX11();
};

}  // namespace browser
}  // namespace client

#endif  // CEFCLIENT_BROWSER_GTK_EVENT_LOOP_X11_H_
