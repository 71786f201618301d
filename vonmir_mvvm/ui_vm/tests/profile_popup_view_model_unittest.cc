// The profile card's view-model: the card dictionary built from directory cards, the two decoders against
// fixtures made with `openssl enc -aes-128-ecb` under the key of the shipped general.ini, the jump to the
// contacts page between recording views, and the action table's refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "biz/application/general_config.h"
#include "biz/contact/contact_define.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/login/kpw_auth_manager.h"
#include "cef_jsapi/tests/log_capture.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "utility/json_parse.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"
#include "vonmir_ui/testing/test_views.h"

namespace client_zell {
namespace {

using namespace profile_popup_view_mode;

// The fixture signs in as kOwnId, and PeerCard describes kPeerId. Passing kPeerId as the viewer
// therefore turns the same card into the viewer's own.
constexpr int64_t kOwnId = 10001;
constexpr int64_t kPeerId = 10002;

// The function-local static loads the ini once per process, while the check runs on each call. A
// failed load is thus reported in every test that asks for the configuration, not just the first.
// ASSERT_TRUE returns from this helper only; the calling test carries on.
void LoadShippedConfig() {
  static const bool loaded = biz::GeneralConfig::Instance().LoadLocalConfig(
      std::string(VONMIR_SOURCE_DIR) + "/resources/general.ini", biz::DISTRIBUTION);
  ASSERT_TRUE(loaded);
}

// Sets has and visible besides the two texts, so a label made here with an empty value is a
// visible label without text rather than an absent one.
biz::RichLabel Label(const std::wstring& code, const std::wstring& value) {
  biz::RichLabel label;
  label.has = true;
  label.visible = true;
  label.code = code;
  label.value = value;
  return label;
}

// Organisation, unit and department get different codes and names, so an expected value shows
// which label a row was read from. The extra property's code becomes the end of its row's key:
// "office" gives auth_orgs_0_office.
biz::GovUserDataPosition FullPosition() {
  biz::GovUserDataPosition position;
  position.isMainJob = true;
  position.organization = Label(L"ORG-1", L"Ministry");
  position.unit = Label(L"UNIT-1", L"Finance Office");
  position.department = Label(L"DEPT-1", L"Budget");
  position.job = Label(L"", L"Clerk");
  position.phoneNumber = Label(L"", L"010-1234");
  position.address = Label(L"", L"1 Main Street");
  position.email = Label(L"", L"clerk@example.org");
  position.extProperties.push_back(Label(L"office", L"Room 7"));
  return position;
}

// The starting point that the dictionary cases alter. The two domain codes differ, which brings in
// the vieweeDomainTag row, and a memo together with opMemo brings in memoValue. Returned by value,
// so a change made for one case cannot reach the next.
biz::GovUserData PeerCard() {
  biz::GovUserData card;
  card.viewDomainCode = L"dom-a";
  card.vieweeDomainCode = L"dom-b";
  card.vieweeDomainTag = L"Other domain";
  card.vieweeAccountId = kPeerId;
  card.vieweeEmployeeCode = L"EMP-2";
  card.name = Label(L"", L"Colleague");
  card.gender = Label(L"1", L"");
  card.avatar = Label(L"", L"media-9");
  card.contact = true;
  card.contactStatus = Label(L"FRIEND", L"");
  card.memo = Label(L"", L"Col");
  card.opMemo.result = true;
  card.opSendMessage.result = true;
  card.positions.push_back(FullPosition());
  return card;
}

// The rows as a sorted set, so that a comparison ignores the map's own order and reports an
// unexpected row as well as a missing one.
std::set<std::string> Keys(const Variant& map) {
  std::set<std::string> keys;
  for (const auto& entry : map.asConstMap())
    keys.insert(entry.first);
  return keys;
}

// The profile argument is derived from the same card, so the two inputs of BuildProfileDictionary
// cannot disagree about the person. TransFrom's result is dereferenced unchecked: it must not be
// null for the cards used here.
VariantPtr Dictionary(const biz::GovUserData& card, int64_t own, bool from_contact) {
  return BuildProfileDictionary(card, *biz::ContactManager::TransFrom(card), own, from_contact);
}

// Compares whole key sets instead of probing single keys. A new row in the dictionary fails here
// until it is entered in common, in full_org or in a case's extra.
TEST(ProfileDictionaryTest, RowsFollowTheCardAndTheViewer) {
  LoadShippedConfig();
  // Rows expected whatever the card lacks: they stay even without organisations, memo or domain
  // tag.
  const std::set<std::string> common = {"uid",
                                        "nick",
                                        "alias",
                                        "gender",
                                        "avatarMediaId",
                                        "avatarUrl",
                                        "auth_orgs_count",
                                        "currentUser",
                                        "contact",
                                        "opSendMessage",
                                        "opAddContact",
                                        "contact_status_code",
                                        "is_from_contact",
                                        "strip_line"};
  // Rows of one completely filled position. The 0 is the position's index in the card; orgline is
  // the one key here without an index.
  const std::set<std::string> full_org = {"auth_orgs_0_orgid",
                                          "auth_orgs_0_unitid",
                                          "auth_orgs_0_deptid",
                                          "auth_orgs_0_orgname",
                                          "auth_orgs_0_dept",
                                          "auth_orgs_0_jobtitle",
                                          "auth_orgs_0_bizphone",
                                          "auth_orgs_0_bizaddress",
                                          "auth_orgs_0_bizemail",
                                          "auth_orgs_0_office",
                                          "orgline"};
  // change is a plain function pointer, so the lambdas in the table cannot capture anything;
  // whatever a case needs must come from the card or from constants. full_org adds the eleven
  // organisation rows to the extra ones.
  struct Case {
    const char* name;
    void (*change)(biz::GovUserData&);
    int64_t own;
    std::set<std::string> extra;
    bool full_org;
  } cases[] = {
      {"peer in another domain with a memo", [](biz::GovUserData&) {}, kOwnId, {"vieweeDomainTag", "memoValue"}, true},
      {"no organisations",
       [](biz::GovUserData& c) { c.positions.clear(); },
       kOwnId,
       {"vieweeDomainTag", "memoValue"},
       false},
      {"empty fields",
       [](biz::GovUserData& c) {
         // One position remains, but only its organisation code has text. The three id rows, the
         // name and orgline are still expected, while department, job, phone, address, email and
         // the extra property lose their rows.
         c.positions[0] = biz::GovUserDataPosition();
         c.positions[0].organization = Label(L"ORG-2", L"");
       },
       kOwnId,
       {"vieweeDomainTag", "memoValue", "auth_orgs_0_orgid", "auth_orgs_0_unitid", "auth_orgs_0_deptid",
        "auth_orgs_0_orgname", "orgline"},
       false},
      {"same domain", [](biz::GovUserData& c) { c.viewDomainCode = c.vieweeDomainCode; }, kOwnId, {"memoValue"}, true},
      {"own card with a memo", [](biz::GovUserData&) {}, kPeerId, {"vieweeDomainTag"}, true},
      {"memo without the right",
       [](biz::GovUserData& c) { c.opMemo.result = false; },
       kOwnId,
       {"vieweeDomainTag"},
       true},
      {"empty memo", [](biz::GovUserData& c) { c.memo.value.clear(); }, kOwnId, {"vieweeDomainTag"}, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh card for each case; the changes are made in place and would otherwise add up.
    biz::GovUserData card = PeerCard();
    c.change(card);
    // The union of the parts a case names. The first case expects 14 common rows, 2 extra and 11
    // for the organisation, 27 in all; "empty fields" expects 14 and 7, so 21.
    std::set<std::string> expected = common;
    expected.insert(c.extra.begin(), c.extra.end());
    if (c.full_org)
      expected.insert(full_org.begin(), full_org.end());
    VariantPtr dictionary = Dictionary(card, c.own, false);
    EXPECT_EQ(expected, Keys(*dictionary));
    EXPECT_EQ(kPeerId, dictionary->at("uid").asInt64());
    // The count has to be an unsigned 64-bit variant, not just any number. The assertion ends the
    // test before a value of another kind is read.
    ASSERT_TRUE(dictionary->at("auth_orgs_count").isUint64());
    EXPECT_EQ(card.positions.size(), dictionary->at("auth_orgs_count").asUint64());
    // True for the "own card with a memo" case alone, where the viewer's id equals the card's.
    // That case also loses memoValue although memo and right are both there.
    EXPECT_EQ(c.own == kPeerId, dictionary->at("currentUser").asBool());
    // PeerCard has no strip paths, yet the row is present as an empty array, so a reader of the
    // dictionary need not handle a missing list.
    EXPECT_TRUE(dictionary->at("strip_line").isArray());
    EXPECT_TRUE(dictionary->at("strip_line").asConstArray().empty());
    EXPECT_FALSE(dictionary->at("is_from_contact").asBool());
    // The case without organisations has no such rows. Elsewhere the unit id repeats the
    // organisation code: for FullPosition both are ORG-1, and UNIT-1 appears in neither.
    if (dictionary->has("auth_orgs_0_orgid")) {
      EXPECT_EQ(dictionary->at("auth_orgs_0_orgid").asConstString(),
                dictionary->at("auth_orgs_0_unitid").asConstString());
    }
  }
}

// Complements the key comparison above by checking what the rows hold, this time with the card
// opened from the contacts.
TEST(ProfileDictionaryTest, FullRecordCarriesItsValues) {
  LoadShippedConfig();
  VariantPtr dictionary = Dictionary(PeerCard(), kOwnId, true);
  // Several rows do not come from the label their key suggests: auth_orgs_0_orgname and orgline
  // carry the unit's name, auth_orgs_0_unitid the organisation's code. The gender code 1 is turned
  // into M, and the memo serves both alias and memoValue.
  const struct {
    const char* key;
    const char* value;
  } texts[] = {
      {"nick", "Colleague"},
      {"alias", "Col"},
      {"gender", "M"},
      {"avatarMediaId", "media-9"},
      {"auth_orgs_0_orgid", "ORG-1"},
      {"auth_orgs_0_unitid", "ORG-1"},
      {"auth_orgs_0_deptid", "DEPT-1"},
      {"auth_orgs_0_orgname", "Finance Office"},
      {"auth_orgs_0_dept", "Budget"},
      {"auth_orgs_0_jobtitle", "Clerk"},
      {"auth_orgs_0_bizphone", "010-1234"},
      {"auth_orgs_0_bizaddress", "1 Main Street"},
      {"auth_orgs_0_bizemail", "clerk@example.org"},
      {"auth_orgs_0_office", "Room 7"},
      {"orgline", "Finance Office"},
      {"contact_status_code", "FRIEND"},
      {"vieweeDomainTag", "Other domain"},
      {"memoValue", "Col"},
  };
  // The key is streamed into the message because all rows fail at the same source line.
  for (const auto& text : texts)
    EXPECT_EQ(text.value, dictionary->at(text.key).asConstString()) << text.key;
  EXPECT_TRUE(dictionary->at("is_from_contact").asBool());
  EXPECT_TRUE(dictionary->at("contact").asBool());
  EXPECT_TRUE(dictionary->at("opSendMessage").asBool());
  // PeerCard leaves this right unset, unlike opSendMessage, so false here shows that the two flags
  // are not mixed up.
  EXPECT_FALSE(dictionary->at("opAddContact").asBool());
}

// The phoneNumber row runs through the decoder while the dictionary is built. An enciphered number
// comes out as plain digits; a masked one of 11 characters passes unchanged, stars included, just
// as the 11-character input of the decode test does.
TEST(ProfileDictionaryTest, NumbersAreDecodedOnTheCard) {
  LoadShippedConfig();
  biz::GovUserData card = PeerCard();
  card.cellphoneNumber = Label(L"", L"ZzqFShrDsMhK7u0ygqioSg==");
  EXPECT_EQ("13800138000", Dictionary(card, kOwnId, false)->at("phoneNumber").asConstString());
  card.cellphoneNumber = Label(L"", L"138****8000");
  EXPECT_EQ("138****8000", Dictionary(card, kOwnId, false)->at("phoneNumber").asConstString());
}

// Names from the directory may hold quotes and backslashes; the page parses the code as JSON.
TEST(ProfileDictionaryTest, StripCodesAreJsonWhateverTheNames) {
  LoadShippedConfig();
  biz::GovUserData card = PeerCard();
  biz::StripLineAddressPath path;
  // The line is set apart from the organisation names and has no backslash, so strip_text can be
  // seen to come from it and not from joining the names.
  path.organizationNameLine = "Strip \"A\" / B";
  biz::Organization first;
  first.organizationCode = "S-1";
  first.domainCode = "dom-b";
  first.organizationName = L"Strip \"A\" \\ x";
  first.leaf = false;
  // A copy, so the domain code stays dom-b; code, name and leaf are then changed to tell the two
  // entries apart.
  biz::Organization second = first;
  second.organizationCode = "S-2";
  second.organizationName = L"B";
  second.leaf = true;
  path.organizations = {first, second};
  // The second path is empty on purpose: it must still yield a strip, whose code is the valid JSON
  // text "[]" and not an empty string.
  card.stripLineAddressPaths = {path, biz::StripLineAddressPath()};

  VariantPtr dictionary = Dictionary(card, kOwnId, false);
  const Variant::Array& strips = dictionary->at("strip_line").asConstArray();
  // Asserted, since the lines below index both strips.
  ASSERT_EQ(2u, strips.size());
  EXPECT_EQ("Strip \"A\" / B", strips[0].at("strip_text").asConstString());
  EXPECT_EQ("[]", strips[1].at("strip_code").asConstString());

  const std::string code = strips[0].at("strip_code").asConstString();
  // Reading the code back with a real parser proves the escaping: an unescaped quote in the first
  // name would end the string early and make ParseJson fail, and a lost backslash would change the
  // name that is compared below.
  rapidjson::Document doc;
  ASSERT_EQ(utility::JsonParseResult::kOk, utility::ParseJson(code, doc)) << code;
  ASSERT_TRUE(doc.IsArray());
  ASSERT_EQ(2u, doc.Size());
  EXPECT_EQ(std::string("Strip \"A\" \\ x"), doc[0]["name"].GetString());
  EXPECT_EQ(std::string("S-1"), doc[0]["code"].GetString());
  EXPECT_EQ(std::string("dom-b"), doc[0]["domainCode"].GetString());
  EXPECT_FALSE(doc[0]["leaf"].GetBool());
  EXPECT_TRUE(doc[1]["leaf"].GetBool());
  // Members in the order the page expects.
  EXPECT_EQ(0u, code.find("[{\"code\":\"S-1\",\"domainCode\":\"dom-b\",\"leaf\":false,\"name\":"));
}

// Three outcomes are told apart: text that is not taken for an enciphered value comes back as it
// is, whole blocks are deciphered, and input that decodes to a wrong length gives an empty string.
// The 44-character row holds 32 bytes: 16 digits fill one block, so the padding takes up a second.
TEST(ProfileDecodeTest, EncipheredNumbersDecodeUnderTheConfiguredKey) {
  LoadShippedConfig();
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"13800138000", "13800138000"},                                        // 11 bytes: left as it came
      {"MTIzNDU2Nzg5", ""},                                                  // 12 bytes: decoded, not a block
      {"ZzqFShrDsMhK7u0ygqioSg==", "13800138000"},                           // one padded block
      {"2gq1LC07No4lY1Lb9Lh6dhJOQJErPEeD5Pr9SHDTUJs=", "1234567890123456"},  // a whole block of padding
      {"YWJjZGVmZ2hpamtsbW5vcHE=", ""},                                      // 17 bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, fun_rsa128_decode(c.input)) << c.input;
}

TEST(ProfileDecodeTest, RevealedNumbersAreNotLogged) {
  LoadShippedConfig();
  // Must be created before the decoders run, as it is their log lines that are examined.
  jsapi_testing::LogCapture log;
  EXPECT_EQ("13800138000", fun_rsa128_decode("ZzqFShrDsMhK7u0ygqioSg=="));
  EXPECT_EQ("", fun_decrypt_organization("MTM4MDAxMzgwMDA=", 1, "0"));
  // Neither the revealed number nor either input may show up: whoever has the key could turn a
  // logged input back into the number.
  for (const std::string& line : log.Take()) {
    EXPECT_EQ(std::string::npos, line.find("13800138000")) << line;
    EXPECT_EQ(std::string::npos, line.find("ZzqFShrDsMhK7u0ygqioSg==")) << line;
    EXPECT_EQ(std::string::npos, line.find("MTM4MDAxMzgwMDA=")) << line;
  }
}

// Six bytes cannot be an enciphered value: the encryption SDK is not asked.
TEST(ProfileDecodeTest, OrganizationValuesOfSixBytesOrFewerSkipTheSdk) {
  // The last two values differ by a single byte: 8 characters of base64 give 6 bytes, 12 with two
  // padding signs give 7. All three calls return an empty string, so the result cannot tell
  // whether the SDK was asked and the log has to.
  struct Case {
    const char* value;
    bool asks_sdk;
  } cases[] = {{"", false}, {"YWJjZGVm", false}, {"YWJjZGVmZw==", true}};
  for (const Case& c : cases) {
    // A new capture for each value, so that a line from one call is not credited to another.
    jsapi_testing::LogCapture log;
    // 4294967301 is 2 to the power of 32 plus 5. Cut to 32 bits on its way it would be logged as
    // 5, which the check on the request line below would catch.
    EXPECT_EQ("", fun_decrypt_organization(c.value, 4294967301LL, "0")) << c.value;
    bool asked = false;
    for (const std::string& line : log.Take()) {
      // Two similar texts are searched for: the one with the underscore reports the SDK's result
      // and marks it as asked, the one with a space carries the arguments.
      if (line.find("decrypt_organization result ") != std::string::npos)
        asked = true;
      if (line.find("decrypt organization ") != std::string::npos) {
        EXPECT_NE(std::string::npos, line.find(", 4294967301, 0")) << line;
      }
    }
    EXPECT_EQ(c.asks_sdk, asked) << c.value;
  }
}

// The navigation bar answers 1019 at once with the page it shows.
class BarView : public ui_testing::TestView {
 public:
  // Records first and answers afterwards, inside the same call. What the view-model does with the
  // answer has therefore happened when notify returns, and 1019 stands before any event which that
  // answer leads to.
  void notify(int event, VariantPtr args) override {
    TestView::notify(event, args);
    if (event == 1019 && args && args->isFunction())
      args->asFunction()(std::make_shared<Variant>(static_cast<long>(page)));
  }
  // The page number given as the answer; 3 is the contacts page in the tests below.
  int64_t page = 0;
};

class CardView : public ui_testing::TestView {
 public:
  // Counts the calls, so a test can tell one hide from none or from several.
  void hide() override { ++hidden; }
  int hidden = 0;
};

// What Python's urllib.parse reads from a query suffix, as "key=value" lines.
std::string ParsedByPython(const std::string& suffix) {
  // The [1:] drops the suffix's first character, the separator before the query. The suffix stands
  // in single quotes for the shell, so a raw single quote must not occur in it; the other special
  // characters reach Python untouched.
  const std::string command =
      "/usr/bin/python3 -c \"import sys, urllib.parse; "
      "[print(k + '=' + v[0]) for k, v in urllib.parse.parse_qs(sys.argv[1][1:]).items()]\" '" +
      suffix + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // Returns a text that equals no expected line, so a failed start shows up as a readable
  // mismatch.
  if (!pipe)
    return "<no python>";
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  pclose(pipe);
  return out;
}

// Sets up the views a jump touches: a bar and an address book as named children of the main view,
// and the card bound to the view-model under test.
class ProfilePopupViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShippedConfig();
    // Called for its effect alone and before the factory is asked for the view-model by name
    // further down.
    ViewModeCreator::Instance();
    auto account = biz::KPWAuthManager::Instance().GetCurrentLoginAccount();
    account->account_id = kOwnId;
    main_view_ = ui_testing::Controller("MainView");
    main_view_->create(nullptr);
    bar_ = std::make_shared<BarView>();
    book_ = std::make_shared<ui_testing::TestView>();
    // The names are the contract with the view-model: events sent to children called otherwise
    // would not arrive in bar_ and book_.
    main_view_->view()->children["VerticalBar"] = bar_;
    main_view_->view()->children["AddressBookView"] = book_;
    card_ = std::make_shared<CardView>();
    model_ = ViewModeFactory::Instance().createObject("ProfilePopupViewModel");
    ASSERT_TRUE(std::dynamic_pointer_cast<ProfilePopupViewModel>(model_));
    // Bound and activated like a shown card; the binding lets the view-model's hide reach card_.
    card_->bind(model_);
    card_->activate();
  }

