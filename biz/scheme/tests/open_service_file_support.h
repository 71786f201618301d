// Shared by the file APIs' tests: the service started with an empty need-config list, one open page (browser 2)
// that calls come from, and the open-file service's table emptied before and after.
#ifndef BIZ_SCHEME_TESTS_OPEN_SERVICE_FILE_SUPPORT_H_
#define BIZ_SCHEME_TESTS_OPEN_SERVICE_FILE_SUPPORT_H_

#include <fstream>
#include <iterator>
#include <string>

#include "biz/scheme/open_service/open_file_service.h"
#include "biz/scheme/tests/open_service_test_support.h"

namespace biz {
namespace open_service_test {

const char kFilePage[] = "https://apps.partner.example/app";

inline std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileApisTest : public OpenServiceTest {
 protected:
  void SetUp() override {
    OpenServiceTest::SetUp();
    OpenFileService::Instance().ResetForTesting();
    StartWithSettings({{kOpenplatformApplicationJsapiListKey, "[]"}});
    host_ = OpenPage(2);
  }
  void TearDown() override {
    OpenServiceTest::TearDown();
    OpenFileService::Instance().ResetForTesting();
  }

  // A call of the open page, its parameters given as JSON.
  void Call(const std::string& name, const std::string& body_json, const std::string& msg_id = "m") {
    InvokeJson(2, kFilePage, name, body_json, msg_id);
  }

  CefRefPtr<RecordingHost> host_;
};

}  // namespace open_service_test
}  // namespace biz

#endif  // BIZ_SCHEME_TESTS_OPEN_SERVICE_FILE_SUPPORT_H_
