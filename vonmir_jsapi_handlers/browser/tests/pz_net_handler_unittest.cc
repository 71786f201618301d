// The server request family from the client's own page: A (10001) is signed in on the local gateway, which
// records the forms it is sent and serves the files the page saves; the page's host records its dialogs and
// the test answers them.
#include "vonmir_jsapi_handlers/browser/pz_net_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "biz/biz_others/media_id_manager.h"
#include "platform/cef/testing/cef_value_json.h"
#include "tools/gateway/gateway_envelope.h"
#include "vonmir_jsapi_handlers/browser/tests/file_family_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::Form;
using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::RefusedAnswer;
using Texts = std::vector<std::string>;

// The one path that the request tests send to; Reply decides what it answers.
const char kEcho[] = "/rpc/page/echo";
// This and the next constant are one answer each. AnswerHost returns the list of answers, so the
// tests wrap them in another pair of brackets there.
const char kCancel[] = R"([{"code":-1,"message":"Cancel"}])";
const char kDownloadFailed[] = R"([{"code":-1,"message":"download file failed"}])";

// Reads in binary mode so that bytes compare unchanged. A file that cannot be opened gives an
// empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PzNetFamilyTest : public family_testing::FileFamilyTest {
 protected:
  void Reply(const std::string& body) {
    // The body is captured by value because the route outlives this call and its reference
    // parameter.
    gateway_->Route(kEcho, gateway::Check::kGateway,
                    [body](const gateway::ReceivedRequest&) { return gateway::Reply::Json(body); });
  }

  // Builds the dialog answer of a user who chose the given path.
  static CefRefPtr<CefDictionaryValue> SaveTo(const std::string& path) {
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetString("file_path", path);
    return answer;
  }
};

TEST_F(PzNetFamilyTest, StartRequestSendsThePageFormWithTheTokenOnce) {
  Reply(gateway::GatewayOk());
  struct Case {
    const char* arguments;
    // The expected token is added in the loop, so an empty form here means that the token is the
    // only field sent.
    Form form;  // without the token
  } cases[] = {
      {R"('/rpc/page/echo', '{"a":1,"tags":["x","y"]}')", {{"a", {"1"}}, {"tags", {"x", "y"}}}},
      {R"('/rpc/page/echo', '{"tags":["x","y"]}', {array_string: true})", {{"tags", {R"(["x","y"])"}}}},
      {R"('/rpc/page/echo', '{"tags":["x","y"]}', {array_string: false})", {{"tags", {"x", "y"}}}},
      // Options count only as the third of exactly three items.
      {R"('/rpc/page/echo', '{"tags":["x","y"]}', {array_string: true}, 1)", {{"tags", {"x", "y"}}}},
      {R"('/rpc/page/echo', '{"tags":["x","y"]}', true)", {{"tags", {"x", "y"}}}},
      // A page's own token does not replace the user's.
      {R"('/rpc/page/echo', '{"access_token":"forged"}')", {}},
      // Text that does not parse still sends the request, with the token alone.
      {"'/rpc/page/echo', 'not json'", {}},
      {"'/rpc/page/echo', 7", {}},
  };
  for (const Case& c : cases) {
    const size_t before = gateway_->requests().size();
    const Texts answers = Call(page_, "pznet.startRequest", c.arguments);
    // Exactly one answer is required before answers[0] is read.
    ASSERT_EQ(answers.size(), 1u) << c.arguments;
    EXPECT_NE(answers[0].find(R"("errorCode":"0")"), std::string::npos) << answers[0];
    Form wanted = c.form;
    wanted["access_token"] = {tokens_->access_token()};
    EXPECT_EQ(FormsTo(kEcho, before), std::vector<Form>{wanted}) << c.arguments;
  }
}

