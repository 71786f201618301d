// Shared by the login tests: waiting for the one answer of an asynchronous call.
#ifndef BIZ_LOGIN_TESTS_LOGIN_TEST_SUPPORT_H_
#define BIZ_LOGIN_TESTS_LOGIN_TEST_SUPPORT_H_

#include "biz/testing/answer.h"

namespace biz {
namespace login_test {

using biz_testing::Answer;
using biz_testing::Done;
using biz_testing::OnDone;

}  // namespace login_test
}  // namespace biz

#endif  // BIZ_LOGIN_TESTS_LOGIN_TEST_SUPPORT_H_
