/*
 * Gives browsers X child windows and carries the keys pressed in them to the client.
 * CreateBrowserWindow and DestroyBrowserWindow add and remove entries of g_windows, which ties a
 * browser's id to its X window, its input-method handler and the events that handler reported. A
 * GDK event filter finds the browser by the event's window and hands the key to RunKeyRoad, which
 * offers it to the input method and then, through ClientKeyRoad, to the client. g_windows_mutex is
 * released before handlers are called, since they may come back through RuntimeImeCallback and
 * take it again.
 */
#include "x11_browser_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/cef/testing/cef_x11_testing.h"
#include "runtime_state.h"

namespace cef_internal {

namespace {

// X ids never use their top three bits, so a made-up id cannot name a real window.
constexpr CefWindowHandle kMadeUpWindowBase = 0xE0000000UL;

struct BrowserWindow {
  CefRefPtr<CefBrowser> browser;
  ::Window window = 0;  // 0 when the id is made up
  // Null unless the window is real, GDK runs its connection and the application supplied a
  // handler.
  CefRefPtr<CefImeHandler> ime;
  std::vector<std::string> ime_events;
};

// Not recursive: calling an input-method handler while holding it would deadlock as soon as the
// handler reported an event, because RuntimeImeCallback::Record locks it too.
std::mutex g_windows_mutex;
// By browser id; touched under g_windows_mutex, the client called outside it.
std::map<int, BrowserWindow>* g_windows = new std::map<int, BrowserWindow>;

std::mutex g_display_mutex;
Display* g_own_display = nullptr;  // opened on DISPLAY while GTK is not initialised

// Failed X requests between construction and Failed() are swallowed instead of ending the process (GDK's
// own handler aborts on an untrapped error). UI thread.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display) : display_(display) {
    // Errors arrive asynchronously, so this round trip delivers those of earlier requests to the
    // previous handler before the trap takes over.
    XSync(display_, False);
    failed_ = false;
    previous_ = XSetErrorHandler(&XErrorTrap::Record);
  }
  // Does not sync, so Failed() has to be called after the last trapped request; an error still on
  // its way would otherwise reach the restored handler.
  ~XErrorTrap() { XSetErrorHandler(previous_); }
  bool Failed() {
    XSync(display_, False);
    return failed_;
  }

 private:
  static int Record(Display*, XErrorEvent*) {
    failed_ = true;
    return 0;
  }

  Display* const display_;
  XErrorHandler previous_;
  // Static because an Xlib error handler is a plain function without user data. Traps therefore
  // must not nest: an inner one would reset the outer one's result.
  static bool failed_;
};

bool XErrorTrap::failed_ = false;

void AddIfSet(unsigned int state, unsigned int mask, uint32_t flag, uint32_t* modifiers) {
  if (state & mask)
    *modifiers |= flag;
}

// Relies on X numbering letters, digits, function keys and keypad digits consecutively: XK_c gives
// 'A' + 2 = 0x43, XK_F5 gives 0x70 + 4 = 0x74, XK_KP_7 gives 0x67. Returns 0 for a symbol without
// a code, which KeyEventOf takes as the cue to try the unshifted symbol.
int WindowsKeyCodeOf(KeySym keysym) {
  if (keysym >= XK_a && keysym <= XK_z)
    return static_cast<int>('A' + (keysym - XK_a));
  // For these the X symbol, the ASCII character and the Windows key code are the same number.
  if ((keysym >= XK_A && keysym <= XK_Z) || (keysym >= XK_0 && keysym <= XK_9))
    return static_cast<int>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F24)
    return static_cast<int>(0x70 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return static_cast<int>(0x60 + (keysym - XK_KP_0));
  static const std::map<KeySym, int> kCodes = {
      {XK_BackSpace, 0x08}, {XK_Tab, 0x09},     {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},    {XK_KP_Enter, 0x0D},
      {XK_Shift_L, 0x10},   {XK_Shift_R, 0x10}, {XK_Control_L, 0x11},    {XK_Control_R, 0x11}, {XK_Alt_L, 0x12},
      {XK_Alt_R, 0x12},     {XK_Meta_L, 0x12},  {XK_Meta_R, 0x12},       {XK_Pause, 0x13},     {XK_Caps_Lock, 0x14},
      {XK_Escape, 0x1B},    {XK_space, 0x20},   {XK_Prior, 0x21},        {XK_Next, 0x22},      {XK_End, 0x23},
      {XK_Home, 0x24},      {XK_Left, 0x25},    {XK_Up, 0x26},           {XK_Right, 0x27},     {XK_Down, 0x28},
      {XK_Insert, 0x2D},    {XK_Delete, 0x2E},  {XK_Super_L, 0x5B},      {XK_Super_R, 0x5C},   {XK_Menu, 0x5D},
      {XK_semicolon, 0xBA}, {XK_equal, 0xBB},   {XK_comma, 0xBC},        {XK_minus, 0xBD},     {XK_period, 0xBE},
      {XK_slash, 0xBF},     {XK_grave, 0xC0},   {XK_bracketleft, 0xDB},  {XK_backslash, 0xDC}, {XK_bracketright, 0xDD},
      {XK_apostrophe, 0xDE}};
  auto found = kCodes.find(keysym);
  return found == kCodes.end() ? 0 : found->second;
}

