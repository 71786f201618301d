// The directory's tree over HTTPS, as the contacts page walks it: a unit's sub-units and its people, paged, read
// back with a plain client and RapidJSON.
#include "tools/gateway/directory_service.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "tools/gateway/tests/unsigned_gateway_post.h"
#include "tools/gateway/token_service.h"

namespace gateway {
namespace {

const char kUnits[] = "/rpc/vds/pageSubOrganizations";
const char kPeople[] = "/rpc/fusion/pageSearchGovEmployeeAccount";

class DirectoryTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/directory_tree_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    GatewayServer::Options options;
    options.secret.clear();  // signatures are the server test's concern
    server_ = std::make_unique<GatewayServer>(options);
    tokens_ = std::make_unique<TokenService>(*server_);
    directory_ = std::make_unique<DirectoryService>(*server_, *tokens_);
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
    token_ = tokens_->Grant();
  }
  void TearDown() override {
    server_->Stop();
    unlink((dir_ + "/ca.pem").c_str());
    rmdir(dir_.c_str());
  }

  // The parsed reply of a gateway POST of `form` (with the current token unless `form` names one) to `path`.
  rapidjson::Document Post(const std::string& path, std::map<std::string, std::string> form,
                           const std::string& language = "en") {
    form.emplace("access_token", token_);
    rapidjson::Document doc = gateway_testing::UnsignedGatewayPost(server_->port(), dir_ + "/ca.pem", "test-api-key",
                                                                   path, form, language, ++nonce_);
    EXPECT_FALSE(doc.IsNull()) << path;
    return doc;
  }

  // What a paged reply holds: "total:first,second" by `key`, or "error <code> <message>".
  static std::string Summary(const rapidjson::Document& doc, std::string (*key)(const rapidjson::Value&)) {
    if (!doc.IsObject() || !doc.HasMember("content"))
      return "refused";
    const rapidjson::Value& content = doc["content"];
    if (content["responseCode"].GetInt() != 0)
      return "error " + std::to_string(content["responseCode"].GetInt()) + " " + content["responseMessage"].GetString();
    const rapidjson::Value& data = content["data"];
    std::string out = std::to_string(data["totalCount"].GetInt()) + ":";
    for (const rapidjson::Value& item : data["data"].GetArray())
      out += (out.back() == ':' ? "" : ",") + key(item);
    return out;
  }
  // A unit as "code name parent leaf".
  static std::string Unit(const rapidjson::Value& unit) {
    return std::string(unit["organizationCode"].GetString()) + " " + unit["organizationName"].GetString() + " <" +
           unit["parentCode"].GetString() + "> " + (unit["leaf"].GetBool() ? "leaf" : "branch");
  }
  // A person as "account id name", read where the contacts page reads them.
  static std::string Person(const rapidjson::Value& account) {
    return std::to_string(account["account"]["id"].GetInt64()) + " " + account["employee"]["employeeName"].GetString();
  }

  std::string dir_;
  std::unique_ptr<GatewayServer> server_;
  std::unique_ptr<TokenService> tokens_;
  std::unique_ptr<DirectoryService> directory_;
  std::string token_;
  int nonce_ = 0;
};

TEST_F(DirectoryTreeTest, AUnitOpensIntoItsSubUnitsAndItsPeople) {
  struct Case {
    const char* path;
    std::map<std::string, std::string> form;
    std::string expected;
  };
  const Case cases[] = {
      {kUnits, {}, "1:ORG-1 本地 单位 <> branch"},
      {kUnits, {{"organizationCode", "ORG-1"}}, "1:ORG-1-1 办公室 <ORG-1> leaf"},
      {kUnits, {{"organizationCode", "ORG-1-1"}}, "0:"},
      {kPeople, {{"organizationCode", "ORG-1"}}, "2:10001 Demo 用户,10002 同事 二"},
      {kPeople, {{"organizationCode", "ORG-1-1"}}, "0:"},
      {kPeople, {{"keyword", "同事"}}, "1:10002 同事 二"},
      {kPeople, {{"keyword", "TongShiEr"}}, "1:10002 同事 二"},
      {kPeople, {{"keyword", "tongshi er"}}, "1:10002 同事 二"},
      {kPeople, {{"keyword", "demo"}, {"organizationCode", "ORG-1"}}, "1:10001 Demo 用户"},
      {kPeople, {{"keyword", "demo"}, {"organizationCode", "ORG-1-1"}}, "0:"},
      {kPeople, {{"mobile", "13900000002"}}, "1:10002 同事 二"},
      {kPeople, {{"mobile", "1390000000"}}, "0:"},
      {kPeople, {{"keyword", "nobody"}}, "0:"},
  };
  for (const Case& c : cases) {
    std::string form;
    for (const auto& field : c.form)
      form += field.first + "=" + field.second + " ";
    EXPECT_EQ(c.expected, Summary(Post(c.path, c.form), c.path == kUnits ? &Unit : &Person)) << c.path << " " << form;
  }
}

