// The directory's reply readers: what each kind of field takes, the keys that differ from member names, lists
// and labels, and whole replies read into their records.
#include "biz/contact/contact_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "rapidjson/document.h"
#include "utility/json_parse.h"
#include "utility/rapidjson_helper.h"

namespace biz {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A text that fails
// to parse is reported and the test goes on with whatever document resulted.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document doc;
  EXPECT_EQ(utility::JsonParseResult::kOk, utility::ParseJson(text, doc)) << text;
  return doc;
}

// The record type is deduced from the reader's signature. The parsed document is a temporary that
// is gone once the reader returns, so a record must own copies of its strings, not pointers into
// the JSON. Fields the reader leaves alone keep the record's defaults.
template <class Record>
Record Read(void (*reader)(const rapidjson::Value&, Record&), const std::string& text) {
  Record record;
  reader(Json(text), record);
  return record;
}

TEST(ContactProtocolTest, EachFieldKindTakesOnlyItsJsonKinds) {
  struct Case {
    const char* json;
    const char* status;     // text
    uint32_t displayOrder;  // unsigned 32-bit
    bool leaf;              // flag
    std::wstring name;      // wide text
  };
  // Text fields also take numbers and booleans, spelled out as "3" or "false", but not null,
  // objects or arrays. The unsigned field refuses -1, the string "7", the fraction form 7.0 and
  // 4294967296, which is one past the largest value that fits; 4294967295 is still taken. A flag
  // takes only true or false, so 1 and "true" leave it false.
  const Case cases[] = {
      {R"({"status":"A","displayOrder":7,"leaf":true,"organizationName":"\u5e02\u5c40"})", "A", 7, true, L"市局"},
      {R"({"status":3,"displayOrder":-1,"leaf":"true","organizationName":5})", "3", 0, false, L"5"},
      {R"({"status":false,"displayOrder":7.0,"leaf":1,"organizationName":true})", "false", 0, false, L"true"},
      {R"({"status":null,"displayOrder":4294967296,"leaf":null,"organizationName":null})", "", 0, false, L""},
      {R"({"status":{},"displayOrder":"7","leaf":[],"organizationName":[]})", "", 0, false, L""},
      {R"({"displayOrder":4294967295})", "", 4294967295u, false, L""},
  };
  // Each case reads into a new record, so 0, false and empty text here mean that the field was
  // left at its default.
  for (const Case& c : cases) {
    const Organization org = Read(&ContactProtocol::ParseOrganization, c.json);
    EXPECT_EQ(c.status, org.status) << c.json;
    EXPECT_EQ(c.displayOrder, org.displayOrder) << c.json;
    EXPECT_EQ(c.leaf, org.leaf) << c.json;
    EXPECT_EQ(c.name, org.organizationName) << c.json;
  }
}

TEST(ContactProtocolTest, SixtyFourBitIdsArriveDigitForDigitOnlyFromNumbers) {
  // This is 2^53 + 1, which a double cannot hold. A reader going through a double would return
  // 9007199254740992.
  EXPECT_EQ(9007199254740993,
            Read(&ContactProtocol::ParseGovUserLightData, R"({"accountId":9007199254740993})").vieweeAccountId);
  // The same digits in quotes are not converted: an id sent as a string leaves 0.
  EXPECT_EQ(0, Read(&ContactProtocol::ParseGovUserLightData, R"({"accountId":"9007199254740993"})").vieweeAccountId);
  EXPECT_EQ(-5, Read(&ContactProtocol::ParseGovUserInfo, R"({"viewTenantId":-5})").viewTenantId);
}

TEST(ContactProtocolTest, KeysThatDifferFromMemberNamesAreTheOnlyOnesRead) {
  // The keys spelled like the members come with other values, 1 and "x", so a reader using the
  // member names would be caught.
  const GovUserLightData light =
      Read(&ContactProtocol::ParseGovUserLightData,
           R"({"vieweeAccountId":1,"queryedDomainCode":"x","accountId":2,"queryedDomain":"d"})");
  EXPECT_EQ(2, light.vieweeAccountId);
  EXPECT_EQ("d", light.queryedDomainCode);

  // Decoys stand on both sides of the real keys: tenant_id and employeeExtInfo come before them,
  // namespaceStr after. Neither position lets a decoy win. The key "namespace" is a C++ keyword,
  // so the member has to be named differently.
  const GovEmployeeAccount account =
      Read(&ContactProtocol::ParseGovEmployeeAccount,
           R"({"tenant_id":9,"employeeExtInfo":{"employeeNameFullPinyin":"no"},"tenantId":42,
          "employeeExtraInfo":{"employeeNameFullPinyin":"zhang san"},"account":{"namespace":"ns","namespaceStr":"no"}})");
  EXPECT_EQ(42u, account.tenant_id);
  EXPECT_EQ("zhang san", account.employeeExtInfo.employeeNameFullPinyin);
  EXPECT_EQ("ns", account.account.namespaceStr);

  // The plural key holds one element and the singular key two, so the size alone tells which was
  // read. The empty object counts as an element.
  const GovUserData card =
      Read(&ContactProtocol::ParseGovUserInfo,
           R"({"stripLineAddressPaths":[{}],"stripLineAddressPath":[{"organizationNameLine":"a"},{}]})");
  ASSERT_EQ(2u, card.stripLineAddressPaths.size());
  EXPECT_EQ("a", card.stripLineAddressPaths[0].organizationNameLine);
}