// The runtime's key event for a raw X key event: a press is a raw key-down, a release a key-up; the Windows
// key code comes from the key's unshifted symbol when the shifted one has none.
CefKeyEvent KeyEventOf(const XKeyEvent& xkey) {
  CefKeyEvent key;
  key.type = xkey.type == KeyPress ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
  key.native_key_code = static_cast<int>(xkey.keycode);
  // X reports the modifiers as they were just before the event, so the press of Shift itself does
  // not carry ShiftMask yet.
  AddIfSet(xkey.state, ShiftMask, EVENTFLAG_SHIFT_DOWN, &key.modifiers);
  AddIfSet(xkey.state, LockMask, EVENTFLAG_CAPS_LOCK_ON, &key.modifiers);
  AddIfSet(xkey.state, ControlMask, EVENTFLAG_CONTROL_DOWN, &key.modifiers);
  AddIfSet(xkey.state, Mod1Mask, EVENTFLAG_ALT_DOWN, &key.modifiers);
  AddIfSet(xkey.state, Mod2Mask, EVENTFLAG_NUM_LOCK_ON, &key.modifiers);
  AddIfSet(xkey.state, Mod4Mask, EVENTFLAG_COMMAND_DOWN, &key.modifiers);
  // Without a display there is no keyboard mapping to look symbols up in; the characters and the
  // Windows key code keep their defaults.
  if (!xkey.display)
    return key;
  // XLookupString takes a non-const event, and the second lookup needs another state than the
  // caller's.
  XKeyEvent copy = xkey;
  char text[8] = {};
  KeySym keysym = NoSymbol;
  if (XLookupString(&copy, text, sizeof(text), &keysym, nullptr) == 1)
    key.character = static_cast<unsigned char>(text[0]);  // Latin-1
  // With no modifiers the same key yields its plain symbol. On a US layout Shift+1 gives '!' above
  // and '1' here; XK_exclam has no entry in the table, so the Windows key code 0x31 comes from
  // XK_1.
  copy.state = 0;
  KeySym plain = NoSymbol;
  if (XLookupString(&copy, text, sizeof(text), &plain, nullptr) == 1)
    key.unmodified_character = static_cast<unsigned char>(text[0]);
  key.windows_key_code = WindowsKeyCodeOf(keysym);
  if (!key.windows_key_code)
    key.windows_key_code = WindowsKeyCodeOf(plain);
  return key;
}

// Holds the browser's id, not its entry, so that a callback the input method keeps after
// DestroyBrowserWindow finds nothing and its events are dropped.
class RuntimeImeCallback : public CefImeCallback {
 public:
  explicit RuntimeImeCallback(int browser_id) : browser_id_(browser_id) {}

  void Commit(const CefString& text) override { Record("Commit " + text.ToString()); }
  void PreeditChanged(const CefString& text) override { Record("PreeditChanged " + text.ToString()); }
  void PreeditEnd() override { Record("PreeditEnd"); }
  void PreeditStart() override { Record("PreeditStart"); }

 private:
  // The runtime renders no page: what the input method sends is kept for tests.
  void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    auto found = g_windows->find(browser_id_);
    if (found != g_windows->end())
      found->second.ime_events.push_back(event);
  }

  const int browser_id_;
  IMPLEMENT_REFCOUNTING(RuntimeImeCallback);
};

