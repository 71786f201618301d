// Pages inside modal windows. The engine's view is a window of its own to Qt, embedded under a page widget's X
// window through a foreign window; a modal dialog holding that page widget would therefore block the page's mouse
// and keys. The embedding window is named a transient child of the top-level window that holds it, found through
// the X window tree, whenever Qt blocks it: then the dialog counts as the page's ancestor.
#ifndef PLATFORM_CEF_WEBENGINE_WEBENGINE_MODALITY_H_
#define PLATFORM_CEF_WEBENGINE_WEBENGINE_MODALITY_H_

class QWindow;

namespace cef_webengine {

// UI thread. `embedding` is the foreign window the view's window was parented to; the follower lives as long as it.
void FollowOwnerModality(QWindow* embedding);

// The top-level window of this process whose widget holds the X window `window` (directly or further down), or
// null.
QWindow* OwningTopLevel(unsigned long window);

}  // namespace cef_webengine

#endif  // PLATFORM_CEF_WEBENGINE_WEBENGINE_MODALITY_H_
