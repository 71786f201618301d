// The engine's view inside a page widget is a window of its own to Qt and to X, embedded under the page widget's
// X window through a foreign window. Three things a browser's own window does are done for it here: it follows the
// modality of the window that holds it (a modal dialog would otherwise block its mouse and keys; the embedding
// window is named a transient child of that window, found through the X window tree, whenever Qt blocks it), a
// click in it gives it the X keyboard focus, which otherwise stays with the top-level window, and its keys go to
// the client's keyboard handler before the page (a key the client consumes, such as the Escape that closes a
// dialog, never reaches the page).
#ifndef PLATFORM_CEF_WEBENGINE_WEBENGINE_WINDOW_INPUT_H_
#define PLATFORM_CEF_WEBENGINE_WEBENGINE_WINDOW_INPUT_H_

#include "include/cef_browser.h"

class QWindow;

namespace cef_webengine {

// UI thread. `view` is the engine view's window showing `browser`'s page, `embedding` the foreign window it was
// parented to; what this installs lives as long as they do.
void FollowEmbeddingInput(QWindow* view, QWindow* embedding, CefRefPtr<CefBrowser> browser);

// The top-level window of this process whose widget holds the X window `window` (directly or further down), or
// null.
QWindow* OwningTopLevel(unsigned long window);

}  // namespace cef_webengine

#endif  // PLATFORM_CEF_WEBENGINE_WEBENGINE_WINDOW_INPUT_H_
