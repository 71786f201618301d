/*
 * Tests how ErrorResult fills its fields from each kind of source, how its setters treat the sign
 * of a code, and what its text forms look like. Most cases are rows of a table compared field by
 * field, with the row's name or value added to a failure. The last two tests reach the curl and
 * engine lookups through a probe subclass, and the engine lookup needs the string tables loaded
 * first.
 */
#include "biz/biz_others/error_result.h"

#include <string>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/db/db_error_result.h"
#include "davidi/ovx_error.h"
#include "gtest/gtest.h"
#include "utility/singleton.h"

namespace biz {
namespace {

// The table rows fill this by position, so a reordered member would shift the expected values.
struct Fields {
  int32_t code;
  std::string reason_a;
  std::wstring reason;
  int type;
  int32_t inter_code;
  std::string inter_reason;
  int status;
};

void ExpectFields(const Fields& want, const ErrorResult& got) {
  EXPECT_EQ(want.code, got.code());
  EXPECT_EQ(want.reason_a, got.reasonA());
  EXPECT_EQ(want.reason, got.reason());
  EXPECT_EQ(want.type, got.type());
  EXPECT_EQ(want.inter_code, got.inter_code());
  EXPECT_EQ(want.inter_reason, got.inter_reason());
  EXPECT_EQ(want.status, got.status());
}

// Fills every field with distinct text, although the table expects only the code and the reason to
// arrive. A mix-up with the developer message or the scope would therefore show.
ostrel::yorb::OVXError EngineError(int32_t code, const std::string& reason) {
  ostrel::yorb::OVXError error;
  error.domain = ostrel::yorb::OVX_ERR_DOMAIN_SERVER;
  error.code = code;
  error.developer_message = "dev";
  error.reason = reason;
  error.extra_info = "extra";
  error.scope = "scope";
  return error;
}

// The rows fix the sign rules: plain and database codes are negated (306 gives -306, -1 gives 1,
// 19 gives -19), while an engine code such as 130036 stays as it is. A curl code goes into
// inter_code and leaves the main code at -1. The inner reason is "-1" for the default and database
// forms, but empty for the business and engine ones.
TEST(ErrorResultTest, ConstructorsFillTheFieldsAsTabled) {
  struct Case {
    const char* name;
    ErrorResult result;
    Fields want;
  } const cases[] = {
      {"default", ErrorResult(), {-1, "-1", L"-1", -1, -1, "-1", 0}},
      {"business code", ErrorResult(BIZ_ERROR_INTERNAL, "内部"), {-3, "内部", L"内部", -1, -1, "", 0}},
      {"minus one", ErrorResult(-1, "x"), {1, "x", L"x", -1, -1, "", 0}},
      {"zero", ErrorResult(0, ""), {0, "", L"", -1, -1, "", 0}},
      {"with type", ErrorResult(306, "db", 3), {-306, "db", L"db", 3, -1, "", 0}},
      {"engine", ErrorResult(EngineError(130036, "too long")), {130036, "too long", L"too long", -1, -1, "", 0}},
      {"curl timeout", ErrorResult(CURLE_OPERATION_TIMEDOUT), {-1, "", L"", -1, 28, "CURLE_OPERATION_TIMEDOUT", 0}},
      {"curl unknown", ErrorResult(static_cast<CURLcode>(6)), {-1, "", L"", -1, 6, "unkonw curlcode", 0}},
      {"database",
       ErrorResult(DBErrorResult(19, "UNIQUE constraint failed", 2067)),
       {-19, "UNIQUE constraint failed", L"UNIQUE constraint failed", -1, -1, "-1", 0}},
      {"database time-out",
       ErrorResult(DBErrorResult(562, "timeout", DBOPS_SELECT, "tbuser_profile_v2", 12, "Query")),
       {-562, "timeout", L"timeout", -1, -1, "-1", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFields(c.want, c.result);
    ExpectFields(c.want, ErrorResult(c.result));  // the copy keeps every field
  }
}

// The two setters differ in sign: 5 becomes -5 through setCode but stays 5 through setResult. The
// negation of INT32_MIN does not fit 32 bits, so that value is expected to come back as itself.
TEST(ErrorResultTest, SetCodeNegatesAndSetResultKeeps) {
  ErrorResult result(1, "a", 1);
  result.setCode(5);
  EXPECT_EQ(-5, result.code());
  result.setResult(5, "b");
  EXPECT_EQ(5, result.code());
  EXPECT_EQ("b", result.reasonA());
  // The form without a type must leave the type from the constructor alone.
  EXPECT_EQ(1, result.type());
  result.setResult(7, "c", 3);
  EXPECT_EQ(7, result.code());
  EXPECT_EQ(L"c", result.reason());
  EXPECT_EQ(3, result.type());
  result.setCode(INT32_MIN);  // wraps rather than overflowing
  EXPECT_EQ(INT32_MIN, result.code());
}

TEST(ErrorResultTest, SetReasonKeepsInvalidBytesInTheNarrowForm) {
  ErrorResult result(1, "");
  // The bytes 0xff and 0xfe never occur in valid UTF-8, so the wide conversion has to replace
  // them.
  const std::string bad("ok\xff\xfe", 4);
  result.setReason(bad);
  EXPECT_EQ(bad, result.reasonA());
  // Only the first three characters are compared, so the test does not fix how many replacement
  // characters the two bad bytes produce.
  EXPECT_EQ(std::wstring(L"ok\xfffd", 3), result.reason().substr(0, 3));
}

// The type is not part of the debug text, and an empty reason still leaves its label in place.
TEST(ErrorResultTest, DebugStringFormats) {
  EXPECT_EQ("code=-1,reason=-1,inter_code=-1,inter_reason=-1,status=0", ErrorResult().debugString());
  EXPECT_EQ("code=-1,reason=,inter_code=28,inter_reason=CURLE_OPERATION_TIMEDOUT,status=0",
            ErrorResult(CURLE_OPERATION_TIMEDOUT).debugString());
  EXPECT_EQ("code=-2,reason=time out,inter_code=-1,inter_reason=,status=0",
            ErrorResult(BIZ_ERROR_TIME_OUT, "time out").debugString());
}

// The using declarations make both lookups public here, so the tests can call them directly with a
// code.
class ErrorResultProbe : public ErrorResult {
 public:
  using ErrorResult::GetCurlCode;
  using ErrorResult::TranslateReason;
};

TEST(ErrorResultTest, CurlNamesAreThoseOfLibcurl770) {
  struct Case {
    int value;
    const char* name;
  } const cases[] = {
      {1, "CURLE_UNSUPPORTED_PROTOCOL"},
      {3, "CURLE_URL_MALFORMAT"},
      {10, "CURLE_FTP_ACCEPT_FAILED"},
      {16, "CURLE_HTTP2"},
      {20, "CURLE_OBSOLETE20"},
      {35, "CURLE_SSL_CONNECT_ERROR"},
      {60, "CURLE_PEER_FAILED_VERIFICATION"},
      {62, "CURLE_LDAP_INVALID_URL"},
      {75, "CURLE_CONV_FAILED"},
      {76, "CURLE_CONV_REQD"},
      {91, "CURLE_SSL_INVALIDCERTSTATUS"},
      {93, "CURLE_RECURSIVE_API_CALL"},
      // Not named: success, host and proxy resolution, refused connection, weird reply, denied
      // access, missing feature, and anything out of range.
      {0, "unkonw curlcode"},
      {4, "unkonw curlcode"},
      {5, "unkonw curlcode"},
      {7, "unkonw curlcode"},
      {8, "unkonw curlcode"},
      {9, "unkonw curlcode"},
      {92, "unkonw curlcode"},
      {94, "unkonw curlcode"},
      {127, "unkonw curlcode"},
  };
  // The expected texts are compared exactly, so the odd spelling of the fallback is part of what
  // callers get.
  ErrorResultProbe probe;
  for (const Case& c : cases)
    EXPECT_EQ(c.name, probe.GetCurlCode(static_cast<CURLcode>(c.value))) << c.value;
}

TEST(ErrorResultTest, TranslateReasonLooksUpEngineCodes) {
  const base::FilePath tables = base::FilePath(VONMIR_SOURCE_DIR).Append("biz/biz_others/testdata/i18n");
  I18NManager& i18n = utility::Singleton<I18NManager>::Instance();
  // An assertion that stops the test, since without the tables the lookups below would say nothing
  // about the code mapping. The manager is a singleton, so the loaded language stays in place for
  // later tests in the same process.
  ASSERT_TRUE(i18n.Initialize(tables, "zh_CN"));

  ErrorResultProbe probe;
  EXPECT_EQ("群名称过长", probe.TranslateReason(130036));
  EXPECT_EQ("未知错误", probe.TranslateReason(150000));
  // The lowest code that is looked up; 99999 below lies just outside.
  EXPECT_EQ("未知错误", probe.TranslateReason(100000));
  // A key the table lacks comes back as the key.
  EXPECT_EQ("and_ferrow_error_101002", probe.TranslateReason(101002));
  // Codes outside the engine's range give an empty text rather than the unknown-error message. A
  // negated engine code counts as outside, so the sign must be intact when a code is passed in.
  EXPECT_EQ("", probe.TranslateReason(99999));
  EXPECT_EQ("", probe.TranslateReason(200000));
  EXPECT_EQ("", probe.TranslateReason(-130036));
}

}  // namespace
}  // namespace biz
