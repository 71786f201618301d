// DirectoryFamilyTest for the file families, whose calls wait on the page host's dialogs: a test starts the
// call, looks at the host's recorded calls, then answers one of them as the view would.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_FILE_FAMILY_TEST_SUPPORT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_FILE_FAMILY_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "vonmir_jsapi_handlers/browser/tests/directory_family_test_support.h"

namespace family_testing {

class FileFamilyTest : public DirectoryFamilyTest {
 protected:
  // Starts `vonmir.<api>(<arguments>, callback)` on a host with no recorded calls; the host has been asked
  // once everything posted has run. Answers the page's slot of answers.
  std::string StartHostCall(const std::string& api, const std::string& arguments) {
    std::string slot;
    host(page_)->calls.clear();
    host(page_)->replies.clear();
    StartCapture();
    EXPECT_EQ(StartCall(page_->GetMainFrame(), api, arguments, std::string(), &slot), "0");
    Quiet(4);
    StopCapture();
    return slot;
  }

  // The host answers its `index`th call with `answer` (null: no dictionary); every answer the page has for
  // `slot`, as JSON, once one came and everything posted has run.
  std::string AnswerHost(const std::string& slot, size_t index, CefRefPtr<CefDictionaryValue> answer) {
    StartCapture();
    host(page_)->replies.at(index)(answer);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Script(page_, slot + ".length") == "0" && std::chrono::steady_clock::now() < limit)
      Quiet(1);
    Quiet(4);
    StopCapture();
    return Script(page_, slot);
  }
};

}  // namespace family_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_FILE_FAMILY_TEST_SUPPORT_H_
