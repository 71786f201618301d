// The conference gateway client against the local gateway's conference service: each operation's path and form
// (signed, with exactly the current token and the device fields once), reruns after a token refresh, the
// outcomes of the reply handler, and how the replies' members are read.
#include "biz/conference/orvo_conference.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdio.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "biz/application/device_info.h"
#include "biz/conference/tests/conference_log_lines.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/answer.h"
#include "tools/gateway/conference_service.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace {

using biz_testing::Answer;
using biz_testing::Done;
using Conference = OrvoConference;
using Service = gateway::ConferenceService;

// What an operation's callbacks report: "ok" with the record written out, or the failure.
using Report = std::string;
using Call = std::function<void(Answer<Report>&)>;

// The reason sits between code and type, so an empty one leaves two spaces: code 0, no reason and
// type 3 give "failed 0  3".
std::string Failure(const ErrorResult& error) {
  return "failed " + std::to_string(error.code()) + " " + error.reasonA() + " " + std::to_string(error.type());
}

// Wraps the answer's own failure recorder in the std::function type the operations take, so each
// Op below can pass it as its last argument.
std::function<void(const ErrorResult&)> OnFailure(Answer<Report>& answer) {
  auto record = answer.OnFailure();
  return record;
}

// Joins the members of both settings records into one line, so a single string comparison covers
// everything a create or a join hands over. The labels keep an empty member visible, as in "code=
// lang=0".
std::string Configs(const Conference::KELUSDKGuiConfig& gui, const Conference::KELUSDKMeetingConfig& meeting) {
  return "code=" + gui.meeting_code + " lang=" + std::to_string(gui.language) + " app=" + meeting.client_appid +
         " token=" + meeting.meeting_token + " uuid=" + meeting.meeting_uuid + " domain=" + meeting.meeting_domain +
         " member=" + meeting.member_uuid + " chat=" + std::to_string(gui.chat_enable) +
         " speaker=" + std::to_string(meeting.speaker_enabled);
}

// Writes the counts first and then one bracket per meeting. Empty texts still get their separating
// space: an element with nothing but hasJoined true reads "[0       0  0 1]", with seven spaces
// for the six empty texts between id and creation time.
std::string MeetingList(const Conference::VideoConfMeetingList& page) {
  std::string out = "size=" + std::to_string(page.page_size) + " page=" + std::to_string(page.current_page) +
                    " total=" + std::to_string(page.total_count);
  for (const auto& node : page.list)
    out += " [" + std::to_string(node.meeting_id) + " " + node.meeting_uuid + " " + node.meeting_code + " " +
           node.avatar + " " + node.user_name + " " + node.title + " " + node.join_type + " " +
           std::to_string(node.create_time) + " " + node.meeting_status + " " + std::to_string(node.online_member_num) +
           " " + std::to_string(node.has_joined) + "]";
  return out;
}

// One operation with its arguments already bound. Run starts it through call and uses name only to
// label failed checks.
struct Op {
  const char* name;
  Call call;
};

