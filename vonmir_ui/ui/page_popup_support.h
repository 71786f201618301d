// What the page-hosting popups and viewers share: how each makes its page host and takes its page's events.
// UI thread only.
#ifndef VONMIR_UI_UI_PAGE_POPUP_SUPPORT_H_
#define VONMIR_UI_UI_PAGE_POPUP_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <string>

#include <QPointer>

#include "include/internal/cef_ptr.h"
#include "vonmir_ui/ui/cef_view.h"

class QWidget;

namespace client_zell {

// A page host on `parent` loading `url` (controls on, off-screen rendering off), its browser under way and the
// widget registered with the main context's widget manager, styled "border:none;". `created` runs once the
// browser exists.
CefRefPtr<ZVCefView> MakePopupPage(QWidget* parent, const std::string& url,
                                   std::function<void()> created = std::function<void()>());

// Binds `owner`'s `handler` to the page's events under the owner as token; no calls are taken. An event that
// comes after the owner has gone reaches nothing.
template <typename Owner>
void BindPageEvents(ZVCefView* page, Owner* owner, void (Owner::*handler)(const std::string&, VariantPtr)) {
  QPointer<Owner> self(owner);
  page->bindHandler(
      reinterpret_cast<uint64_t>(owner),
      [self, handler](const std::string& name, VariantPtr value) {
        if (self)
          (self.data()->*handler)(name, value);
      },
      CefWidget::CallHandler());
}

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PAGE_POPUP_SUPPORT_H_