  void TearDown() override {
    // Runs what is still queued for the UI thread while the views are in place. Only then are the
    // children removed from the main view, so the next test starts with its own.
    cef_testing::FlushThread(TID_UI);
    main_view_->view()->children.clear();
  }

  // The code goes in unescaped; turning it into a query is the view-model's task.
  static VariantPtr Jump(const std::string& key, const std::string& code) {
    auto payload = std::make_shared<Variant>(Variant::Map());
    (*payload)["key"] = Variant(key);
    (*payload)["code"] = Variant(code);
    return payload;
  }

  // Not owned by the fixture, which only borrows the controller and never deletes it.
  ui_testing::TestController* main_view_ = nullptr;
  std::shared_ptr<BarView> bar_;
  std::shared_ptr<ui_testing::TestView> book_;
  std::shared_ptr<CardView> card_;
  ViewModelPtr model_;
};

TEST_F(ProfilePopupViewModelTest, JumpOnTheContactsPagePassesThePayloadOnAndKeepsTheCard) {
  // Makes the bar answer that the contacts page is already showing, so no page switch is needed:
  // the single bar event checked below is the question itself.
  bar_->page = 3;
  VariantPtr payload = Jump("showOrgCode", "ORG-1");
  EXPECT_TRUE(model_->actionImpl(kActionJumpToOrganization, payload));
  ASSERT_EQ(1u, bar_->events.size());
  EXPECT_EQ(1019, bar_->events[0].first);
  ASSERT_EQ(1u, book_->events.size());
  EXPECT_EQ(2013, book_->events[0].first);
  // Compares addresses: the book must receive the very payload object, not a rebuilt one.
  EXPECT_EQ(payload.get(), book_->events[0].second.get());
  EXPECT_EQ(0, card_->hidden);
}

