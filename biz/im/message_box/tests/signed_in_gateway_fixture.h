// The local gateway with a signed-in token pair: message-box calls go out with a valid access token.
#ifndef BIZ_IM_MESSAGE_BOX_TESTS_SIGNED_IN_GATEWAY_FIXTURE_H_
#define BIZ_IM_MESSAGE_BOX_TESTS_SIGNED_IN_GATEWAY_FIXTURE_H_

#include <memory>

#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/wait.h"
#include "include/wrapper/cef_closure_task.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace message_box_test {

class SignedInGatewayTest : public pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    ASSERT_TRUE(login_test::StoreGrant(tokens_->Grant(), tokens_->refresh_token()));
  }

  void TearDown() override {
    state_.Close();
    server_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
};

}  // namespace message_box_test
}  // namespace biz

#endif  // BIZ_IM_MESSAGE_BOX_TESTS_SIGNED_IN_GATEWAY_FIXTURE_H_
