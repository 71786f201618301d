// SignedInPageTest for the directory families: the gateway's directory endpoints a test names record what they
// are sent and answer with a body naming a phone number (which no log line may hold); one hosted page of the
// client's own content.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_DIRECTORY_FAMILY_TEST_SUPPORT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_DIRECTORY_FAMILY_TEST_SUPPORT_H_

#include <map>
#include <string>
#include <vector>

#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_jsapi_handlers/browser/tests/signed_in_page_test_support.h"

namespace family_testing {

using Form = std::map<std::string, std::vector<std::string>>;

inline const char kPhone[] = "13912345678";

// The body the gateway answers at `path`.
inline std::string BodyFor(const std::string& path) {
  return R"({"success":true,"content":{"responseCode":0,"data":{"at":")" + path + R"(","mobile":")" + kPhone +
         R"("}}})";
}

// [null, body] as the page's callback receives it.
inline std::string BodyAnswer(const std::string& body) {
  CefRefPtr<CefValue> text = CefValue::Create();
  text->SetString(body);
  return "[null," + cef_testing::ToJson(text) + "]";
}

class DirectoryFamilyTest : public SignedInPageTest {
 protected:
  void SetUp() override {
    SignedInPageTest::SetUp();
    if (HasFatalFailure())
      return;
    page_ = OpenHostedPage();
  }
  void TearDown() override {
    page_ = nullptr;
    SignedInPageTest::TearDown();
  }

  // Each path answers BodyFor(path) to a request with the user's token.
  void Serve(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      gateway_->Route(path, gateway::Check::kGateway,
                      [path](const gateway::ReceivedRequest&) { return gateway::Reply::Json(BodyFor(path)); });
    }
  }

  // The forms the gateway received at `path` since the `from`th request.
  std::vector<Form> FormsTo(const std::string& path, size_t from = 0) {
    std::vector<Form> forms;
    const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
    for (size_t i = from; i < requests.size(); ++i) {
      if (requests[i].path == path)
        forms.push_back(requests[i].form);
    }
    return forms;
  }

  CefRefPtr<CefBrowser> page_;
};

}  // namespace family_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_DIRECTORY_FAMILY_TEST_SUPPORT_H_