CefRefPtr<CefBrowser> BrowserOfWindow(::Window window) {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  for (const auto& entry : *g_windows) {
    // Entries with a made-up id all store window 0; the first test keeps an event with window 0
    // from matching one of them.
    if (window && entry.second.window == window)
      return entry.second.browser;
  }
  return nullptr;
}

bool ClientKeyRoad(CefRefPtr<CefBrowser> browser, XEvent* event, bool editable) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = browser->GetHost()->GetClient();
  CefRefPtr<CefKeyboardHandler> keyboard = client ? client->GetKeyboardHandler() : nullptr;
  if (!keyboard)
    return false;
  CefKeyEvent key = KeyEventOf(event->xkey);
  key.focus_on_editable_field = editable;
  bool is_keyboard_shortcut = false;
  // A key consumed here never reaches OnKeyEvent.
  if (keyboard->OnPreKeyEvent(browser, key, event, &is_keyboard_shortcut))
    return true;
  return keyboard->OnKeyEvent(browser, key, event);
}

bool RunKeyRoad(CefRefPtr<CefBrowser> browser, XEvent* event) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefImeHandler> ime;
  {
    // Only the lookup is locked; the copied reference keeps the handler alive during the call
    // below, even if the entry is erased meanwhile.
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    auto found = g_windows->find(browser->GetIdentifier());
    if (found != g_windows->end())
      ime = found->second.ime;
  }
  if (ime && ime->OnDispatchKeyEvent(KeyEventOf(event->xkey), event))
    return true;
  return ClientKeyRoad(browser, event, false);
}

// Keys of browser windows reach GDK's connection, which is the runtime's display; they are taken off GDK's
// queue here, so that GDK never turns them into GDK events of its own.
GdkFilterReturn FilterBrowserKeys(GdkXEvent* native_event, GdkEvent* event, gpointer data) {
  XEvent* xevent = static_cast<XEvent*>(native_event);
  if (xevent->type != KeyPress && xevent->type != KeyRelease)
    return GDK_FILTER_CONTINUE;
  CefRefPtr<CefBrowser> browser = BrowserOfWindow(xevent->xkey.window);
  if (!browser)
    return GDK_FILTER_CONTINUE;
  // The answer is not needed: a key of a browser window is removed from GDK's queue whether or not
  // anyone consumed it.
  RunKeyRoad(browser, xevent);
  return GDK_FILTER_REMOVE;
}

void InstallKeyFilterOnce() {
  // Needs no lock, as CreateBrowserWindow calls this on the UI thread only.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  // A null window asks GDK for the events of all windows; browser windows are made with plain
  // Xlib, so there is no GDK window to attach the filter to.
  gdk_window_add_filter(nullptr, &FilterBrowserKeys, nullptr);
}

// Copies the app reference under the state's lock and calls the application after releasing it.
// Null when the app, its browser process handler or the input-method handler is missing.
CefRefPtr<CefImeHandler> AskImeHandler() {
  CefRefPtr<CefApp> app;
  {
    RuntimeState* state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state->mutex);
    app = state->app;
  }
  CefRefPtr<CefBrowserProcessHandler> handler = app ? app->GetBrowserProcessHandler() : nullptr;
  return handler ? handler->GetImeHandler() : nullptr;
}

}  // namespace