TEST_F(PzNetFamilyTest, StartRequestBreaksTheReplyDown) {
  // The errorCode comes from the reply: text that is no JSON, empty text or a success without
  // content gives "-1", while content without a responseCode counts as "0". On success result is
  // the JSON text of the whole content object, not just its data; on an error it is empty.
  struct Case {
    std::string reply;
    std::string answer;
  } cases[] = {
      {"not json", R"([null,{"errorCode":"-1","errorMessage":"","result":""}])"},
      {"", R"([null,{"errorCode":"-1","errorMessage":"","result":""}])"},
      {gateway::GatewayError(4001, "token expired"),
       R"([null,{"errorCode":"4001","errorMessage":"token expired","result":""}])"},
      {R"({"success":true})", R"([null,{"errorCode":"-1","errorMessage":"","result":""}])"},
      {R"({"success":true,"content":{"responseCode":0,"responseMessage":"ok","data":[1]}})",
       R"([null,{"errorCode":"0","errorMessage":"ok","result":"{\"responseCode\":0,\"responseMessage\":\"ok\",)"
       R"(\"data\":[1]}"}])"},
      {R"({"success":true,"content":{"data":{"n":2}}})",
       R"([null,{"errorCode":"0","errorMessage":"","result":"{\"data\":{\"n\":2}}"}])"},
      {gateway::ServiceError(12, "no such unit"),
       R"([null,{"errorCode":"12","errorMessage":"no such unit","result":""}])"},
  };
  for (const Case& c : cases) {
    Reply(c.reply);
    // Empties the log so that the size checked below is that of this reply.
    logs_->Take();
    EXPECT_EQ(Call(page_, "pznet.startRequest", "'/rpc/page/echo', '{}'"), Texts{c.answer}) << c.reply;
    const Texts lines = logs_->Take();
    EXPECT_TRUE(HasLine(lines, "[KPW - PzNet] Call StartRequest")) << c.reply;
    // Replies are logged by size only.
    EXPECT_TRUE(HasLine(lines, "[KPW - Contact] StartRequest Input: " + std::to_string(c.reply.size()) + " bytes"))
        << c.reply;
  }
}

TEST_F(PzNetFamilyTest, StartRequestOutsideTheGatewayIsRefusedUnsent) {
  Reply(gateway::GatewayOk());
  const size_t before = gateway_->requests().size();
  // Each of these could leave the gateway's host or change the path once joined to it: "@evil/x"
  // would turn what stands before it into user information, and ".." climbs out of the path. Query
  // and fragment marks, empty text and a path without a leading slash are refused as well.
  for (const char* path : {"//evil/x", "@evil/x", "https://evil/x", "/a/../b", "/x?y", "/x#y", "", "rpc/x"}) {
    logs_->Take();
    EXPECT_EQ(Call(page_, "pznet.startRequest", std::string("'") + path + "', '{}'"),
              Texts{R"([{"code":-1,"message":"invalid gateway path"}])"})
        << path;
    EXPECT_TRUE(HasLine(logs_->Take(), "StartRequest failed.")) << path;
  }
  // The count covers the whole loop, so not one of the paths led to a request.
  EXPECT_EQ(gateway_->requests().size(), before);
}

TEST_F(PzNetFamilyTest, WrongArgumentCountsAreRefused) {
  const size_t before = gateway_->requests().size();
  // startRequest needs at least two arguments, as four are accepted elsewhere, while downloadFile
  // takes exactly two and refuses three.
  ExpectRefusedForTheirPaths(page_, "pznet",
                             {{"startRequest", ""},
                              {"startRequest", "'/rpc/page/echo'"},
                              {"downloadFile", ""},
                              {"downloadFile", "'https://127.0.0.1/x'"},
                              {"downloadFile", "'https://127.0.0.1/x', 'a', 'b'"}});
  EXPECT_EQ(gateway_->requests().size(), before);
  // The refusal comes before the save dialog is opened.
  EXPECT_TRUE(host(page_)->calls.empty());
}

TEST_F(PzNetFamilyTest, AFailedRequestAnswersTheError) {
  biz::pvnet_test::ConfigureClient("127.0.0.1:" + std::to_string(biz::pvnet_test::ClosedPort()), 443,
                                   dir_ + "/general.ini");
  logs_->Take();
  EXPECT_EQ(Call(page_, "pznet.startRequest", "'/rpc/page/echo', '{}'"), Texts{R"([{"code":-1,"message":""}])"});
  EXPECT_TRUE(HasLine(logs_->Take(), "StartRequest failed."));
  // Restores the gateway address for whatever uses the client next.
  biz::pvnet_test::ConfigureClient(gateway_->host(), 443, dir_ + "/general.ini");
}

TEST_F(PzNetFamilyTest, AnOutsidePageIsRefusedBeforeTheFamily) {
  Reply(gateway::GatewayOk());
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  const size_t before = gateway_->requests().size();
  EXPECT_EQ(Call(outside, "pznet.startRequest", "'/rpc/page/echo', '{}'"), Texts{kCanceledAtPage});
  EXPECT_EQ(Call(outside, "pznet.downloadFile", "'" + gateway_->Url("/files/a") + "', 'a'"), Texts{kCanceledAtPage});
  EXPECT_EQ(gateway_->requests().size(), before);
  EXPECT_TRUE(host(outside)->calls.empty());
}