Op Create() {
  return {"CreateMeeting", [](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().CreateMeeting(
                "周会", "[1,2]",
                [ok](Conference::KELUSDKGuiConfig& gui, Conference::KELUSDKMeetingConfig& meeting) {
                  ok(Configs(gui, meeting));
                },
                OnFailure(a));
          }};
}
// The code is a parameter, while the second argument stays "1", which the posted form carries as
// "force".
Op Join(const std::string& code = "123456") {
  return {"JoinMeeting", [code](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().JoinMeeting(
                code, "1",
                [ok](Conference::KELUSDKGuiConfig& gui, Conference::KELUSDKMeetingConfig& meeting) {
                  ok(Configs(gui, meeting));
                },
                OnFailure(a));
          }};
}
Op Ticket() {
  return {"GetMeetingTicket", [](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().GetMeetingTicket(
                "123456", [ok](const std::string& ticket) { ok("ticket=" + ticket); }, OnFailure(a));
          }};
}
// The argument goes to GetAuthCode but does not show in the request: the path test expects the
// same form, with an empty corpid, for "" and for "123456".
Op AuthCode(const std::string& unused = "") {
  return {"GetAuthCode", [unused](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().GetAuthCode(
                unused, [ok](const std::string& code, int expires) { ok(code + " " + std::to_string(expires)); },
                OnFailure(a));
          }};
}
using DoneOp = void (Conference::*)(const std::string&, Conference::DoneCallback, Conference::FailureCallback);
// Takes a pointer to a member function, so the operations with one text argument and a success
// callback without a value share this builder. Such a success always reports "done", and what the
// operation sent has to be checked on the gateway's side.
Op Done1(const char* name, DoneOp op, const std::string& arg) {
  return {name, [op, arg](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            (Conference::Instance().*op)(
                arg, [ok] { ok("done"); }, OnFailure(a));
          }};
}
Op Invite() {
  return {"InviteMeeting", [](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().InviteMeeting(
                "123456", "[3]", [ok] { ok("done"); }, OnFailure(a));
          }};
}
// Page and size are texts here as in the form. Inside the callback, MeetingList is the free
// function above that writes the page out, not the operation of the same name.
Op List(const std::string& page = "1", const std::string& size = "20") {
  return {"MeetingList", [page, size](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().MeetingList(
                page, size, [ok](const Conference::VideoConfMeetingList& list) { ok(MeetingList(list)); },
                OnFailure(a));
          }};
}
Op Info() {
  return {"MeetingInfo", [](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().MeetingInfo(
                "123456",
                [ok](const Conference::VideoConfMeetingInfo& info) {
                  ok(std::to_string(info.meeting_id) + " " + info.meeting_uuid + " " + info.meeting_code + " " +
                     info.meeting_status);
                },
                OnFailure(a));
          }};
}
// The report holds only the member count, so a test that wants the members themselves passes got.
// The callback writes through that plain pointer, so the vector must outlive the run; Run returns
// only after it has waited for the answer and the requests.
Op Members(std::vector<Conference::VideoConfMemberListNode>* got = nullptr) {
  return {"MemberList", [got](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().MemberList(
                "123456",
                [ok, got](const Conference::VideoConfMemberList& list) {
                  if (got)
                    *got = list.members;
                  ok("members=" + std::to_string(list.members.size()));
                },
                OnFailure(a));
          }};
}
// The default id is negative to show that the sign survives into the form, where it is expected as
// the text "-5".
Op Remove(int64_t user_id = -5) {
  return {"RemoveMember", [user_id](Answer<Report>& a) {
            auto ok = a.OnSuccess();
            Conference::Instance().RemoveMember(
                "123456", user_id, [ok] { ok("done"); }, OnFailure(a));
          }};
}

