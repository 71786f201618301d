#ifndef CEF_INCLUDE_CEF_DOM_H_
#define CEF_INCLUDE_CEF_DOM_H_

#include "include/cef_base.h"

// A node of a page's document, as the renderer side reports focus changes.
class CefDOMNode : public virtual CefBaseRefCounted {
 public:
  virtual bool IsEditable() = 0;
  virtual bool IsElement() = 0;
  virtual CefString GetElementTagName() = 0;
};

#endif  // CEF_INCLUDE_CEF_DOM_H_