TEST_F(DirectoryTreeTest, PagesCountFromOneAndABadPageIsRefusedInTheClientsLanguage) {
  for (int64_t id = 10003; id <= 10005; ++id) {
    DirectoryPerson person;
    person.account_id = id;
    person.employee_code = "E" + std::to_string(id);
    person.name = "人员 " + std::to_string(id);
    directory_->SetPerson(person);
  }
  struct Case {
    std::map<std::string, std::string> form;
    std::string language;
    std::string expected;
  };
  const Case cases[] = {
      {{{"pageSize", "2"}}, "en", "5:10001 Demo 用户,10002 同事 二"},
      {{{"pageNo", "2"}, {"pageSize", "2"}}, "en", "5:10003 人员 10003,10004 人员 10004"},
      {{{"pageNo", "3"}, {"pageSize", "2"}}, "en", "5:10005 人员 10005"},
      {{{"pageNo", "4"}, {"pageSize", "2"}}, "en", "5:"},
      // A page number whose first item lies beyond any index must not wrap round to an earlier page.
      {{{"pageNo", "999999999999999999"}, {"pageSize", "100"}}, "en", "5:"},
      {{{"pageNo", "0"}}, "en", "error 40001 bad pageNo or pageSize"},
      {{{"pageSize", "101"}}, "en", "error 40001 bad pageNo or pageSize"},
      {{{"pageSize", "x"}}, "zh-CN,zh", "error 40001 页码或每页条数有误"},
      {{{"pageNo", "-1"}}, "en", "error 40001 bad pageNo or pageSize"},
  };
  for (const Case& c : cases) {
    auto form = c.form;
    form["organizationCode"] = "ORG-1";
    EXPECT_EQ(c.expected, Summary(Post(kPeople, form, c.language), &Person))
        << testing::PrintToString(c.form) << " " << c.language;
  }
  EXPECT_EQ("error 40001 bad pageNo or pageSize", Summary(Post(kUnits, {{"pageSize", "0"}}), &Unit));
}

TEST_F(DirectoryTreeTest, AnUnknownUnitOrAnOldTokenIsRefused) {
  EXPECT_EQ("error 40401 单位不存在", Summary(Post(kUnits, {{"organizationCode", "ORG-9"}}, "zh-CN"), &Unit));
  directory_->SetUnits({{"T", "顶层", ""}, {"T-1", "一处", "T"}, {"T-1-1", "一科", "T-1"}});
  EXPECT_EQ("1:T 顶层 <> branch", Summary(Post(kUnits, {}), &Unit));
  EXPECT_EQ("1:T-1 一处 <T> branch", Summary(Post(kUnits, {{"organizationCode", "T"}}), &Unit));
  EXPECT_EQ("1:T-1-1 一科 <T-1> leaf", Summary(Post(kUnits, {{"organizationCode", "T-1"}}), &Unit));
  // Renewed: the pair it replaces is no longer accepted.
  const std::string old = token_;
  tokens_->RefreshJson(tokens_->refresh_token());
  token_ = tokens_->access_token();
  ASSERT_NE(old, token_);
  for (const char* path : {kUnits, kPeople}) {
    rapidjson::Document doc = Post(path, {{"access_token", old}});
    ASSERT_TRUE(doc.IsObject()) << path;
    EXPECT_FALSE(doc["success"].GetBool()) << path;
    EXPECT_FALSE(doc.HasMember("content")) << path;
  }
}

// Two clients signed in at once, as the demo and the colleague: each session's "who am I" and the cards it reads
// name its own account, whichever signed in last.
TEST_F(DirectoryTreeTest, EachSessionIsAnsweredAsItsOwnAccount) {
  const std::string demo = token_;
  rapidjson::Document grant;
  grant.Parse(tokens_->GrantLoginJson(Grantee{10002, "E10002"}).c_str());
  ASSERT_TRUE(grant.IsObject() && grant.HasMember("access_token"));
  const std::string colleague = grant["access_token"].GetString();
  ASSERT_NE(demo, colleague);
  struct Case {
    std::string token;
    int64_t account;
  };
  // Twice over, the last sign-in first and then the earlier one.
  const Case cases[] = {{colleague, 10002}, {demo, 10001}, {colleague, 10002}, {demo, 10001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    rapidjson::Document me = Post("/rpc/fusion/getGovEmployeeAccountByEmployeeCode", {{"access_token", c.token}});
    ASSERT_TRUE(me.IsObject() && me.HasMember("content"));
    EXPECT_EQ(c.account, me["content"]["data"]["account"]["id"].GetInt64());
    rapidjson::Document card =
        Post("/rpc/fusion/client/getGovUserById", {{"access_token", c.token}, {"vieweeAccountId", "10001"}});
    ASSERT_TRUE(card.IsObject() && card.HasMember("content"));
    EXPECT_EQ(c.account, card["content"]["data"]["viewAccountId"].GetInt64());
  }
}

// The people of one's own unit are contacts on their cards, so that the contacts page shows their cards in full;
// one's own card and a person of another unit are not.
TEST_F(DirectoryTreeTest, TheCardsOfOnesOwnUnitAreContacts) {
  DirectoryPerson stranger;
  stranger.account_id = 10003;
  stranger.employee_code = "E10003";
  stranger.account = "stranger";
  stranger.name = "外 单位";
  stranger.organization_code = "ORG-2";
  stranger.organization_name = "外 单位";
  directory_->SetPerson(stranger);
  rapidjson::Document grant;
  grant.Parse(tokens_->GrantLoginJson(Grantee{10002, "E10002"}).c_str());
  ASSERT_TRUE(grant.IsObject() && grant.HasMember("access_token"));
  const std::string colleague = grant["access_token"].GetString();
  struct Case {
    std::string viewer_token;
    std::string viewee;
    bool contact;
  };
  const Case cases[] = {
      {token_, "10002", true}, {colleague, "10001", true}, {token_, "10001", false}, {token_, "10003", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewee);
    rapidjson::Document card =
        Post("/rpc/fusion/client/getGovUserById", {{"access_token", c.viewer_token}, {"vieweeAccountId", c.viewee}});
    ASSERT_TRUE(card.IsObject() && card.HasMember("content"));
    const rapidjson::Value& data = card["content"]["data"];
    ASSERT_TRUE(data.IsObject() && data.HasMember("contact"));
    EXPECT_EQ(c.contact, data["contact"].GetBool());
  }
}

}  // namespace
}  // namespace gateway
