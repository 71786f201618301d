// SignedInPageTest with the local gateway's full directory behind it (cards and accounts of A, B and the people a
// test adds, over the bench's light lookup) and the contact manager initialised, as after the IM sign-in; for
// families that read profiles.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_DIRECTORY_PAGE_TEST_SUPPORT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_DIRECTORY_PAGE_TEST_SUPPORT_H_

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "biz/contact/contact_manager.h"
#include "tools/gateway/directory_service.h"
#include "vonmir_jsapi_handlers/browser/tests/signed_in_page_test_support.h"

namespace family_testing {

class DirectoryPageTest : public SignedInPageTest {
 protected:
  void SetUp() override {
    SignedInPageTest::SetUp();
    if (HasFatalFailure())
      return;
    // Its routes come after the bench's, so they win.
    directory_ = std::make_unique<gateway::DirectoryService>(*gateway_, *tokens_);
    biz::ContactManager::Instance().Initialize();
  }
  void TearDown() override {
    biz::ContactManager::Instance().UnInitialize();
    SignedInPageTest::TearDown();
    // The gateway that calls it is gone.
    directory_.reset();
  }

  void AddPerson(int64_t id, const std::string& name) {
    gateway::DirectoryPerson person;
    person.account_id = id;
    person.employee_code = "E" + std::to_string(id);
    person.name = name;
    person.pinyin = name + " pinyin";
    directory_->SetPerson(person);
  }

  std::unique_ptr<gateway::DirectoryService> directory_;
};

}  // namespace family_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_DIRECTORY_PAGE_TEST_SUPPORT_H_