CefWindowHandle CreateBrowserWindow(CefRefPtr<CefBrowser> browser, const CefWindowInfo& window_info) {
  CEF_REQUIRE_UI_THREAD();
  // No entry is stored in this case, so a later DestroyBrowserWindow for the browser does nothing.
  if (!window_info.parent_window)
    return 0;
  const int browser_id = browser->GetIdentifier();
  BrowserWindow entry;
  entry.browser = browser;
  Display* display = cef_get_xdisplay();
  if (display) {
    // The parent id comes from the caller and may name no existing window; the failure then ends
    // in a made-up id instead of ending the process.
    XErrorTrap trap(display);
    ::Window window = XCreateSimpleWindow(display, window_info.parent_window, static_cast<int>(window_info.x),
                                          static_cast<int>(window_info.y), std::max(window_info.width, 1u),
                                          std::max(window_info.height, 1u), 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
    XMapWindow(display, window);
    if (!trap.Failed())
      entry.window = window;
  }
  // For browser 5 the made-up id is 0xE0000005. Only the returned handle carries it; entry.window
  // stays 0, which marks that there is nothing to destroy.
  const CefWindowHandle handle = entry.window ? entry.window : kMadeUpWindowBase + static_cast<unsigned>(browser_id);
  // Keys come only through GDK, so the input method joins only once GTK is initialised.
  const bool keys_arrive = entry.window && gdk_x11_lookup_xdisplay(display);
  if (keys_arrive) {
    InstallKeyFilterOnce();
    entry.ime = AskImeHandler();
  }
  CefRefPtr<CefImeHandler> ime = entry.ime;
  {
    // The entry must be in place before OnContextCreated: the handler may report events from
    // within that call, and Record drops those of an unknown browser.
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    (*g_windows)[browser_id] = entry;
  }
  if (ime)
    ime->OnContextCreated(false, new RuntimeImeCallback(browser_id));
  return handle;
}

void DestroyBrowserWindow(int browser_id) {
  BrowserWindow entry;
  {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    auto found = g_windows->find(browser_id);
    if (found == g_windows->end())
      return;
    // The copy keeps the references past the erase, so the handler and the browser are released
    // after the lock is gone. A second call for the same id finds no entry and returns.
    entry = found->second;
    g_windows->erase(found);
  }
  // The handler goes first: what it holds of the window (a GDK wrapper) must not outlive the X window.
  entry.ime = nullptr;
  Display* display = entry.window ? cef_get_xdisplay() : nullptr;
  if (display) {
    // Failed() is called below for its sync: it brings in an error of XDestroyWindow while the
    // trap still stands.
    XErrorTrap trap(display);
    XDestroyWindow(display, entry.window);
    trap.Failed();  // the parent may have taken it along already
  }
}

bool RunClientKeyRoad(CefRefPtr<CefBrowser> browser, bool press, unsigned int keycode, unsigned int state,
                      bool editable) {
  // Starts zeroed, so the window and the other fields not set here are 0. The display is filled in
  // because KeyEventOf needs it to find the key's symbols.
  XEvent event = {};
  event.xkey.type = press ? KeyPress : KeyRelease;
  event.xkey.display = cef_get_xdisplay();
  event.xkey.keycode = keycode;
  event.xkey.state = state;
  return ClientKeyRoad(browser, &event, editable);
}

}  // namespace cef_internal

// Prefers GDK's connection, so the answer can change once GDK has opened its display; the
// functions here ask anew each time instead of keeping the pointer.
XDisplay* cef_get_xdisplay() {
  if (GdkDisplay* display = gdk_display_get_default())
    return GDK_DISPLAY_XDISPLAY(display);
  std::lock_guard<std::mutex> lock(cef_internal::g_display_mutex);
  // A failed open leaves the pointer null, so the next call tries again.
  if (!cef_internal::g_own_display)
    cef_internal::g_own_display = XOpenDisplay(nullptr);
  return cef_internal::g_own_display;
}

namespace cef_testing {

// Swapping empties the stored list in the same locked step, so no event is lost or returned twice.
// Empty for a browser without an entry.
std::vector<std::string> TakeImeEvents(CefRefPtr<CefBrowser> browser) {
  std::lock_guard<std::mutex> lock(cef_internal::g_windows_mutex);
  std::vector<std::string> taken;
  auto found = cef_internal::g_windows->find(browser->GetIdentifier());
  if (found != cef_internal::g_windows->end())
    taken.swap(found->second.ime_events);
  return taken;
}

CefRefPtr<CefImeHandler> GetImeHandler(CefRefPtr<CefBrowser> browser) {
  std::lock_guard<std::mutex> lock(cef_internal::g_windows_mutex);
  auto found = cef_internal::g_windows->find(browser->GetIdentifier());
  return found == cef_internal::g_windows->end() ? nullptr : found->second.ime;
}

// Enters behind the GDK filter: the given browser decides the road, and the event's window is not
// looked up.
bool FireXKeyEvent(CefRefPtr<CefBrowser> browser, XEvent* event) {
  return cef_internal::RunKeyRoad(browser, event);
}

}  // namespace cef_testing
