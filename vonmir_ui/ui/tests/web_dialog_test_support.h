// What the modal web dialog's and the IM web view's tests share: values in one line, a view-model that records
// its actions, and the page's side of a page widget (its address, a host event, a host call with its replies).
// Include it after every Qt header: it brings Xlib.
#ifndef VONMIR_UI_UI_TESTS_WEB_DIALOG_TEST_SUPPORT_H_
#define VONMIR_UI_UI_TESTS_WEB_DIALOG_TEST_SUPPORT_H_

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace web_dialog_testing {

inline std::string Dump(const client_zell::VariantPtr& value) {
  return value ? value->dump() : "<none>";
}

inline client_zell::VariantPtr MapOf(std::initializer_list<std::pair<const char*, client_zell::Variant>> entries) {
  auto value = std::make_shared<client_zell::Variant>(client_zell::Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

// Every action it got, in order.
class RecordingModel : public client_zell::ViewModel {
 public:
  bool actionImpl(int code, client_zell::VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  bool active() const { return activate_; }
  std::vector<std::pair<int, client_zell::VariantPtr>> actions;
};

inline std::string PageUrl(client_zell::ZVCefView* page) {
  return page->GetBrowser()->GetMainFrame()->GetURL().ToString();
}

// A host event as a JSAPI handler sends it, and what follows of it.
inline void SendPageEvent(client_zell::ZVCefView* page, const std::string& name, const client_zell::Variant& value) {
  page->OnHandlerEvent(name, client_zell::VariantToLDict(value));
  web_view_testing::Settle();
}

// A host call as a JSAPI handler sends it; its replies so far, each as `render` writes it, are kept for later.
inline std::shared_ptr<std::vector<std::string>> CallPage(
    client_zell::ZVCefView* page, const std::string& name, const client_zell::Variant& value,
    std::function<std::string(CefRefPtr<CefDictionaryValue>)> render) {
  auto replies = std::make_shared<std::vector<std::string>>();
  page->OnCall(name, client_zell::VariantToLDict(value), [replies, render](CefRefPtr<CefDictionaryValue> reply) {
    replies->push_back(reply ? render(reply) : "<null>");
  });
  web_view_testing::Settle();
  return replies;
}

}  // namespace web_dialog_testing

#endif  // VONMIR_UI_UI_TESTS_WEB_DIALOG_TEST_SUPPORT_H_