TEST(ContactProtocolTest, TheFirstOfARepeatedKeyCounts) {
  // RapidJSON keeps both members of a repeated key in the document, so the result depends on the
  // lookup stopping at the first. A reader that walked all members and assigned each would end
  // with "second".
  EXPECT_EQ("first", Read(&ContactProtocol::ParseGovEmpPoliticalStatus, R"({"code":"first","code":"second"})").code);
}

TEST(ContactProtocolTest, LabelsTellWhetherTheCardCarriedThem) {
  struct Case {
    const char* json;
    bool has;
    std::wstring value;
  };
  // The flag depends only on the key being there: null, 3 and an empty object all set it, and only
  // the missing key leaves it false. The value comes from the inner "value" alone, so a label with
  // just a code and a name keeps an empty value.
  const Case cases[] = {
      {R"({})", false, L""},
      {R"({"gender":null})", true, L""},
      {R"({"gender":3})", true, L""},
      {R"({"gender":{}})", true, L""},
      {R"({"gender":{"code":1,"name":"\u6027\u522b","value":null}})", true, L""},
      {R"({"gender":{"value":"\u7537","visible":true}})", true, L"男"},
  };
  for (const Case& c : cases) {
    const GovUserData card = Read(&ContactProtocol::ParseGovUserInfo, c.json);
    EXPECT_EQ(c.has, card.gender.has) << c.json;
    EXPECT_EQ(c.value, card.gender.value) << c.json;
    // No case has a top-level "name", though one has it inside gender, so the card's own name
    // label must stay unmarked.
    EXPECT_FALSE(card.name.has) << c.json;
  }
  const GovUserData card = Read(&ContactProtocol::ParseGovUserInfo,
                                R"({"gender":{"code":1,"name":"n"},"opMemo":{"result":true,"errorMsg":"m"}})");
  // The numeric code 1 arrives as wide text, by the same conversion as other text fields.
  EXPECT_EQ(L"1", card.gender.code);
  EXPECT_EQ(L"n", card.gender.name);
  EXPECT_FALSE(card.gender.visible);
  EXPECT_TRUE(card.opMemo.has);
  EXPECT_TRUE(card.opMemo.result);
  EXPECT_EQ(L"m", card.opMemo.errorMsg);
  EXPECT_FALSE(card.opPhone.has);
}

TEST(ContactProtocolTest, ListsKeepObjectElementsInOrderAndSkipTheRest) {
  struct Case {
    const char* json;
    size_t positions;
  };
  // In the first case 1 and null are dropped and the two objects stay, giving 2. A bare object
  // where a list is expected is not taken as a list of one and gives 0.
  const Case cases[] = {
      {R"({"positions":[1,{"isMainJob":true},null,{}]})", 2},
      {R"({"positions":[1,"a",{"isMainJob":true}]})", 1},
      {R"({"positions":{"isMainJob":true}})", 0},
      {R"({"positions":[]})", 0},
  };
  for (const Case& c : cases) {
    const GovUserData card = Read(&ContactProtocol::ParseGovUserInfo, c.json);
    ASSERT_EQ(c.positions, card.positions.size()) << c.json;
    // In both non-empty cases the first object is the one with isMainJob, so this checks the order
    // as well as the count. The guard avoids indexing an empty list.
    if (c.positions) {
      EXPECT_TRUE(card.positions[0].isMainJob) << c.json;
    }
  }
  // A list reader appends behind what the list holds.
  std::vector<RichLabel> labels(1);
  // One default label is already there and the number 2 is skipped, so the size becomes 1 + 1. A
  // caller that reuses a vector must clear it first, or old labels stay in front.
  ContactProtocol::ParseExtProperties(Json(R"([{"code":"office","value":"101"},2])"), labels);
  ASSERT_EQ(2u, labels.size());
  EXPECT_FALSE(labels[0].has);
  EXPECT_TRUE(labels[1].has);
  EXPECT_EQ(L"office", labels[1].code);

  // Only the middle element has a description, so a value landing on the wrong element would show.
  const VisibilityServiceTypeModel visibility = Read(
      &ContactProtocol::ParseVisibilityInfo,
      R"({"visibility":true,"serviceTypeModels":[{"serviceTypeCode":"a"},{"serviceTypeCode":"b","serviceTypeDesc":"d"},{"serviceTypeCode":"c"}]})");
  ASSERT_EQ(3u, visibility.serviceTypeModels.size());
  EXPECT_EQ("b", visibility.serviceTypeModels[1].serviceTypeCode);
  EXPECT_EQ(L"d", visibility.serviceTypeModels[1].serviceTypeDesc);
  EXPECT_EQ("c", visibility.serviceTypeModels[2].serviceTypeCode);
}

