// The directory search family from the client's own page: A (10001, tenant 20001) is signed in on the local
// gateway, whose two search endpoints record what they are sent.
#include "vonmir_jsapi_handlers/browser/pz_search_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vonmir_jsapi_handlers/browser/tests/directory_family_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::BodyAnswer;
using family_testing::BodyFor;
using family_testing::Form;
using family_testing::HasLine;
using family_testing::kPhone;
using family_testing::RefusedAnswer;
using Texts = std::vector<std::string>;

// These two arrays serve as route, as key for BodyFor and FormsTo, and as the mark of which search
// a row is about.
const char kPeople[] = "/rpc/fusion/pageSearchGovEmployeeAccount";
const char kOrganizations[] = "/rpc/fusion/organization/pageSearchGovOrganization";

struct Search {
  const char* api;
  const char* path;
};
// Stores the addresses of the arrays above. The tests below compare path with == against those
// names, which compares pointers and works only as long as the rows refer to the same arrays.
const Search kSearches[] = {{"searchContact", kPeople}, {"searchOrganization", kOrganizations}};

class PzSearchFamilyTest : public family_testing::DirectoryFamilyTest {
 protected:
  void SetUp() override {
    DirectoryFamilyTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so it has to be checked
    // here before Serve uses what the base was to prepare.
    if (HasFatalFailure())
      return;
    Serve({kPeople, kOrganizations});
  }
};

TEST_F(PzSearchFamilyTest, TheUsersTenantIsAddedUnlessThePageGaveOne) {
  struct Case {
    const char* arguments;
    Form form;  // without the token
  } cases[] = {
      {R"('{"keyword":"Bo","pageSize":20}')", {{"keyword", {"Bo"}}, {"pageSize", {"20"}}, {"tenantId", {"20001"}}}},
      {R"('{"tenantId":"777","keyword":"Bo"}')", {{"keyword", {"Bo"}}, {"tenantId", {"777"}}}},
      {R"('{"tenantId":42}')", {{"tenantId", {"42"}}}},
      // Arrays go out as one value per element; null and nested arrays are left out.
      {R"('{"orgCodes":["a","b",null,["c"]],"empty":[]}')", {{"orgCodes", {"a", "b"}}, {"tenantId", {"20001"}}}},
      {"'{}'", {{"tenantId", {"20001"}}}},
  };
  for (const Search& search : kSearches) {
    for (const Case& c : cases) {
      // Remembers how many requests came earlier, so FormsTo looks at those of this call alone and
      // the rounds do not mix.
      const size_t before = gateway_->requests().size();
      EXPECT_EQ(Call(page_, std::string("pzSearch.") + search.api, c.arguments),
                Texts{BodyAnswer(BodyFor(search.path))})
          << search.api << " " << c.arguments;
      Form wanted = c.form;
      // The token is known only at run time, so it is added to a copy of the row's form.
      wanted["access_token"] = {tokens_->access_token()};
      // Comparing with a list of one form also proves that the call sent exactly one request. A
      // tenant given as the number 42 goes out as the text 42 and still keeps the user's 20001
      // from being added.
      EXPECT_EQ(FormsTo(search.path, before), std::vector<Form>{wanted}) << search.api << " " << c.arguments;
    }
  }
}

TEST_F(PzSearchFamilyTest, ParametersThatDoNotParseAreRefusedUnsent) {
  const size_t before = gateway_->requests().size();
  for (const Search& search : kSearches) {
    const std::string api = std::string("pzSearch.") + search.api;
    // These are no argument, broken JSON, an empty text, a trailing comma, text after the object,
    // an object instead of its JSON text, two arguments, and valid JSON that is not an object.
    for (const char* arguments :
         {"", "'{'", "''", R"('{"a":1,}')", R"('{"a":1} x')", "{keyword: 'Bo'}", R"('{"a":1}', '{}')", "'[1]'"}) {
      EXPECT_EQ(Call(page_, api, arguments), Texts{RefusedAnswer("vonmir." + api)}) << api << " " << arguments;
    }
  }
  // Checked once after all sixteen calls: a single request sent by one of them would raise the
  // count.
  EXPECT_EQ(gateway_->requests().size(), before);
}

TEST_F(PzSearchFamilyTest, GroupSearchIsRefused) {
  // Even parameters that the other two searches accept are refused here, so the refusal does not
  // depend on parsing.
  for (const char* arguments : {"", "'{}'", R"('{"keyword":"g"}')"})
    EXPECT_EQ(Call(page_, "pzSearch.searchGroup", arguments), Texts{RefusedAnswer("vonmir.pzSearch.searchGroup")});
}

TEST_F(PzSearchFamilyTest, AnyBodyIsHandedBackUnreadAndNeverLogged) {
  for (const std::string& body : {std::string(), std::string("not json"), BodyFor(kPeople)}) {
    for (const Search& search : kSearches) {
      // Replaces the route for this round. The body is captured by value because the route
      // outlives the loop variable it came from.
      gateway_->Route(search.path, gateway::Check::kGateway,
                      [body](const gateway::ReceivedRequest&) { return gateway::Reply::Json(body); });
      logs_->Take();
      // The phone number goes into the request, so the log check below covers what the page sent
      // as well as what came back.
      EXPECT_EQ(Call(page_, std::string("pzSearch.") + search.api, std::string("'{\"mobile\":\"") + kPhone + "\"}'"),
                Texts{BodyAnswer(body)})
          << search.api << " " << body;
      // Take empties the log, so the lines are kept for both checks.
      const Texts lines = logs_->Take();
      EXPECT_FALSE(HasLine(lines, kPhone)) << search.api;
      if (search.path == kPeople) {
        // The log gives the length of the answer, for instance 8 bytes for "not json", and 0 bytes
        // for the empty body.
        EXPECT_TRUE(HasLine(lines, "[KPW - Contact] SearchContact Input: " + std::to_string(body.size()) + " bytes"))
            << body;
      }
    }
  }
}

TEST_F(PzSearchFamilyTest, AFailedRequestAnswersTheErrorAsStored) {
  // Points the client at a port where nothing listens, so the connection fails and no HTTP answer
  // exists.
  biz::pvnet_test::ConfigureClient("127.0.0.1:" + std::to_string(biz::pvnet_test::ClosedPort()), 443,
                                   dir_ + "/general.ini");
  for (const Search& search : kSearches) {
    logs_->Take();
    // On failure the page gets one error object alone, not a null followed by a body, and its
    // message may be empty.
    EXPECT_EQ(Call(page_, std::string("pzSearch.") + search.api, "'{}'"), Texts{R"([{"code":-1,"message":""}])"})
        << search.api;
    // Comparing two booleans checks both directions: the organization search must log this line
    // and the contact search must not.
    EXPECT_EQ(HasLine(logs_->Take(), "SearchOrganization failed."), search.path == kOrganizations) << search.api;
  }
  // Restore the gateway address, since the closed port would otherwise stay configured when the
  // test ends.
  biz::pvnet_test::ConfigureClient(gateway_->host(), 443, dir_ + "/general.ini");
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