TEST_F(ProfilePopupViewModelTest, JumpFromElsewhereHidesTheCardAndReloadsTheContactsPageWithTheWholeCode) {
  // The codes contain the characters that structure a query. Unescaped, "a&b=c#d" would be read as
  // two parameters, showStripLine=a and b=c#d; the last row puts a space in the key as well, so
  // keys need escaping too.
  struct Case {
    const char* key;
    const char* code;
  } cases[] = {{"showOrgCode", "ORG-1"}, {"showStripLine", "a&b=c#d"}, {"k y", "100% ok?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // One set of views serves all rows, so events and the hide count are reset before each.
    bar_->events.clear();
    book_->events.clear();
    card_->hidden = 0;
    bar_->page = 1;
    EXPECT_TRUE(model_->actionImpl(kActionJumpToOrganization, Jump(c.key, c.code)));
    EXPECT_EQ(1, card_->hidden);
    // First the question 1019, answered with page 1, then 1017 with the page to switch to.
    ASSERT_EQ(2u, bar_->events.size());
    EXPECT_EQ(1017, bar_->events[1].first);
    EXPECT_EQ(3, bar_->events[1].second->asInt64());
    ASSERT_EQ(1u, book_->events.size());
    EXPECT_EQ(2012, book_->events[0].first);
    const std::string suffix = book_->events[0].second->asConstString();
    // Checks the meaning of the suffix, not its spelling: any escaping that a standard parser
    // reads back to the same key and code will pass.
    EXPECT_EQ(std::string(c.key) + "=" + c.code + "\n", ParsedByPython(suffix)) << suffix;
  }
}

TEST_F(ProfilePopupViewModelTest, UnhandledCodesAndIncompletePayloadsAreRefused) {
  // A map without fields, as opposed to the null payloads in the table: both have to be refused.
  auto empty = std::make_shared<Variant>(Variant::Map());
  // The fields are there but with swapped kinds: ids as text, texts as numbers. "10002" must not
  // be converted to an id just because it consists of digits.
  auto wrong_kind = std::make_shared<Variant>(Variant::Map());
  (*wrong_kind)["uid"] = Variant("10002");
  (*wrong_kind)["tenant_id"] = Variant("1");
  (*wrong_kind)["retrieve_type"] = Variant(static_cast<long>(1));
  (*wrong_kind)["apply_id"] = Variant("5");
  (*wrong_kind)["memoName"] = Variant(static_cast<long>(5));
  // Names a known reveal type but leaves out the rest of what that request needs.
  auto email_without_row = std::make_shared<Variant>(Variant::Map());
  (*email_without_row)["retrieve_type"] = Variant("profile_email");
  struct Case {
    int code;
    VariantPtr payload;
  } cases[] = {
      {kActionRemoveFriend, empty},
      {kActionNewConference, empty},
      {kActionJumpToDepartment, empty},
      {kActionSendCard, empty},
      {kActionSendZell, empty},
      {999, empty},
      {kActionGetUserProfile, nullptr},
      {kActionGetUserProfile, empty},
      {kActionGetUserProfile, wrong_kind},
      {kActionFetchPropertyValue, nullptr},
      {kActionFetchPropertyValue, empty},
      {kActionFetchPropertyValue, wrong_kind},
      {kActionFetchPropertyValue, email_without_row},
      {kActionAcceptFriend, nullptr},
      {kActionAcceptFriend, wrong_kind},
      {kActionUpdateAlias, empty},
      {kActionUpdateAlias, wrong_kind},
      // No card loaded yet.
      {kActionSendMessage, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(model_->actionImpl(c.code, c.payload)) << c.code;
  // An unknown reveal type asks nothing and is still taken.
  auto other = std::make_shared<Variant>(Variant::Map());
  (*other)["retrieve_type"] = Variant("profile_fax");
  // Contrast with wrong_kind above: a retrieve_type of the right kind but with an unknown value
  // yields true, one of the wrong kind yields false.
  EXPECT_TRUE(model_->actionImpl(kActionFetchPropertyValue, other));
}

}  // namespace
}  // namespace client_zell
