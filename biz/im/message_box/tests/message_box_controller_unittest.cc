// The message-box queries against the local gateway: which replies count as success, what the records
// receive, and the code and type of each failure.
#include "biz/im/message_box/message_box_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "biz/login/tests/login_test_support.h"
#include "biz/im/message_box/tests/signed_in_gateway_fixture.h"
#include "biz/testing/wait.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {
namespace {

using login_test::Answer;

const char kBoxesPath[] = "/notification/message/MessageQueryService/positionMessageBox/query";
const char kAppsPath[] = "/notification/message/MessageQueryService/messageBoxApp/query";

class MessageBoxControllerTest : public message_box_test::SignedInGatewayTest {
 protected:
  // The case loop calls this again and again for one path through Boxes(), and relies on the
  // newest body being the one served.
  void Serve(const std::string& path, const std::string& body) {
    server_->Route(path, gateway::Check::kGateway, gateway::Reply::Json(body));
  }

  // Runs one query for three positions and waits for its answer, which must arrive on the file
  // thread. `error` is written in either outcome and must not be null. A failed call returns a
  // single entry with the key "<failed>", so an empty contents list means a success without data.
  GetMessageBoxResult Boxes(const std::string& body, ErrorResult* error) {
    Serve(kBoxesPath, body);
    Answer<GetMessageBoxResult> answer;
    MessageBoxController::GetMessageBox({"messageWindow", "tabBar", "toolBar"}, answer.OnSuccess(), answer.OnFailure());
    EXPECT_TRUE(answer.Wait());
    EXPECT_TRUE(answer.on_file_thread());
    *error = answer.error();
    return answer.succeeded() ? answer.value() : GetMessageBoxResult{{{"<failed>", {}}}};
  }
};

TEST_F(MessageBoxControllerTest, RepliesAreJudgedAtBothLevels) {
  struct Case {
    const char* label;
    std::string body;
    bool ok;
    int code;
    int type;
  };
  // A refusal's code arrives negated: the service's 3001 becomes -3001 and the gateway's errorCode
  // 20 becomes -20. The empty object counts as a gateway refusal with code 0, since neither
  // success nor errorCode is there. Success without content is put down to the server with -1, and
  // a body that does not parse gives -1 with the JSON type.
  const Case cases[] = {
      {"no data", "{\"success\":true,\"content\":{\"responseCode\":0}}", true, 0, 0},
      {"service refused", "{\"success\":true,\"content\":{\"responseCode\":3001,\"responseMessage\":\"busy\"}}", false,
       -3001, kErrorTypeServer},
      {"gateway refused", "{\"success\":false,\"errorCode\":20,\"errorMsg\":\"no\"}", false, -20, kErrorTypeGateway},
      {"empty object", "{}", false, 0, kErrorTypeGateway},
      {"no content", "{\"success\":true}", false, -1, kErrorTypeServer},
      {"not json", "<html>", false, -1, kErrorTypeJsonParse},
  };
  for (const Case& c : cases) {
    ErrorResult error;
    const GetMessageBoxResult result = Boxes(c.body, &error);
    if (c.ok) {
      EXPECT_TRUE(result.contents.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(1u, result.contents.size()) << c.label;
    EXPECT_EQ("<failed>", result.contents[0].key) << c.label;
    EXPECT_EQ(c.code, error.code()) << c.label;
    EXPECT_EQ(c.type, error.type()) << c.label;
  }
}

TEST_F(MessageBoxControllerTest, BoxesComeInTheRequestedOrderWithDefaultsPerElement) {
  ErrorResult error;
  // The positions were asked for as messageWindow, tabBar, toolBar. The first is absent from the
  // reply and toolBar holds an object instead of an array, so only tabBar is left. Within it,
  // unreadNum -1 and 2.5 both read as 0, a missing mute reads as false, and the boolean showName
  // becomes the text "true".
  const GetMessageBoxResult result = Boxes(
      "{\"success\":true,\"content\":{\"responseCode\":0,\"data\":{"
      "\"toolBar\":{\"messageBoxKey\":\"x\"},"
      "\"tabBar\":[{\"messageBoxKey\":\"todo\",\"unreadNum\":4,\"mute\":true,\"showName\":true},"
      "{\"messageBoxKey\":\"zell\",\"unreadNum\":-1},{\"messageBoxKey\":\"announcement\",\"unreadNum\":2.5}]}}}",
      &error);
  ASSERT_EQ(1u, result.contents.size());
  EXPECT_EQ("tabBar", result.contents[0].key);
  const std::vector<MessageBoxItem>& items = result.contents[0].items;
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ(4u, items[0].unreadNum);
  EXPECT_TRUE(items[0].mute);
  EXPECT_EQ("true", items[0].showName);
  EXPECT_EQ("zell", items[1].messageBoxKey);
  EXPECT_EQ(0u, items[1].unreadNum);
  EXPECT_FALSE(items[1].mute);
  EXPECT_EQ(0u, items[2].unreadNum);
}

TEST_F(MessageBoxControllerTest, AppsOfABoxAskForThePageAndKeepTheServersOrder) {
  Serve(kAppsPath,
        "{\"success\":true,\"content\":{\"responseCode\":0,\"data\":[{\"appId\":\"a\",\"unReadNum\":1},"
        "{\"appId\":\"b\",\"fixed\":true}]}}");
  Answer<GetMessageBoxAppResult> answer;
  MessageBoxController::GetMessageBoxApps("todo", 0, 100, answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
  ASSERT_EQ(2u, answer.value().apps.size());
  EXPECT_EQ("a", answer.value().apps[0].appId);
  EXPECT_EQ(1u, answer.value().apps[0].unReadNum);
  EXPECT_TRUE(answer.value().apps[1].fixed);
  // The success above shows that the request went out; the loop only picks it from whatever else
  // the server recorded.
  for (const auto& request : server_->requests()) {
    if (request.path != kAppsPath)
      continue;
    EXPECT_EQ("todo", request.field("messageBoxKey"));
    EXPECT_EQ("0", request.field("pageIndex"));
    EXPECT_EQ("100", request.field("pageSize"));
    EXPECT_EQ(tokens_->access_token(), request.field("access_token"));
  }
}

TEST_F(MessageBoxControllerTest, NoUsableTokenEndsTheCallOnceWithCodeOne) {
  // Posted to the file-background thread and flushed there, so that the login state has changed
  // before the query below starts.
  CefPostTask(TID_FILE_BACKGROUND, [] { KPWAuthManager::Instance().OnLoginFailed(); });
  ASSERT_TRUE(biz_testing::FlushFileThread());
  Answer<GetMessageBoxResult> answer;
  MessageBoxController::GetMessageBox({"tabBar"}, answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  EXPECT_EQ(1, answer.error().code());
  EXPECT_EQ(kErrorTypeJsonParse, answer.error().type());
  // Flushing the file thread once more gives a second answer the chance to arrive and be counted.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(1, answer.answers());
}

}  // namespace
}  // namespace biz
