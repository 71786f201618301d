// The local gateway's meetings as the conference server keeps them: only the host and the members join or invite
// into a running meeting, whose number cannot be guessed, and an auth code opens the meeting page only within the
// lifetime its answer states.
#include "tools/gateway/conference_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/tests/unsigned_gateway_post.h"

namespace gateway {
namespace {

using Clock = std::chrono::steady_clock;

class ConferenceServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/gateway_conference_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    GatewayServer::Options options;
    options.secret = "";
    server_ = std::make_unique<GatewayServer>(options);
    service_ = std::make_unique<ConferenceService>(*server_);
    // The caller's account is the number its token names.
    service_->set_account_of([](const ReceivedRequest& request) {
      const std::string token = request.field("access_token");
      return token.empty() ? int64_t{0} : std::stoll(token);
    });
    service_->set_push([this](int64_t uid, const std::string& channel, const std::string& payload) {
      std::lock_guard<std::mutex> lock(mutex_);
      pushes_.push_back(std::to_string(uid) + " " + channel + " " + payload);
      return true;
    });
    service_->set_clock([this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return now_;
    });
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
  }
  void TearDown() override {
    server_->Stop();
    service_.reset();
    server_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The endpoint's answer as `account` sends it: its "data" as JSON text, or "refused <code>".
  std::string Call(int64_t account, const char* path, std::map<std::string, std::string> form) {
    form["access_token"] = std::to_string(account);
    rapidjson::Document reply = gateway_testing::UnsignedGatewayPost(
        server_->port(), dir_ + "/ca.pem", server_->options().api_key, path, form, "en", ++nonce_);
    if (!reply.IsObject() || !reply.HasMember("content"))
      return "no answer";
    const rapidjson::Value& content = reply["content"];
    if (content["responseCode"].GetInt() != 0)
      return "refused " + std::to_string(content["responseCode"].GetInt());
    const rapidjson::Value& data = content["data"];
    if (data.IsObject() && data.HasMember("meetingCode"))
      return data["meetingCode"].GetString();
    if (data.IsObject() && data.HasMember("auth_code"))
      return data["auth_code"].GetString() + std::string(" ") + std::to_string(data["expires_in"].GetInt());
    return "ok";
  }
  std::vector<std::string> TakePushes() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(pushes_);
    return taken;
  }
  void Pass(std::chrono::seconds time) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += time;
  }
  // The meeting page or its end, as the meeting window loads them: status and body.
  httplib::Result Load(const char* path, const std::string& code, const std::string& auth_code) {
    httplib::SSLClient client("127.0.0.1", server_->port());
    client.set_ca_cert_path((dir_ + "/ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    return client.Get((std::string(path) + "?m_code=" + code + "&AUTH_CODE=" + auth_code).c_str());
  }
  static std::string Invitation(int64_t uid, const std::string& code, int64_t inviter) {
    return std::to_string(uid) + " video {\"meetingId\":\"" + code +
           "\",\"remindMsg\":\"邀请您加入视频会议\",\"senderUid\":\"" + std::to_string(inviter) +
           "\",\"windowId\":\"meeting-" + code + "-" + std::to_string(uid) + "\"}";
  }

  std::string dir_;
  std::unique_ptr<GatewayServer> server_;
  std::unique_ptr<ConferenceService> service_;
  std::mutex mutex_;
  std::vector<std::string> pushes_;
  Clock::time_point now_ = Clock::now();
  int nonce_ = 0;
};

TEST_F(ConferenceServiceTest, OnlyTheHostAndTheMembersInviteIntoARunningMeeting) {
  const std::string code = Call(10001, ConferenceService::kCreatePath, {{"meetingName", "周会"}, {"members", ""}});
  ASSERT_FALSE(code.empty());
  const struct {
    const char* label;
    int64_t inviter;
    std::string code;
    const char* members;
    std::string answer;
    std::vector<std::string> pushes;
  } cases[] = {
      {"an outsider", 10003, code, "10004", "refused 40301", {}},
      {"the host", 10001, code, "10002", "ok", {Invitation(10002, code, 10001)}},
      {"an invited member", 10002, code, "10004,10001", "ok", {Invitation(10004, code, 10002)}},
      {"the outsider again", 10003, code, "10005", "refused 40301", {}},
      {"a meeting nobody started", 10001, "999999", "10002", "refused 40401", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.answer,
              Call(c.inviter, ConferenceService::kInvitePath, {{"meetingCode", c.code}, {"members", c.members}}));
    EXPECT_EQ(c.pushes, TakePushes());
  }
  // Who declines is no member any more, and a new invitation reaches them.
  EXPECT_EQ("ok", Call(10004, ConferenceService::kRefusePath, {{"meetingCode", code}}));
  EXPECT_EQ("refused 40301",
            Call(10004, ConferenceService::kInvitePath, {{"meetingCode", code}, {"members", "10005"}}));
  EXPECT_EQ("ok", Call(10001, ConferenceService::kInvitePath, {{"meetingCode", code}, {"members", "10004"}}));
  EXPECT_EQ(std::vector<std::string>{Invitation(10004, code, 10001)}, TakePushes());
  // An invited member joins and invites on.
  EXPECT_EQ(code, Call(10004, ConferenceService::kJoinPath, {{"meetingCode", code}, {"force", "1"}}));
  EXPECT_EQ("ok", Call(10004, ConferenceService::kInvitePath, {{"meetingCode", code}, {"members", "10007"}}));
  EXPECT_EQ(std::vector<std::string>{Invitation(10007, code, 10004)}, TakePushes());
  // An ended meeting invites nobody, whoever asks.
  EXPECT_EQ("ok", Call(10001, ConferenceService::kFinishPath, {{"meetingUuid", "meeting-uuid-" + code}}));
  EXPECT_EQ(3u, TakePushes().size());
  EXPECT_EQ("ok", Call(10002, ConferenceService::kInvitePath, {{"meetingCode", code}, {"members", "10008"}}));
  EXPECT_TRUE(TakePushes().empty());
}

// A meeting's number tells nothing of the next one, and knowing it is not enough to join: an outsider who has it
// (or the numbers next to it) neither joins nor invites, an invited member does.
TEST_F(ConferenceServiceTest, OnlyTheInvitedJoinAMeetingWhoseNumberCannotBeGuessed) {
  std::set<std::string> codes;
  for (int i = 0; i < 20; ++i) {
    const std::string code = Call(10001, ConferenceService::kCreatePath, {{"meetingName", "周会"}, {"members", ""}});
    ASSERT_EQ(12u, code.size()) << code;
    ASSERT_EQ(std::string::npos, code.find_first_not_of("0123456789")) << code;
    codes.insert(code);
  }
  ASSERT_EQ(20u, codes.size());
  // Twenty numbers drawn at random fall close to one another (within a thousand) almost never.
  int64_t closest = INT64_MAX;
  for (auto it = codes.begin(); std::next(it) != codes.end(); ++it)
    closest = std::min<int64_t>(closest, std::stoll(*std::next(it)) - std::stoll(*it));
  EXPECT_GT(closest, 1000);

  const std::string code = *codes.begin();
  const std::string next = std::to_string(std::stoll(code) + 1);
  EXPECT_EQ("ok", Call(10001, ConferenceService::kInvitePath, {{"meetingCode", code}, {"members", "10002"}}));
  TakePushes();
  const struct {
    const char* label;
    int64_t account;
    std::string code;
    std::string answer;
  } cases[] = {
      {"an outsider with the number", 10003, code, "refused 40301"},
      {"an outsider trying the next number", 10003, next, "refused 40401"},
      {"the invited member", 10002, code, code},
      {"the host", 10001, code, code},
      {"the outsider again", 10003, code, "refused 40301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.answer, Call(c.account, ConferenceService::kJoinPath, {{"meetingCode", c.code}, {"force", "1"}}));
  }
  // Refused, the outsider is no member: their invitation reaches nobody.
  EXPECT_EQ("refused 40301",
            Call(10003, ConferenceService::kInvitePath, {{"meetingCode", code}, {"members", "10005"}}));
  EXPECT_TRUE(TakePushes().empty());
}

TEST_F(ConferenceServiceTest, AnAuthCodeOpensTheMeetingPageWithinItsLifetimeAndItsPageKeepsIt) {
  const std::string code = Call(10001, ConferenceService::kCreatePath, {{"meetingName", "周会"}, {"members", ""}});
  const auto auth_code_of = [this, &code](int64_t account) {
    const std::string answer = Call(account, ConferenceService::kAuthCodePath, {{"corpid", ""}});
    EXPECT_EQ(" 300", answer.substr(answer.find(' '))) << answer;
    return answer.substr(0, answer.find(' '));
  };
  const std::string host_code = auth_code_of(10001);
  const std::string late_code = auth_code_of(10001);
  const std::string member_code = auth_code_of(10002);
  // Nothing to guess from the codes issued before.
  EXPECT_NE(host_code, late_code);
  EXPECT_GE(host_code.size(), 32u);

  Pass(std::chrono::seconds(ConferenceService::kAuthCodeLifetimeSeconds - 1));
  auto host_page = Load(ConferenceService::kMeetingPagePath, code, host_code);
  ASSERT_TRUE(host_page);
  EXPECT_EQ(200, host_page->status);
  EXPECT_NE(std::string::npos, host_page->body.find("vonmir.conference.onInviteClick()")) << host_page->body;
  EXPECT_NE(std::string::npos, host_page->body.find("邀请成员"));
  EXPECT_NE(std::string::npos, host_page->body.find("结束会议"));
  auto member_page = Load(ConferenceService::kMeetingPagePath, code, member_code);
  ASSERT_TRUE(member_page);
  EXPECT_NE(std::string::npos, member_page->body.find("邀请成员"));
  EXPECT_EQ(std::string::npos, member_page->body.find("结束会议"));

  Pass(std::chrono::seconds(1));
  auto late = Load(ConferenceService::kMeetingPagePath, code, late_code);
  ASSERT_TRUE(late);
  EXPECT_EQ(403, late->status);
  EXPECT_NE(std::string::npos, late->body.find("会议授权码已过期")) << late->body;
  // A code that never opened the page ends nothing once it ran out; the host's page ends the meeting an hour on.
  auto refused = Load(ConferenceService::kMeetingEndPath, code, late_code);
  ASSERT_TRUE(refused);
  EXPECT_EQ(403, refused->status);
  Pass(std::chrono::hours(1));
  auto ended = Load(ConferenceService::kMeetingEndPath, code, host_code);
  ASSERT_TRUE(ended);
  EXPECT_EQ(200, ended->status);
  EXPECT_NE(std::string::npos, ended->body.find("会议已结束")) << ended->body;
}

}  // namespace
}  // namespace gateway