// Puts a token service and a conference service on the local gateway and logs the client in with a
// token that gateway granted. Tests either let the services answer by themselves or script replies
// per path, start operations through Run, and then read what the gateway received. Setup builds on
// the base fixture's server, and teardown has to end the requests before it takes the server and
// the services apart.
class OrvoConferenceTest : public pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    LocalGatewayTest::SetUp();
    // The login state is opened before StoreGrant below writes the token pair into it.
    state_.Open();
    // Both services are built on the server, so the base SetUp must have created it by now.
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    service_ = std::make_unique<Service>(*server_);
    // The conference service asks the token service about a request's token. The lambda looks
    // tokens_ up when a request comes, so tokens_ must live as long as requests can arrive.
    service_->set_token_check([this](const gateway::ReceivedRequest& request) { return tokens_->Refusal(request); });
    // With this refresher an expired access token leads to a refresh over HTTP and a rerun of the
    // operation, which the refresh tests below depend on.
    KPWAuthManager::Instance().SetRefresher(&login_test::RefreshOverHttp);
    const std::string access = tokens_->Grant();
    // The stored access token is the one just granted, so the first request of a test is accepted
    // unless the test expires it. Without a stored grant no later check would mean much, hence the
    // ASSERT.
    ASSERT_TRUE(login_test::StoreGrant(access, tokens_->refresh_token()));
  }

  void TearDown() override {
    // Requests still running could call back into a test that is ending, so they are waited for
    // before anything is closed.
    EXPECT_TRUE(FinishRequests());
    server_->ReleaseAll();
    state_.Close();
    // The server goes first: its requests are answered by the two services, and the token check
    // reads tokens_. In the other order a late request could reach an object already destroyed.
    server_.reset();
    service_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  // Runs the operation to its one answer.
  Report Run(const Op& op) {
    // The answer lives on this stack frame, so the function must not return while a callback can
    // still come.
    Answer<Report> answer;
    op.call(answer);
    EXPECT_TRUE(answer.Wait()) << op.name;
    // Waiting for the requests to end, and not just for the first answer, gives a second callback
    // time to arrive, so that the count below would show 2 instead of 1.
    EXPECT_TRUE(FinishRequests()) << op.name;
    EXPECT_EQ(1, answer.answers()) << op.name;
    // Success returns the bare record and failure a text starting with "failed", the prefix by
    // which tests tell them apart. The checks above are EXPECTs because an ASSERT cannot be used
    // in a function that returns a value.
    return answer.succeeded() ? answer.value() : Failure(answer.error());
  }

  // The reply of every endpoint from now on.
  void ScriptAll(const gateway::Reply& reply) {
    // Giving every path the same reply lets a table vary the operation without naming its
    // endpoint. A later call replaces the replies for the next row.
    for (const std::string& path : Service::EndpointPaths())
      service_->Script(path, reply);
  }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<Service> service_;
};