TEST(ContactProtocolTest, WholeEmployeeAccountReplyFillsEveryPart) {
  // One reply with every nested part, to show that each sub-reader is given its own object. Codes
  // such as O2 and E1 recur at several levels, as the parts refer to the same organization and
  // employee.
  const GovEmployeeAccount account = Read(&ContactProtocol::ParseGovEmployeeAccount, R"({
    "employeePositionLines":[{"employeePosition":{"mainJob":true,"orderInOrganization":3,"employeeCode":"E1",
        "organizationCode":"O2","govaffairsBaseProperties":{"govEmpPosUnit":{"code":"U1","name":"\u5355\u4f4d"},
        "govEmpPosJob":"\u79d1\u5458","govEmpPosPhoneNo":"0571"},"baseProperties":{"cellPhone":"1","organization":{"code":"O2"}}},
      "organizationLine":{"organizations":[{"organizationCode":"O1","defaultTypeCode":"TENANT"},{"organizationCode":"O2"}]}}],
    "tenantId":42,
    "employee":{"employeeName":"\u5f20\u4e09","employeeCode":"E1","govaffairsBaseProperties":{"govEmpCellPhoneNo":"138****0000",
        "govEmpGender":{"code":"1"},"govEmpPoliticalStatus":{"code":"p"}}},
    "account":{"id":77,"account":"zhang","lastName":"\u5f20","available":true,"activeLevel":2,"status":1,
        "turnOnChangeRecorder":true},
    "visibilityServiceTypeModel":{"visibility":true,"dataErrorMsg":"x"}})");
  // Must stop the test on failure, since the next line binds a reference to element 0.
  ASSERT_EQ(1u, account.employeePositionLines.size());
  const EmployeePositionLine& line = account.employeePositionLines[0];
  EXPECT_TRUE(line.employeePosition.mainJob);
  EXPECT_EQ(3u, line.employeePosition.orderInOrganization);
  EXPECT_EQ("U1", line.employeePosition.govaffairsBaseProperties.govEmpPosUnit.code);
  EXPECT_EQ(L"单位", line.employeePosition.govaffairsBaseProperties.govEmpPosUnit.name);
  EXPECT_EQ(L"科员", line.employeePosition.govaffairsBaseProperties.govEmpPosJob);
  EXPECT_EQ("0571", line.employeePosition.govaffairsBaseProperties.govEmpPosPhoneNo);
  EXPECT_EQ("O2", line.employeePosition.baseProperties.organization.code);
  ASSERT_EQ(2u, line.organizationLine.organizations.size());
  EXPECT_EQ("TENANT", line.organizationLine.organizations[0].defaultTypeCode);
  EXPECT_EQ(42u, account.tenant_id);
  EXPECT_EQ(L"张三", account.employee.employeeName);
  EXPECT_EQ("1", account.employee.govaffairsBaseProperties.govEmpGender.code);
  EXPECT_EQ("p", account.employee.govaffairsBaseProperties.govEmpPoliticalStatus.code);
  EXPECT_EQ(77u, account.account.id);
  // This member is text, not a flag, so JSON true is stored as the word "true".
  EXPECT_EQ("true", account.account.available);
  EXPECT_EQ(2u, account.account.activeLevel);
  EXPECT_TRUE(account.account.turnOnChangeRecorder);
  // The reply has no such key, so the flag stays false even though its neighbour
  // turnOnChangeRecorder is set.
  EXPECT_FALSE(account.account.goingToUpdateFlag);
  EXPECT_TRUE(account.visibilityServiceTypeModel.visibility);
  EXPECT_EQ(L"x", account.visibilityServiceTypeModel.dataErrorMsg);
}