TEST_F(PzNetFamilyTest, DownloadFileSavesWhereTheUserChose) {
  std::string body(300000, '\0');
  // The pattern repeats only every 251 bytes and contains zero bytes and values above 127; index 2
  // gives 262 % 251 = 11. Text handling or a lost block would therefore show in the comparison.
  for (size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>((i * 131) % 251);
  gateway_->Route("/files/report.bin", gateway::Check::kNone, gateway::Reply::Bytes(body));
  const std::string url = gateway_->Url("/files/report.bin");
  const std::string saved = dir_ + "/saved report.bin";
  logs_->Take();
  // A proposed name keeps only its last component.
  const std::string slot = StartHostCall("pznet.downloadFile", "'" + url + "', '../../x/report.bin'");
  ASSERT_EQ(host(page_)->calls, Texts{R"(show_save_file_dialog {"file_name":"report.bin","url":")" + url + R"("})"});
  EXPECT_TRUE(HasLine(logs_->Take(), "OnDownloadfile " + url + "  id "));
  // The path reported to the page is the one chosen in the dialog, not the proposed name.
  EXPECT_EQ(AnswerHost(slot, 0, SaveTo(saved)),
            R"([[null,{"errorCode":"0","errorMessage":"","path":")" + saved + R"("}]])");
  // EXPECT_TRUE keeps a mismatch from printing 300000 bytes.
  EXPECT_TRUE(Contents(saved) == body);
  ASSERT_EQ(host(page_)->calls.size(), 2u);
  EXPECT_EQ(host(page_)->calls[1],
            R"(show_toast {"delay":0,"duration":2,"message":"pc_common_download_file_success","type":0})");
}

TEST_F(PzNetFamilyTest, DownloadFileAnswersEveryOutcomeOnce) {
  gateway_->Route("/files/missing", gateway::Check::kNone, gateway::Reply::Bytes("gone", 404));
  const std::string missing = gateway_->Url("/files/missing");
  // A missing file fails, with the failure toast.
  std::string slot = StartHostCall("pznet.downloadFile", "'" + missing + "', 'm.bin'");
  ASSERT_EQ(host(page_)->calls.size(), 1u);
  EXPECT_EQ(AnswerHost(slot, 0, SaveTo(dir_ + "/m.bin")), std::string("[") + kDownloadFailed + "]");
  ASSERT_EQ(host(page_)->calls.size(), 2u);
  EXPECT_EQ(host(page_)->calls[1],
            R"(show_toast {"delay":0,"duration":2,"message":"pc_common_download_file_failed file failed","type":1})");
  // A cancelled dialog, and an answer without a path.
  for (CefRefPtr<CefDictionaryValue> answer : {CefRefPtr<CefDictionaryValue>(), CefDictionaryValue::Create()}) {
    slot = StartHostCall("pznet.downloadFile", "'" + missing + "', 'm.bin'");
    // The count is 1 again after earlier calls, so StartHostCall begins with a fresh record.
    ASSERT_EQ(host(page_)->calls.size(), 1u);
    EXPECT_EQ(AnswerHost(slot, 0, answer), std::string("[") + kCancel + "]");
    // Still only the dialog: cancelling shows no toast.
    EXPECT_EQ(host(page_)->calls.size(), 1u);
  }
}

TEST_F(PzNetFamilyTest, DownloadFileFetchesWebAddressesOnly) {
  // Anything but a web address fails at once, before a dialog opens, so a page cannot have a local
  // file copied through this call.
  for (const char* id : {"file:///etc/hostname", "ftp://127.0.0.1/x", "/etc/hostname", ""}) {
    host(page_)->calls.clear();
    EXPECT_EQ(Call(page_, "pznet.downloadFile", std::string("'") + id + "', 'hostname'"), Texts{kDownloadFailed}) << id;
    EXPECT_TRUE(host(page_)->calls.empty()) << id;
  }
}

TEST_F(PzNetFamilyTest, DownloadFileResolvesMediaIds) {
  biz::MediaId media;
  media.media_id_type = biz::NORMAL_TXT;
  media.sequence = 987654;
  const std::string id = biz::MediaIdManager::TransferToMediaId(media);
  const std::string url = biz::MediaIdManager::TransferToHttpUrl(id, biz::IMAGE_NORMAL, false, false, false, 100);
  // These two checks make sure that the id really was turned into a web address; otherwise the
  // last comparison could pass with the id merely handed through.
  ASSERT_EQ(url.rfind("http", 0), 0u) << url;
  ASSERT_NE(url, id);
  // The dialog is left unanswered because only the address shown to the host matters here.
  StartHostCall("pznet.downloadFile", "'" + id + "', 'notes.txt'");
  EXPECT_EQ(host(page_)->calls, Texts{R"(show_save_file_dialog {"file_name":"notes.txt","url":")" + url + R"("})"});
}

TEST_F(PzNetFamilyTest, DownloadFileWithoutAHostIsCancelled) {
  // With no host there is nobody to show the dialog, and the page gets the same answer as when the
  // user cancels.
  hosts_.erase(page_->GetIdentifier());
  EXPECT_EQ(Call(page_, "pznet.downloadFile", "'" + gateway_->Url("/files/a") + "', 'a'"), Texts{kCancel});
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