// `openssl dgst -sha256 -hmac <secret> -binary | base64 -w0` of the text the gateway signed.
std::string OpensslSignature(const std::string& dir, const std::string& text) {
  // The directory and the secret are put between single quotes in the command below, so neither
  // may contain one.
  const std::string file = dir + "/signed.txt";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // closed before the command reads it. Binary mode keeps the bytes exactly as they were signed.
  std::ofstream(file, std::ios::binary) << text;
  // With -w0, base64 adds neither line breaks nor a final newline, so the output can be compared
  // with the header as it is.
  const std::string command =
      "openssl dgst -sha256 -hmac '" + std::string(pvnet_test::kSecret) + "' -binary < '" + file + "' | base64 -w0";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[128];
  // Each fgets takes at most 127 characters, and the loop joins the pieces. If the pipe did not
  // open, the result stays empty and the caller's comparison fails.
  while (pipe && fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  if (pipe)
    pclose(pipe);
  return out;
}

TEST_F(OrvoConferenceTest, EachOperationPostsItsSignedFormToItsPath) {
  const std::string token = tokens_->access_token();
  const std::string device = CDeviceInfor::GetDeviceHardID();
  ASSERT_FALSE(device.empty());
  using Form = gateway::Form;
  // A form maps each field to the list of its values. Comparing whole forms therefore catches a
  // field sent twice, as a list of two, as well as one left out or added.
  const Form common = {{"access_token", {token}}, {"clientDeviceType", {"Windows"}}, {"deviceId", {device}}};
  // The auth code request carries the token but neither clientDeviceType nor deviceId, so adding
  // the common fields to its rows would make them wrong.
  const Form auth_code = {{"access_token", {token}}, {"corpid", {""}}, {"expires_type", {"repeatable"}}};
  const struct {
    Op op;
    const char* path;
    Form own;  // besides the common fields; the auth code's rows give the whole form
    bool whole = false;
  } cases[] = {
      {Create(), Service::kCreatePath, {{"meetingName", {"周会"}}, {"members", {"[1,2]"}}}},
      {Join(), Service::kJoinPath, {{"meetingCode", {"123456"}}, {"force", {"1"}}}},
      {Ticket(), Service::kTicketPath, {{"expires_type", {"repeatable"}}}},
      {AuthCode(""), Service::kAuthCodePath, auth_code, true},
      {AuthCode("123456"), Service::kAuthCodePath, auth_code, true},
      {Invite(), Service::kInvitePath, {{"meetingCode", {"123456"}}, {"members", {"[3]"}}}},
      {Done1("DepartMeeting", &Conference::DepartMeeting, "uuid-1"),
       Service::kDepartPath,
       {{"meetingUuid", {"uuid-1"}}}},
      {Done1("FinishMeeting", &Conference::FinishMeeting, "uuid-1"),
       Service::kFinishPath,
       {{"meetingUuid", {"uuid-1"}}}},
      {List("2", "20"), Service::kMeetingListPath, {{"currentPage", {"2"}}, {"pageSize", {"20"}}}},
      {Info(), Service::kMeetingInfoPath, {{"meetingCode", {"123456"}}}},
      {Members(), Service::kMemberListPath, {{"meetingCode", {"123456"}}}},
      {Done1("JoinSuccess", &Conference::JoinSuccess, "123456"),
       Service::kJoinSuccessPath,
       {{"meetingCode", {"123456"}}}},
      {Remove(-5), Service::kRemoveMemberPath, {{"meetingCode", {"123456"}}, {"userId", {"-5"}}}},
      {Done1("RefuseMeeting", &Conference::RefuseMeeting, "123456"),
       Service::kRefusePath,
       {{"meetingCode", {"123456"}}}},
  };
  // No meeting 123456 was started here: its state, the join and the invitation into it are scripted.
  service_->Script(Service::kMeetingInfoPath,
                   gateway::Reply::Json(gateway::GatewayOk(R"({"meetingStatus":"during"})")));
  // The join reply fills every text member of the settings records. Create is not scripted and
  // gets the service's own answer.
  service_->Script(Service::kJoinPath, gateway::Reply::Json(gateway::GatewayOk(
                                           R"({"clientAppId":"a","meetingCode":"123456","meetingToken":"t",)"
                                           R"("meetingUuid":"u","meetingDomain":"d","memberUuid":"m"})")));
  service_->Script(Service::kInvitePath, gateway::Reply::Json(gateway::GatewayOk()));
  for (const auto& c : cases) {
    // Earlier rows leave their requests on the server, so each row counts from here. Exactly one
    // more shows that the operation sent a single request and was not rerun.
    const size_t before = server_->requests().size();
    const Report report = Run(c.op);
    EXPECT_EQ(std::string::npos, report.find("failed")) << c.op.name << ": " << report;
    const auto requests = server_->requests();
    ASSERT_EQ(before + 1, requests.size()) << c.op.name;
    const gateway::ReceivedRequest& sent = requests.back();
    EXPECT_EQ("POST", sent.method) << c.op.name;
    EXPECT_EQ(c.path, sent.path) << c.op.name;
    EXPECT_TRUE(sent.accepted) << c.op.name << ": " << sent.refusal_reason;
    EXPECT_TRUE(sent.signature_verified) << c.op.name;
    Form expected = c.own;
    // insert leaves keys that are already there untouched, so a row that named a common field
    // itself would keep its own value. For Invite this yields five fields: meetingCode, members,
    // access_token, clientDeviceType and deviceId.
    if (!c.whole)
      expected.insert(common.begin(), common.end());
    EXPECT_EQ(expected, sent.form) << c.op.name;
  }
  // The gateway's own check of the signature, confirmed once by an independent HMAC.
  const gateway::ReceivedRequest last = server_->requests().back();
  // The last request is the refusal of a meeting, from the final row. One comparison is enough
  // here because the loop has already required signature_verified for each row.
  EXPECT_EQ(last.header("X-Hmac-Auth-Signature"), OpensslSignature(dir_, last.signed_text));
}

TEST_F(OrvoConferenceTest, ARunAfterARefreshSendsTheNewTokenAndTheDeviceFieldsOnce) {
  // Taken before expiry, since access_token() returns a different token once the refresh has run.
  const std::string stale = tokens_->access_token();
  tokens_->ExpireAccessToken();
  EXPECT_EQ(std::string::npos, Run(Create()).find("failed"));
  const auto sent = RequestsTo(Service::kCreatePath);
  // The first request went out with the expired token and the second is the rerun after the
  // refresh. The caller sees neither, only one success.
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(std::vector<std::string>{stale}, sent[0].form.at("access_token"));
  const std::string fresh = tokens_->access_token();
  EXPECT_NE(stale, fresh);
  EXPECT_EQ(std::vector<std::string>{fresh}, sent[1].form.at("access_token"));
  EXPECT_EQ(std::vector<std::string>{"Windows"}, sent[1].form.at("clientDeviceType"));
  // A rerun that appended its fields to the form of the first run would show two values here.
  EXPECT_EQ(1u, sent[1].form.at("deviceId").size());
  EXPECT_TRUE(sent[1].accepted);
}

// With the access token expired and the refresh token revoked, no refresh can succeed. Only the
// first operation still gets a reply from the gateway, so the join has to run before the table;
// any operation put ahead of it would take the 1206.
TEST_F(OrvoConferenceTest, AGivenUpLoginFailsEachOperationAsItsFamilyDoes) {
  tokens_->ExpireAccessToken();
  tokens_->RevokeRefreshToken();
  // The gateway's 1206 comes with the non-zero code: a join parses that refusal as a reply.
  EXPECT_EQ("failed 1206 -1 2", Run(Join()));
  // From then on the queue has no token and hands over an empty text, which fails as a reply that is not JSON.
  const std::string refused = "failed -1 -1 1";
  // The same failure reaches callers in three shapes, read as code, reason, type. Most operations
  // turn the code into 1, the meeting list reports -1 for both code and type, and the join, the
  // ticket and the auth code keep code -1 with type 1. A change to the shared reply handling has
  // to keep these apart.
  const struct {
    Op op;
    std::string expected;
  } cases[] = {
      {Create(), "failed 1 -1 1"},
      {Invite(), "failed 1 -1 1"},
      {Done1("DepartMeeting", &Conference::DepartMeeting, "u"), "failed 1 -1 1"},
      {Info(), "failed 1 -1 1"},
      {Members(), "failed 1 -1 1"},
      {Remove(), "failed 1 -1 1"},
      {Done1("RefuseMeeting", &Conference::RefuseMeeting, "c"), "failed 1 -1 1"},
      {List(), "failed -1 -1 -1"},
      {Join(), refused},
      {Ticket(), refused},
      {AuthCode(), refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Run(c.op)) << c.op.name;
}

TEST_F(OrvoConferenceTest, ReplyOutcomesReachTheCallbacks) {
  conference_test::LogLines log;
  // Without data the create still succeeds, with empty texts and language 0, while chat and
  // speaker stay at 1. A reply whose data is an object gives language 1 instead, as the settings
  // test shows.
  const std::string empty_configs = "code= lang=0 app= token= uuid= domain= member= chat=1 speaker=1";
  // The body is 37 bytes long, so the first expected line is "Parse failed, 37 bytes". The log
  // gives the length and not the page's text.
  gateway::Reply html;
  html.status = 502;
  html.content_type = "text/html";
  html.body = "<html><body>Bad gateway</body></html>";
  const struct {
    const char* label;
    gateway::Reply reply;
    Op op;
    std::string expected;
    // In the failing rows the parser's line comes first and the operation's own line second, and
    // the comparison keeps that order.
    std::vector<std::string> lines;  // all at the error level
  } cases[] = {
      {"an HTML error page",
       html,
       Create(),
       "failed -1 -1 1",
       {"Parse failed, " + std::to_string(html.body.size()) + " bytes",
        "call CreateMeeting, Request Failure, err:-1, msg:-1"}},
      {"a content failure",
       gateway::Reply::Json(R"({"success":true,"content":{"success":false,"responseCode":0}})"),
       Create(),
       "failed 0  3",
       {"ContentErrorProtocol::Parse failed, ", "call CreateMeeting, Request Failure, err:0, msg:"}},
      {"a gateway refusal",
       gateway::Reply::Json(gateway::GatewayError(1500, "busy")),
       Info(),
       "failed 1500 -1 2",
       {"ContentErrorProtocol::Parse failed, -1", "call MeetingInfo, Request Failure, err:1500, msg:-1"}},
      {"no data",
       gateway::Reply::Json(R"({"success":true,"content":{"success":true,"responseCode":0}})"),
       Create(),
       "ok " + empty_configs,
       {}},
      {"data not an object", gateway::Reply::Json(gateway::GatewayOk("[1]")), AuthCode(), "ok  0", {}},
      {"HTTP status not looked at",
       gateway::Reply::Json(gateway::GatewayOk(R"({"ssoTicket":"t1"})"), 500),
       Ticket(),
       "ok ticket=t1",
       {}},
  };
  for (const auto& c : cases) {
    ScriptAll(c.reply);
    // Drops what the previous row logged, so that only this operation's lines are compared.
    log.Take();
    Report report = Run(c.op);
    // Success reports have no prefix of their own, so one is added. An auth code read from data
    // that is an array is empty with expiry 0, so its report " 0" becomes "ok  0" with two spaces.
    if (report.compare(0, 6, "failed") != 0)
      report = "ok " + report;
    EXPECT_EQ(c.expected, report) << c.label;
    std::vector<std::string> lines;
    for (const auto& line : log.Take()) {
      EXPECT_EQ(logging::LOG_ERROR, line.first) << c.label << ": " << line.second;
      lines.push_back(line.second);
    }
    // An empty list also matters: a successful row must log nothing at all from the conference
    // sources.
    EXPECT_EQ(c.lines, lines) << c.label;
  }
}

// Run cannot be used here, because without a success callback no answer would ever arrive to wait
// for.
TEST_F(OrvoConferenceTest, AnInvitationWithoutASuccessCallbackCompletes) {
  service_->Script(Service::kInvitePath, gateway::Reply::Json(gateway::GatewayOk()));
  Answer<Report> failed;
  Conference::Instance().InviteMeeting("123456", "[3]", nullptr, failed.OnFailure());
  // Waiting for the request to reach the gateway first ensures that the checks below judge an
  // invitation that was really sent, and not one still waiting to go.
  ASSERT_TRUE(biz_testing::WaitUntil([this] { return RequestsTo(Service::kInvitePath).size() == 1; }));
  ASSERT_TRUE(FinishRequests());
  // Had the absent callback been turned into a failure, it would be counted here.
  EXPECT_EQ(0, failed.answers());
}

// Calls the operation directly instead of through Run, because Run returns only the report and the
// thread of the answer is checked as well.
TEST_F(OrvoConferenceTest, AClosedPortFailsThroughTheTransfer) {
  Configure("127.0.0.1:" + std::to_string(pvnet_test::ClosedPort()), 443);
  Answer<Report> answer;
  Create().call(answer);
  ASSERT_TRUE(answer.Wait());
  EXPECT_TRUE(answer.failed());
  EXPECT_FALSE(answer.on_file_thread());
  EXPECT_EQ(1, answer.answers());
}

// Texts are taken as they are and a JSON true becomes "true", while the number 7 and null both
// give an empty text. The same table runs for create and join, which must read their settings
// alike.
TEST_F(OrvoConferenceTest, SettingsRecordsReadTheirMembersAsText) {
  const struct {
    const char* data;
    std::string expected;
  } cases[] = {
      {R"({"clientAppId":"a","meetingCode":"c","meetingToken":"t","meetingUuid":"u","meetingDomain":"d",)"
       R"("memberUuid":"m"})",
       "code=c lang=1 app=a token=t uuid=u domain=d member=m chat=1 speaker=1"},
      {R"({"clientAppId":7,"meetingCode":true,"meetingToken":null})",
       "code=true lang=1 app= token= uuid= domain= member= chat=1 speaker=1"},
  };
  for (const auto& c : cases) {
    for (const Op& op : {Create(), Join()}) {
      ScriptAll(gateway::Reply::Json(gateway::GatewayOk(c.data)));
      EXPECT_EQ(c.expected, Run(op)) << op.name << " " << c.data;
    }
  }
  // The expiry is the other way round: it must be a JSON number, so the text "300" reads as 0.
  ScriptAll(gateway::Reply::Json(gateway::GatewayOk(R"({"auth_code":"x","expires_in":"300"})")));
  EXPECT_EQ("x 0", Run(AuthCode()));
  ScriptAll(gateway::Reply::Json(
      gateway::GatewayOk(R"({"meetingId":9,"meetingUuid":"u","meetingCode":5,"meetingStatus":"end"})")));
  // The id 9 is a number and is read, but the code 5 is not a text and stays empty, which leaves
  // the two spaces.
  EXPECT_EQ("9 u  end", Run(Info()));
}

TEST_F(OrvoConferenceTest, MeetingListReadsNumbersFromDecimalTextAndEachElementAfresh) {
  // The three page counts, createTime and onlineMemberNum are read only from decimal text: "2"
  // gives 2, while the number 20 and the text "x" give 0. meetingId is read from a number.
  // hasJoined counts for true and "true", but not for "1" or 1. The elements after the full one
  // show zeros and empty texts, so nothing carries over from the element before. Data that is an
  // object instead of an array gives no elements.
  const struct {
    const char* data;
    std::string expected;
  } cases[] = {
      {R"({"pageSize":20,"currentPage":"2","totalCount":"x"})", "size=0 page=2 total=0"},
      {R"({"pageSize":"20","data":[]})", "size=20 page=0 total=0"},
      {R"({"data":[{"meetingId":5,"meetingUuid":"u","meetingCode":"c","avatar":"a","userName":"n","title":"t",)"
       R"("joinType":"j","createTime":"1700000000","meetingStatus":"s","onlineMemberNum":"3","hasJoined":true},)"
       R"({"hasJoined":"true","createTime":1700000000,"onlineMemberNum":3},{"hasJoined":"1"},{"hasJoined":1}]})",
       "size=0 page=0 total=0 [5 u c a n t j 1700000000 s 3 1] [0       0  0 1] [0       0  0 0]"
       " [0       0  0 0]"},
      {R"({"data":{"meetingId":5}})", "size=0 page=0 total=0"},
  };
  for (const auto& c : cases) {
    ScriptAll(gateway::Reply::Json(gateway::GatewayOk(c.data)));
    EXPECT_EQ(c.expected, Run(List())) << c.data;
  }
}

TEST_F(OrvoConferenceTest, MemberTimesMoveOntoTheLocalClock) {
  // A server clock 100 seconds behind gives an offset of 100, so 1000 becomes 1100 and 2000
  // becomes 2100. If the second turns before the client reads its clock, the offset is 101.
  const long long behind = static_cast<long long>(time(nullptr)) - 100;
  const std::string member =
      R"({"memberId":1,"userId":10002,"avatar":"a","userName":"n","orgInfo":"o","acceptStatus":"s",)"
      R"("startCallTime":1000,"callExpireTime":2000,"memberUuid":"m"})";
  // A server time that is 0, absent or sent as text gives no offset, and the times stay as sent.
  // In the last row the offset is the whole present time, far more than the 807 that separate the
  // expiry from the largest int64.
  const struct {
    std::string data;
    int64_t start;
    int64_t expire;
    bool clock_read;  // the offset depends on the clock at reading: within a second either way
  } cases[] = {
      {R"({"serverTime":0,"members":[)" + member + "]}", 1000, 2000, false},
      {R"({"members":[)" + member + "]}", 1000, 2000, false},
      {R"({"serverTime":"5","members":[)" + member + "]}", 1000, 2000, false},
      {R"({"serverTime":)" + std::to_string(behind) + R"(,"members":[)" + member + R"(,{"memberId":2}]})", 1100, 2100,
       true},
      // Numbers whose offset or sum would overflow leave the times as sent.
      {R"({"serverTime":-9223372036854775808,"members":[)" + member + "]}", 1000, 2000, false},
      {R"({"serverTime":1,"members":[{"memberId":1,"userId":10002,"avatar":"a","userName":"n","orgInfo":"o",)"
       R"("acceptStatus":"s","startCallTime":9223372036854775807,"callExpireTime":9223372036854775000,)"
       R"("memberUuid":"m"}]})",
       INT64_MAX, 9223372036854775000, false},
  };
  for (const auto& c : cases) {
    ScriptAll(gateway::Reply::Json(gateway::GatewayOk(c.data)));
    // Fresh for each row: if the operation failed, the vector would stay empty and the ASSERT
    // below would stop the test before got[0] is read.
    std::vector<Conference::VideoConfMemberListNode> got;
    Run(Members(&got));
    ASSERT_FALSE(got.empty()) << c.data;
    const auto& node = got[0];
    EXPECT_EQ(1, node.member_id);
    EXPECT_EQ(10002, node.user_id);
    EXPECT_EQ("a n o s m", node.avatar + " " + node.user_name + " " + node.org_info + " " + node.accept_status + " " +
                               node.member_uuid);
    if (c.clock_read) {
      EXPECT_NEAR(c.start, node.start_call_time, 1) << c.data;
      // Both times get the same offset, so their distance of 1000 is exact even when the offset
      // itself is a second off.
      EXPECT_EQ(node.start_call_time + 1000, node.call_expire_time) << c.data;
      ASSERT_EQ(2u, got.size());
      EXPECT_EQ(node.start_call_time - 1000, got[1].start_call_time) << "a missing time still gets the offset";
      EXPECT_EQ("", got[1].user_name);
    } else {
      EXPECT_EQ(c.start, node.start_call_time) << c.data;
      EXPECT_EQ(c.expire, node.call_expire_time) << c.data;
    }
  }
}

TEST_F(OrvoConferenceTest, TheMeetingPageOpensOnlyForAnAuthCodeTheGatewayIssued) {
  const std::string issued = Run(AuthCode("123456"));
  // The report is the code, a space and the expiry, so cutting at the first space leaves the code:
  // "x 0" would give "x".
  const std::string code = issued.substr(0, issued.find(' '));
  ASSERT_TRUE(service_->IssuedAuthCode(code)) << issued;
  httplib::SSLClient client("127.0.0.1", server_->port());
  // The client checks the gateway's certificate against the CA file in the fixture's directory, so
  // these requests also need a valid TLS connection.
  client.set_ca_cert_path(Path("ca.pem").c_str());
  client.enable_server_certificate_verification(true);
  const struct {
    std::string query;
    int status;
  } cases[] = {
      {"m_code=123456&AUTH_CODE=" + code + "&videoMute=0&audioMute=1&deviceTest=0", 200},
      {"m_code=123456&AUTH_CODE=forged", 403},
      {"m_code=123456", 403},
  };
  std::vector<std::string> queries;
  for (const auto& c : cases) {
    auto reply = client.Get((std::string(Service::kMeetingPagePath) + "?" + c.query).c_str());
    // The result is empty when the transfer itself failed, so it is checked before reply is
    // dereferenced.
    ASSERT_TRUE(reply) << c.query;
    EXPECT_EQ(c.status, reply->status) << c.query;
    // A refusal is an HTML page too, so only the status tells an opened meeting from a refused
    // one.
    EXPECT_NE(std::string::npos, reply->body.find("<html")) << c.query;
    queries.push_back(c.query);
  }
  // The service records refused queries as well as accepted ones, in order and exactly as sent, so
  // all three must be there.
  EXPECT_EQ(queries, service_->page_queries());
}

}  // namespace
}  // namespace biz
