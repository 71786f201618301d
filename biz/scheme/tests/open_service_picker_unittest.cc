// The contact pickers through a fake picker dialog: the parameter check before the dialog, the URL builders'
// arguments and defaults, the records made of the picked entries (names, avatars, positions with gaps), the
// close and misshapen answers per API, and a dialog taken over by a later call.
#include <string>
#include <vector>

#include "biz/scheme/tests/open_service_picker_support.h"
#include "biz/testing/log_file.h"
#include "vonmir_mvvm/helper/helper.h"

namespace biz {
namespace open_service_test {
namespace {

using client_zell::VariantPtr;

// Follows the contact-picker APIs from the page's call, through the dialog, to the event that
// answers it. Call opens the fake dialog in a UI turn, dialog().inputs.back() shows what it was
// opened with, and AnswerWith hands it a result and returns the events that followed. The dialog
// holds one answer function and drops it once used, so an AnswerWith needs a Call before it.
// Expected URLs are made with the client_zell builders, so the tests pin the arguments and not the
// text of a URL.
const char kPerson[] = R"({"type":2,"model":{"nodeType":1,"employee":{"name":"%s","nick":"n","uid":"u%s"}}})";

// Fills the two markers in turn: the second search finds the uid's marker because the first is
// already gone. "A" gives the name "A" and the uid "uA". The name is pasted into JSON unescaped,
// so it must contain no quotes, backslashes or "%s".
std::string PersonEntry(const std::string& name) {
  std::string entry = kPerson;
  entry.replace(entry.find("%s"), 2, name);
  entry.replace(entry.find("%s"), 2, name);
  return entry;
}

TEST_F(PickerTest, ChooseChecksMaxBeforeTheDialogAndHandsTheBuilderItsArguments) {
  // The accepted range is 1 to 10000, with 10000 when max is absent; the string "5" is refused,
  // not converted. An absent or empty corpId becomes "110". A users value that is no list gives no
  // users, but a non-string inside a list keeps its place as an empty string, so ["1001",7]
  // becomes {"1001", ""}.
  const struct {
    const char* body;
    int max;  // 0: refused
    std::string org;
    std::vector<std::string> users;
    bool multiple;
  } cases[] = {
      {R"({"max":0})", 0, "", {}, true},
      {R"({"max":-1})", 0, "", {}, true},
      {R"({"max":10001})", 0, "", {}, true},
      {R"({"max":"5"})", 0, "", {}, true},
      {R"({"max":1})", 1, "110", {}, true},
      {R"({"max":10000,"multiple":false})", 10000, "110", {}, false},
      {R"({"users":["1001",7],"corpId":"corp-9"})", 10000, "corp-9", {"1001", ""}, true},
      {R"({"users":"1001","corpId":""})", 10000, "110", {}, true},
  };
  for (const auto& c : cases) {
    // The inputs pile up over the rows, so the count is taken anew to tell whether this row opened
    // the dialog.
    const size_t opened = dialog().inputs.size();
    Call("biz.contact.choose", c.body);
    if (!c.max) {
      EXPECT_EQ(TakeEvents(), std::vector<std::string>{Failure("2", "Invalid Parameter")}) << c.body;
      EXPECT_EQ(dialog().inputs.size(), opened) << c.body;
      continue;
    }
    // Makes sure that inputs.back() below belongs to this row and is not left from an earlier one.
    ASSERT_EQ(dialog().inputs.size(), opened + 1) << c.body;
    EXPECT_EQ(InputText(dialog().inputs.back(), "url"),
              client_zell::MakeOrgSelectUserUrl(c.multiple, c.max, c.org, false, c.users))
        << c.body;
    // The number of the page that the fixture opened, as text.
    EXPECT_EQ(InputText(dialog().inputs.back(), "identifier"), "4");
    EXPECT_TRUE(TakeEvents().empty()) << c.body;
  }
}

TEST_F(PickerTest, ThePickersGiveTheirBuildersThePagesValuesOrTheDefaults) {
  Call("biz.contact.complexPicker", R"({"title":"Pick","maxUsers":3,"pickedUsers":["a",1],"requiredDepartments":["d"],)"
                                    R"("appId":8,"responseUserOnly":true,"startWithDepartmentId":6})");
  EXPECT_EQ(InputText(dialog().inputs.back(), "window_title"), "Pick");
  // The body supplies 3, the picked users, the required department, 8, the true after the empty
  // string, and 6; the other arguments are defaults. The 1 among the picked users arrives as an
  // empty string.
  EXPECT_EQ(
      InputText(dialog().inputs.back(), "url"),
      client_zell::MakeComplexPickerUrl("123", true, "", 3, {"a", ""}, {}, {}, {}, {}, {"d"}, 8, "", true, 6, true));
  Call(
      "biz.contact.departmentsPicker",
      R"({"title":"Depts","corpId":"c1","pickedDepartments":["p"],"disabledDepartments":"x","isFromRootDepartment":true})");
  EXPECT_EQ(InputText(dialog().inputs.back(), "window_title"), "Depts");
  // Here the title goes into the URL as well as the window title. disabledDepartments is a string
  // and not a list, so it counts as empty.
  EXPECT_EQ(
      InputText(dialog().inputs.back(), "url"),
      client_zell::MakeContactDepartmentUrl("Depts", "c1", "", true, 100, 0, "", false, true, true, {"p"}, {}, {}));
  // With nothing given, the title is empty and the builder still gets definite values.
  Call("biz.contact.externalComplexPicker", R"({})");
  EXPECT_EQ(InputText(dialog().inputs.back(), "window_title"), "");
  EXPECT_EQ(InputText(dialog().inputs.back(), "url"), client_zell::MakeGeneralOrgExternalUserUrl("", false));
}

TEST_F(PickerTest, ComplexAnswerSortsPeopleAndDepartmentsAndWarnsOfOtherNodes) {
  LogLines log;
  Call("biz.contact.complexPicker", "{}");
  // Four entries, but selectedCount is 2, because it counts the person and the department that
  // became records. The person's empty name falls back to nick, the empty media id to avatarUrl,
  // and the user id is taken from orgStaffId.
  const std::vector<std::string> events = AnswerWith(
      Json(R"({"list":[{"type":2,"model":{"nodeType":1,"employee":{"name":"","nick":"Li","avatarMediaId":"",)"
           R"("avatarUrl":"u","orgStaffId":"s5"}}},{"type":1,"model":{}},)"
           R"({"type":2,"model":{"nodeType":0,"dept":{"deptId":"9","deptName":"Ops","memberCount":12}}},)"
           R"({"type":2,"model":{"nodeType":2}}]})"));
  EXPECT_EQ(events, std::vector<std::string>{
                        Success(R"("body":{"departments":[{"id":"9","name":"Ops","number":12}],"selectedCount":2,)"
                                R"("users":[{"avatar":"u","name":"Li","userid":"s5"}]})")});
  // A single warning for the whole answer, although two of its entries gave no record.
  EXPECT_EQ(log.Take("open_service_contact_picker.cc"),
            std::vector<std::string>{"Selected count not only has DEPT, EMPL but also USER, which is not expected"});
}

TEST_F(PickerTest, ChooseAndExternalPlaceEachRecordAtItsEntrysIndex) {
  // An entry that yields no record, used to make gaps.
  const std::string other = R"({"type":1,"model":{}})";
  // A record goes to the index of its entry, so a skipped entry shows as null only when a record
  // follows it: A, other, C gives three items with null in the middle, while A, B, other gives
  // just two.
  const struct {
    std::string list;
    std::string body;
  } cases[] = {
      {"[" + PersonEntry("A") + "," + other + "," + PersonEntry("C") + "]",
       R"([{"avatar":"","emplId":"uA","name":"A"},null,{"avatar":"","emplId":"uC","name":"C"}])"},
      {"[" + PersonEntry("A") + "," + PersonEntry("B") + "," + other + "]",
       R"([{"avatar":"","emplId":"uA","name":"A"},{"avatar":"","emplId":"uB","name":"B"}])"},
      // A person entry of its own kind keeps its id.
      {R"([{"type":0,"model":{"name":"","nick":"Zed","uid":"77","avatarUrl":"z"}}])",
       R"([{"avatar":"z","emplId":"77","name":"Zed"}])"},
      {"[]", "[]"},
  };
  for (const auto& c : cases) {
    Call("biz.contact.choose", "{}");
    EXPECT_EQ(AnswerWith(Json(R"({"list":)" + c.list + "}")), std::vector<std::string>{Success(R"("body":)" + c.body)})
        << c.list;
  }
  // A missing list means nobody was picked and is a success, unlike a list of the wrong type,
  // which is an error.
  Call("biz.contact.choose", "{}");
  EXPECT_EQ(AnswerWith(Json(R"({"other":1})")), std::vector<std::string>{Success(R"("body":[])")});

  Call("biz.contact.externalComplexPicker", "{}");
  // This picker reads i_employee and not employee, and adds companyName as orgName. The leading
  // entry without a record leaves null at index 0.
  EXPECT_EQ(
      AnswerWith(Json(R"({"list":[{"type":1},{"type":2,"model":{"nodeType":1,"i_employee":{"name":"E",)"
                      R"("avatarUrl":"e","orgStaffId":"s1","companyName":"Acme"}}}]})")),
      std::vector<std::string>{Success(R"("body":[null,{"avatar":"e","emplId":"s1","name":"E","orgName":"Acme"}])")});
  Call("biz.contact.externalComplexPicker", "{}");
  EXPECT_EQ(AnswerWith(Json("{}")), std::vector<std::string>{Success(R"("body":[])")});
}

TEST_F(PickerTest, TheAvatarIsTheMediaIdWhenThereIsOneElseTheUrl) {
  // The media id wins only when it is a non-empty string; an empty one or the number 5 counts as
  // absent.
  const struct {
    const char* person;
    const char* avatar;
  } cases[] = {
      {R"({"avatarUrl":"url"})", "url"},
      {R"({"avatarMediaId":"","avatarUrl":"url"})", "url"},
      {R"({"avatarMediaId":"@media","avatarUrl":"url"})", "@media"},
      {R"({"avatarMediaId":5,"avatarUrl":"url"})", "url"},
  };
  // The same person goes through both APIs, placed directly under model for choose and under
  // employee for complexPicker, so the two must agree on the avatar.
  for (const auto& c : cases) {
    Call("biz.contact.choose", "{}");
    const std::vector<std::string> choose =
        AnswerWith(Json(std::string(R"({"list":[{"type":0,"model":)") + c.person + "}]}"));
    ASSERT_EQ(choose.size(), 1u);
    EXPECT_NE(choose[0].find(std::string(R"("avatar":")") + c.avatar + "\""), std::string::npos) << choose[0];
    Call("biz.contact.complexPicker", "{}");
    const std::vector<std::string> complex =
        AnswerWith(Json(std::string(R"({"list":[{"type":2,"model":{"nodeType":1,"employee":)") + c.person + "}}]}"));
    ASSERT_EQ(complex.size(), 1u);
    EXPECT_NE(complex[0].find(std::string(R"("avatar":")") + c.avatar + "\""), std::string::npos) << complex[0];
  }
  // The external picker's media id that makes no address falls back to the URL.
  Call("biz.contact.externalComplexPicker", "{}");
  const std::vector<std::string> external = AnswerWith(
      Json(R"({"list":[{"type":2,"model":{"nodeType":1,"i_employee":{"avatarMediaId":"","avatarUrl":"x"}}}]})"));
  ASSERT_EQ(external.size(), 1u);
  EXPECT_NE(external[0].find(R"("avatar":"x")"), std::string::npos) << external[0];
}

TEST_F(PickerTest, DepartmentsCountTheIdsAndCarryLowBitsOfTheMemberCount) {
  LogLines log;
  Call("biz.contact.departmentsPicker", "{}");
  // 4294967298 is 2^32 + 2, so its low 32 bits leave the expected 2. The counts come from the ids
  // and not from the list: two deptIds give departmentsCount 2 although the list has three
  // entries. The person between the departments leaves null, and the members stand beside msgId
  // and not under "body".
  EXPECT_EQ(AnswerWith(Json(
                R"({"ids":{"deptIds":["1","2"],"uids":[]},"list":[)"
                R"({"type":2,"model":{"nodeType":0,"dept":{"deptId":"1","deptName":"A","memberCount":4294967298}}},)"
                R"({"type":2,"model":{"nodeType":1,"employee":{}}},)"
                R"({"type":2,"model":{"nodeType":0,"dept":{"deptId":"2","deptName":"B","memberCount":3}}}]})")),
            std::vector<std::string>{R"(openapi.event.emit [{"departments":[{"id":"1","name":"A","number":2},null,)"
                                     R"({"id":"2","name":"B","number":3}],"departmentsCount":2,"msgId":"m",)"
                                     R"("success":true,"type":"response","userCount":0}])"});
  const std::vector<std::string> lines = log.Take("open_service_contact_picker.cc");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "BizContactDepartmentsPicker ----------");
  // With position 0, rfind can match only at the start, so this compares the beginning of the line
  // and leaves the rest open.
  EXPECT_EQ(lines[1].rfind("BizContactDepartmentsPicker -- ", 0), 0u) << lines[1];
}

TEST_F(PickerTest, ClosingAndMisshapenAnswersPerApi) {
  // Closing reads as "Close" for complexPicker and "Cancel" for the others. An answer without a
  // list is an error for complexPicker, though choose and the external picker take it as empty.
  // departmentsPicker refuses an empty list without ids, and also one whose ids lack uids. In the
  // last row only the department gives a record: its numeric id becomes an empty string and its
  // count "x" becomes 0, while the answer as a whole still succeeds.
  const struct {
    const char* api;
    const char* answer;  // empty: closed
    std::string event;
  } cases[] = {
      {"biz.contact.choose", "", Failure("-1", "Cancel")},
      {"biz.contact.complexPicker", "", Failure("22", "Close")},
      {"biz.contact.departmentsPicker", "", Failure("-1", "Cancel")},
      {"biz.contact.externalComplexPicker", "", Failure("-1", "Cancel")},
      {"biz.contact.choose", R"([1])", Failure("9", "invalid result")},
      {"biz.contact.choose", R"({"list":{"a":1}})", Failure("9", "invalid result")},
      {"biz.contact.externalComplexPicker", R"({"list":"x"})", Failure("9", "invalid result")},
      {"biz.contact.complexPicker", R"("text")", Failure("9", "invalid result")},
      {"biz.contact.complexPicker", R"({})", Failure("9", "invalid result")},
      {"biz.contact.complexPicker", R"({"list":7})", Failure("9", "invalid result")},
      {"biz.contact.departmentsPicker", R"({"list":[]})", Failure("9", "invalid result")},
      {"biz.contact.departmentsPicker", R"({"list":[],"ids":{"deptIds":[]}})", Failure("9", "invalid result")},
      // Entries of the wrong shape give no record.
      {"biz.contact.complexPicker",
       R"({"list":[3,{"type":"2"},{"type":2},{"type":2,"model":[]},{"type":2,"model":{"nodeType":1,"employee":"x"}},)"
       R"({"type":2,"model":{"nodeType":0,"dept":{"deptId":9,"memberCount":"x"}}}]})",
       Success(R"("body":{"departments":[{"id":"","name":"","number":0}],"selectedCount":1,"users":[]})")},
  };
  for (const auto& c : cases) {
    Call(c.api, "{}");
    // An empty string stands for a closed dialog and is passed as null; it must not reach Json,
    // which expects a parsable value.
    EXPECT_EQ(AnswerWith(*c.answer ? Json(c.answer) : nullptr), std::vector<std::string>{c.event})
        << c.api << " " << c.answer;
  }
}

// The information log can be uploaded to the server: a picker's answer leaves its size there, not the people.
TEST_F(PickerTest, PickedNamesAndAvatarsStayOutOfTheLog) {
  // Placed in a person's name, an avatar address and a department's name, so one search of the log
  // covers all three.
  const std::string marker = "Quillfeather";
  // Opened before the first call, so that the lines of both pickers fall into it.
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  Call("biz.contact.choose", "{}");
  // One event shows that the answer was really processed and the person's data passed through the
  // code that logs.
  EXPECT_EQ(1u, AnswerWith(Json(R"({"list":[{"type":2,"model":{"nodeType":1,"employee":{"name":")" + marker +
                                R"(","avatarUrl":"https://pics.example/)" + marker + R"(.png","uid":"u1"}}}]})"))
                    .size());
  Call("biz.contact.departmentsPicker", "{}");
  EXPECT_EQ(1u, AnswerWith(Json(R"({"ids":{"deptIds":["1"],"uids":[]},"list":[{"type":2,"model":{"nodeType":0,)"
                                R"("dept":{"deptId":"1","deptName":")" +
                                marker + R"(","memberCount":4}}}]})"))
                    .size());
  const std::string text = log.Read();
  // These two checks show that both pickers did write to this log; without them the missing marker
  // would prove nothing.
  EXPECT_NE(std::string::npos, text.find("on_result  ---  "));
  EXPECT_NE(std::string::npos, text.find("BizContactDepartmentsPicker -- "));
  EXPECT_EQ(std::string::npos, text.find(marker)) << text;
}

TEST_F(PickerTest, ALaterCallTakesTheDialogOverAndAClosedPageHearsNothing) {
  Call("biz.contact.choose", "{}", "first");
  Call("biz.contact.complexPicker", "{}", "second");
  // Only the second call is answered, with complexPicker's own close error; the first one's answer
  // function was dropped when the dialog opened again, so no event carries "first".
  EXPECT_EQ(AnswerWith(nullptr), std::vector<std::string>{Failure("22", "Close", "second")});

  Call("biz.contact.choose", "{}");
  // The dialog is already open here, so it is the answer, valid in itself, that finds the page
  // gone and must bring no event.
  ClosePage(4);
  EXPECT_TRUE(AnswerWith(Json(R"({"list":[]})")).empty());
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
