/*
 * Describes dragged content and lets the client refuse a drag over the browser or learn which page
 * regions are draggable.
 */
#ifndef CEF_INCLUDE_CEF_DRAG_HANDLER_H_
#define CEF_INCLUDE_CEF_DRAG_HANDLER_H_

#include <vector>

#include "include/cef_browser.h"

class CefDragData : public virtual CefBaseRefCounted {
 public:
  // Static, so that code outside a drag can make its own data and fill it with the setters below.
  static CefRefPtr<CefDragData> Create();
  virtual bool IsLink() = 0;
  virtual bool IsFile() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual CefString GetFragmentText() = 0;
  // Returns the list through `names`; the bool result is separate from it.
  virtual bool GetFileNames(std::vector<CefString>& names) = 0;
  virtual void SetLinkURL(const CefString& url) = 0;
  virtual void SetFragmentText(const CefString& text) = 0;
  virtual void AddFile(const CefString& path, const CefString& display_name) = 0;
};

// Called on the UI thread.
class CefDragHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_drag_operations_mask_t DragOperationsMask;

  // true cancels the drag.
  virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData, DragOperationsMask mask) {
    return false;
  }
  // The default ignores the regions, so a client that moves its window by them must override this.
  virtual void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const std::vector<CefDraggableRegion>& regions) {}
};

#endif  // CEF_INCLUDE_CEF_DRAG_HANDLER_H_