TEST(ContactProtocolTest, RequestAndPropertyRecordsReadTheirKeys) {
  // Every key here is spelled like its member. The ids are non-zero, the flags true and the texts
  // non-empty, so a key that was not read would show up as a default.
  const ContactApplyViewModel apply = Read(&ContactProtocol::ParseContactApplyViewModel, R"({
      "id":5,"queryIsApplyer":true,"queryDomainCode":"q","tenantId":6,"userId":7,"name":"\u674e",
      "statusCode":"AGREED","readed":true,"addSrcCode":"card","userImgMediaId":"@m"})");
  EXPECT_EQ(5u, apply.id);
  EXPECT_TRUE(apply.queryIsApplyer);
  EXPECT_EQ(L"q", apply.queryDomainCode);
  EXPECT_EQ(6u, apply.tenantId);
  EXPECT_EQ(7u, apply.userId);
  EXPECT_EQ(L"李", apply.name);
  EXPECT_EQ(L"AGREED", apply.statusCode);
  EXPECT_TRUE(apply.readed);
  EXPECT_EQ(L"card", apply.addSrcCode);
  EXPECT_EQ(L"@m", apply.userImgMediaId);

  const EmployeeAccountProperty property = Read(&ContactProtocol::ParseEmployeeAccountProperty,
                                                R"({"propertyCode":"govEmpCellPhoneNo","propertyName":"m"})");
  EXPECT_EQ("govEmpCellPhoneNo", property.propertyCode);
  EXPECT_EQ(L"m", property.propertyName);
  // The reply leaves the value out, which gives empty text and not an error.
  EXPECT_EQ(L"", property.value);
}

TEST(ContactProtocolTest, ValuesThatAreNotObjectsLeaveRecordsDefault) {
  // The last text is an array holding an object with id 1, yet the id read is 0: a reader does not
  // look inside an array for its record.
  for (const char* json : {"null", "3", "\"text\"", "[]", "[{\"id\":1}]"}) {
    const GovEmployeeAccount account = Read(&ContactProtocol::ParseGovEmployeeAccount, json);
    EXPECT_EQ(0u, account.tenant_id) << json;
    EXPECT_TRUE(account.employeePositionLines.empty()) << json;
    EXPECT_EQ(0u, Read(&ContactProtocol::ParseGovAccountInfo, json).id) << json;
    // A label reader marks the label whatever it was given.
    EXPECT_TRUE(Read(&ContactProtocol::ParseBaseInfo, json).has) << json;
    EXPECT_TRUE(Read(&ContactProtocol::ParseBaseInfo, json).value.empty()) << json;
  }
}

TEST(ContactProtocolTest, CopiedCardsAreIndependent) {
  GovUserData card = Read(&ContactProtocol::ParseGovUserInfo, R"({"positions":[{"organizationLine":[{"value":"a"}],
      "extProperties":[{"code":"office"}]}],"stripLineAddressPath":[{"organizations":[{"organizationCode":"O"}]}]})");
  // The copy has to reach through vectors inside vectors. If the records shared their elements,
  // the edits two levels down would also change the original card.
  GovUserData copy = card;
  copy.positions[0].organizationLine[0].value = L"b";
  copy.stripLineAddressPaths[0].organizations[0].organizationCode = "P";
  EXPECT_EQ(L"a", card.positions[0].organizationLine[0].value);
  EXPECT_EQ("O", card.stripLineAddressPaths[0].organizations[0].organizationCode);
  // The part that was not edited must have come along with the copy.
  EXPECT_EQ(L"office", copy.positions[0].extProperties[0].code);
}

TEST(ContactProtocolTest, ProfileExtensionAndOrgInfoAreWrittenAsCompactJsonInDeclarationOrder) {
  struct Case {
    std::wstring code;
    std::wstring tag;
    const char* json;
  };
  const Case cases[] = {
      {L"", L"", R"({"domainCode":"","domainTag":""})"},
      {L"a\"b", L"\u653f\u52a1", "{\"domainCode\":\"a\\\"b\",\"domainTag\":\"\u653f\u52a1\"}"},
  };
  for (const Case& c : cases) {
    std::string json;
    // The braces fill the members in declaration order, code first and tag second, and the
    // expected text lists the keys in that same order.
    rapid_json::JsonStrFromClass(json, UserProfileExtension{c.code, c.tag}, false);
    EXPECT_EQ(c.json, json);
  }
  std::string json;
  rapid_json::JsonStrFromClass(json, UserProfileOrgInfo{"A-B-C", "B-C"}, false);
  EXPECT_EQ(R"({"orgline_long":"A-B-C","orgline_short":"B-C"})", json);
}

}  // namespace
}  // namespace biz
