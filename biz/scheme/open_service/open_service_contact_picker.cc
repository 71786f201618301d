// The contact picker APIs: each builds the URL of a web picker page from the page's parameters, opens it in the
// contact-picker dialog and turns the picked entries into the page's answer. The answer comes from a web page,
// so every value is read with a kind check: a misshapen answer is refused with 9 "invalid result", a misshapen
// entry gives no record.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/open_service_picker.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/base_router.h"

namespace biz {

using client_zell::Variant;
using client_zell::VariantPtr;

// A page's call is read into a frame, its parameters become a picker URL, and OpenContactPicker
// shows that URL in a dialog on the UI thread. The dialog hands its result to the calling method's
// callback, which holds a copy of the frame, because the reply finds its page by the frame's
// browser and message ids long after the method has returned. The callbacks test for a null result
// first, then check the result's shape, and build records from the entries they recognise.
// DirectoryNode unwraps organisation entries for all of them, while the choose, external and
// departments pickers share PlacedRecords to keep entry positions.
const char kSelectContactsDialog[] = "SelectContactsDialog";

namespace {

// Both the default for "max" and its upper bound in BizContactChoose, so a page that gives no
// "max" always passes the range check.
const int kMaxChooseItems = 10000;
const int kDefaultComplexMaxUsers = 100;
const int kDefaultMaxDepartments = 100;

// Entry kinds of the picker's answer.
const int64_t kEntryPerson = 0;
// Such an entry does not hold the person directly: its "model" carries a "nodeType", and the data
// sits one level deeper, under a key chosen by that node type. An entry of kind 0 has the person
// itself as "model".
const int64_t kEntryDirectoryNode = 2;
const int64_t kNodeDepartment = 0;
const int64_t kNodePerson = 1;

// The organisation ids the pickers fall back to when the page names none.
const char kChooseOrgId[] = "110";
// Used by the complex and departments pickers. The external picker falls back to an empty id
// instead.
const char kPickerOrgId[] = "123";

// The fallback stands in for a missing key only. A present key of another kind reads as false, so
// "multiple": "yes" gives false even where the fallback is true. The params must not be null here
// or in the two readers below.
bool OptionalBool(CefRefPtr<CefDictionaryValue> params, const char* key, bool fallback) {
  return params->HasKey(key) ? params->GetBool(key) : fallback;
}

// A present value that is no number reads as 0, not as the fallback: "max": "5" as a string
// becomes 0 and is then refused by the range check in BizContactChoose.
int OptionalInt(CefRefPtr<CefDictionaryValue> params, const char* key, int fallback) {
  return params->HasKey(key) ? params->GetInt(key) : fallback;
}

std::string OptionalText(CefRefPtr<CefDictionaryValue> params, const char* key) {
  return params->HasKey(key) ? params->GetString(key).ToString() : std::string();
}

// The page's organisation when it names one, else the picker's fixed one.
std::string OrganisationId(CefRefPtr<CefDictionaryValue> params, const char* fallback) {
  // An empty "corpId" counts as none, so the fallback applies to it as well as to a missing key.
  const std::string corp_id = OptionalText(params, "corpId");
  return corp_id.empty() ? fallback : corp_id;
}

// Kind-checked readers of the answer.
const Variant* Member(const Variant& map, const char* key) {
  // The kind is tested before the map is opened, which lets callers pass any value, such as a list
  // entry that is a plain number. The returned pointer refers into the given map and must not
  // outlive it.
  if (!map.isMap())
    return nullptr;
  const Variant::Map& members = map.asConstMap();
  auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

// A missing member, one of another kind and an empty string all give the same empty text. The name
// and avatar fallbacks below rely on this.
std::string TextMember(const Variant& map, const char* key) {
  const Variant* value = Member(map, key);
  return value && value->isString() ? value->asConstString() : std::string();
}

// On failure the output keeps the value the caller gave it, so the caller's starting value decides
// what a missing number means.
bool IntegerMember(const Variant& map, const char* key, int64_t* out) {
  const Variant* value = Member(map, key);
  if (!value)
    return false;
  // A number may be held in any of three kinds, so all are accepted. A double loses its fraction:
  // 2.0 and 2.9 both give 2.
  if (value->isInt64())
    *out = value->asInt64();
  else if (value->isUint64())
    *out = static_cast<int64_t>(value->asUint64());
  else if (value->isDouble())
    *out = static_cast<int64_t>(value->asDouble());
  else
    return false;
  return true;
}

// Null means missing or not a list, whereas an empty list gives a valid pointer. The complex and
// departments pickers refuse the first and accept the second.
const Variant::Array* ArrayMember(const Variant& map, const char* key) {
  const Variant* value = Member(map, key);
  return value && value->isArray() ? &value->asConstArray() : nullptr;
}

size_t ArraySize(const Variant& map, const char* key) {
  const Variant::Array* array = ArrayMember(map, key);
  return array ? array->size() : 0;
}

// The node of a type-2 entry with its node type; null for any other entry.
const Variant* DirectoryNode(const Variant& entry, int64_t* node_type, const char* person_key) {
  int64_t type = 0;
  if (!IntegerMember(entry, "type", &type) || type != kEntryDirectoryNode)
    return nullptr;
  // The node type is written before the node itself is looked up, so a caller may see a valid type
  // beside a null result and has to test both.
  const Variant* model = Member(entry, "model");
  if (!model || !IntegerMember(*model, "nodeType", node_type))
    return nullptr;
  // Departments sit under "dept" and persons under the caller's key, "employee" or "i_employee".
  // For any other node type the model itself is returned, so the caller can tell an unknown node
  // from a broken entry.
  const Variant* node = nullptr;
  if (*node_type == kNodeDepartment)
    node = Member(*model, "dept");
  else if (*node_type == kNodePerson)
    node = Member(*model, person_key);
  else
    return model;
  return node && node->isMap() ? node : nullptr;
}

std::string PersonName(const Variant& person) {
  std::string name = TextMember(person, "name");
  return name.empty() ? TextMember(person, "nick") : name;
}

// The result is either a bare media id or a URL, with the id preferred. ExternalAvatar turns the
// id into a URL instead.
std::string PersonAvatar(const Variant& person) {
  std::string avatar = TextMember(person, "avatarMediaId");
  return avatar.empty() ? TextMember(person, "avatarUrl") : avatar;
}

// "avatarUrl" is used both when there is no media id and when the conversion yields nothing.
std::string ExternalAvatar(const Variant& person) {
  const std::string media_id = TextMember(person, "avatarMediaId");
  std::string avatar = media_id.empty()
                           ? std::string()
                           : MediaIdManager::TransferToHttpUrl(media_id, IMAGE_THUMB, false, false, false, 100);
  return avatar.empty() ? TextMember(person, "avatarUrl") : avatar;
}

CefRefPtr<CefDictionaryValue> DepartmentRecord(const Variant& dept) {
  CefRefPtr<CefDictionaryValue> record = CefDictionaryValue::Create();
  // Stays 0 when the entry has no usable count. A larger count keeps its low 32 bits in the
  // record: 4294967297 becomes 1.
  int64_t member_count = 0;
  IntegerMember(dept, "memberCount", &member_count);
  record->SetString("id", TextMember(dept, "deptId"));
  record->SetString("name", TextMember(dept, "deptName"));
  // The page reads a 32-bit number.
  record->SetInt("number", static_cast<int32_t>(static_cast<uint32_t>(member_count)));
  return record;
}

// The records of the list entries at the entries' positions: an entry without a record leaves null there when
// a later one has a record, and nothing at the end.
using RecordOf = std::function<CefRefPtr<CefDictionaryValue>(const Variant& entry)>;
// For four entries of which the first and third have records, the result is [record, null,
// record]: the second place is held by null and the fourth is dropped. With no records at all the
// list is empty. A page can therefore match positions, but must expect nulls.
CefRefPtr<CefListValue> PlacedRecords(const Variant::Array& entries, const RecordOf& record_of) {
  CefRefPtr<CefListValue> records = CefListValue::Create();
  for (size_t i = 0; i < entries.size(); ++i) {
    CefRefPtr<CefDictionaryValue> record = record_of(entries[i]);
    if (!record)
      continue;
    // The list's size is one past the last placed record. With a record at 0 and the next at 2,
    // the size is 1, so null goes to 1 before the record goes to 2.
    for (size_t gap = records->GetSize(); gap < i; ++gap)
      records->SetNull(gap);
    records->SetDictionary(i, record);
  }
  return records;
}

void FireSuccess(const OpenCallFrame& frame, CefRefPtr<CefDictionaryValue> answer) {
  PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
}

// For answers that are a plain list under "body". The complex picker puts a dictionary there, and
// the departments picker answers without "body".
void FireBody(const OpenCallFrame& frame, CefRefPtr<CefListValue> body) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetList("body", body);
  FireSuccess(frame, answer);
}

void FireInvalidResult(const OpenCallFrame& frame) {
  FireJsEventError(frame, 9, "invalid result");
}

// The person lists of choose and external: {"body": records}, an empty body without "list".
void AnswerPersonList(const OpenCallFrame& frame, const Variant& result, const RecordOf& record_of) {
  // Three outcomes follow in this order: a result that is no map is an error, a map without "list"
  // means nothing was picked, and a "list" of another kind is an error again. So {} answers with
  // an empty body, but {"list": 5} is refused.
  if (!result.isMap()) {
    FireInvalidResult(frame);
    return;
  }
  const Variant* list = Member(result, "list");
  if (!list) {
    FireBody(frame, CefListValue::Create());
    return;
  }
  if (!list->isArray()) {
    FireInvalidResult(frame);
    return;
  }
  FireBody(frame, PlacedRecords(list->asConstArray(), record_of));
}

}  // namespace

// Returns before the dialog opens, so callers must not expect an answer by then. The callback
// receives the dialog's result, and a null one stands for a closed picker.
void OpenContactPicker(const std::string& window_title, const std::string& url, int browser_id, PickerAnswer answer) {
  VariantPtr input = std::make_shared<Variant>(Variant::Map());
  (*input)["window_title"] = Variant(window_title);
  (*input)["url"] = Variant(url);
  (*input)["identifier"] = Variant(std::to_string(browser_id));
  // The input is held by a shared pointer that the task copies, so it lives until the dialog has
  // been started on the UI thread.
  CefPostTask(TID_UI, [input, answer] {
    client_zell::DialogView* dialog =
        client_zell::DialogContainer::Instance().getObject(kSelectContactsDialog, kSelectContactsDialog, true);
    if (!dialog) {
      LOG(ERROR) << "no dialog " << kSelectContactsDialog;
      return;
    }
    dialog->doModal(input, answer);
  });
}

void VXOpenService::BizContactChoose(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                     OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  const bool multiple = OptionalBool(params, "multiple", true);
  const std::string title = OptionalText(params, "title");
  const int max = OptionalInt(params, "max", kMaxChooseItems);
  const std::vector<std::string> users = GetArrayParameter(params, "users");
  // Checked before any dialog opens. Both ends are allowed: 1 and 10000 pass, 0 and 10001 are
  // refused.
  if (max < 1 || max > kMaxChooseItems) {
    FireJsEventError(frame, 2, "Invalid Parameter");
    return;
  }
  const std::string url =
      client_zell::MakeOrgSelectUserUrl(multiple, max, OrganisationId(params, kChooseOrgId), false, users);
  OpenContactPicker(title, url, frame.browser_id, [frame](VariantPtr result) {
    // Must come before the result is dumped or passed on, since both dereference it.
    if (!result) {
      FireJsEventError(frame, -1, "Cancel");
      return;
    }
    // Only the size is logged, which keeps the picked people's names and ids out of the log.
    LOG(INFO) << "on_result  ---  " << result->dump().size() << " bytes";
    AnswerPersonList(frame, *result, [](const Variant& entry) -> CefRefPtr<CefDictionaryValue> {
      // Starts at -1 because 0 is the person kind: an entry without a "type" would otherwise be
      // read as a person.
      int64_t type = -1;
      IntegerMember(entry, "type", &type);
      const Variant* person = nullptr;
      if (type == kEntryPerson) {
        person = Member(entry, "model");
        if (person && !person->isMap())
          person = nullptr;
      } else {
        int64_t node_type = -1;
        person = DirectoryNode(entry, &node_type, "employee");
        // DirectoryNode also returns departments and unknown nodes, so the type is tested here to
        // keep them out of a list of persons.
        if (node_type != kNodePerson)
          person = nullptr;
      }
      if (!person)
        return nullptr;
      CefRefPtr<CefDictionaryValue> record = CefDictionaryValue::Create();
      record->SetString("name", PersonName(*person));
      record->SetString("avatar", PersonAvatar(*person));
      // "emplId" is filled from "uid" here, but from "orgStaffId" in the external picker, so the
      // two ids are not interchangeable.
      record->SetString("emplId", TextMember(*person, "uid"));
      return record;
    });
  });
}

void VXOpenService::BizContactComplexPicker(CefRefPtr<client_zell::CefWidget> pageHost,
                                            CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                            const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  // These limits go into the URL without a range check here, unlike "max" in BizContactChoose.
  const std::string url = client_zell::MakeComplexPickerUrl(
      OrganisationId(params, kPickerOrgId), OptionalBool(params, "multiple", true), OptionalText(params, "limitTips"),
      OptionalInt(params, "maxUsers", kDefaultComplexMaxUsers), GetArrayParameter(params, "pickedUsers"),
      GetArrayParameter(params, "pickedDepartments"), GetArrayParameter(params, "disabledUsers"),
      GetArrayParameter(params, "disabledDepartments"), GetArrayParameter(params, "requiredUsers"),
      GetArrayParameter(params, "requiredDepartments"), OptionalInt(params, "appId", 0),
      OptionalText(params, "permissionType"), OptionalBool(params, "responseUserOnly", false),
      OptionalInt(params, "startWithDepartmentId", 0), OptionalBool(params, "disableVisibility", true));
  OpenContactPicker(OptionalText(params, "title"), url, frame.browser_id, [frame](VariantPtr result) {
    if (!result) {
      // A closed picker is reported as 22 "Close" here, where the other pickers send -1 "Cancel".
      FireJsEventError(frame, 22, "Close");
      return;
    }
    // A missing "list" is an error here, while AnswerPersonList takes it as nothing picked. An
    // empty list passes and gives a count of 0.
    const Variant::Array* entries = ArrayMember(*result, "list");
    if (!entries) {
      FireInvalidResult(frame);
      return;
    }
    CefRefPtr<CefListValue> users = CefListValue::Create();
    CefRefPtr<CefListValue> departments = CefListValue::Create();
    for (const Variant& entry : *entries) {
      int64_t node_type = -1;
      const Variant* node = DirectoryNode(entry, &node_type, "employee");
      if (!node)
        continue;
      if (node_type == kNodeDepartment) {
        // Records are appended at the current end, so skipped entries leave no nulls and the
        // positions of the picked entries are not kept.
        departments->SetDictionary(departments->GetSize(), DepartmentRecord(*node));
      } else if (node_type == kNodePerson) {
        CefRefPtr<CefDictionaryValue> record = CefDictionaryValue::Create();
        record->SetString("name", PersonName(*node));
        record->SetString("avatar", PersonAvatar(*node));
        record->SetString("userid", TextMember(*node, "orgStaffId"));
        users->SetDictionary(users->GetSize(), record);
      } else {
        // Such a node enters neither list and is not counted.
        LOG(WARNING) << "Selected count not only has DEPT, EMPL but also USER, which is not expected";
      }
    }
    CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
    // Counts the records kept, not the entries received: five entries with two persons, one
    // department and two unusable ones give 3.
    body->SetInt("selectedCount", static_cast<int>(users->GetSize() + departments->GetSize()));
    body->SetList("users", users);
    body->SetList("departments", departments);
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetDictionary("body", body);
    FireSuccess(frame, answer);
  });
}

void VXOpenService::BizContactDepartmentsPicker(CefRefPtr<client_zell::CefWidget> pageHost,
                                                CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                                const OpenFailureFunc& failure) {
  LOG(INFO) << "BizContactDepartmentsPicker ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string title = OptionalText(params, "title");
  // A present key that holds no list counts as an empty list.
  const std::string url = client_zell::MakeContactDepartmentUrl(
      title, OrganisationId(params, kPickerOrgId), OptionalText(params, "limitTips"),
      OptionalBool(params, "multiple", true), OptionalInt(params, "maxDepartments", kDefaultMaxDepartments),
      OptionalInt(params, "appId", 0), OptionalText(params, "permissionType"),
      OptionalBool(params, "canRepeatSelectSubDepartments", false), OptionalBool(params, "isFromRootDepartment", false),
      OptionalBool(params, "disableVisibility", true), GetArrayParameter(params, "pickedDepartments"),
      GetArrayParameter(params, "requiredDepartments"), GetArrayParameter(params, "disabledDepartments"));
  OpenContactPicker(title, url, frame.browser_id, [frame](VariantPtr result) {
    if (!result) {
      FireJsEventError(frame, -1, "Cancel");
      return;
    }
    LOG(INFO) << "BizContactDepartmentsPicker -- " << result->dump().size() << " bytes";
    const Variant::Array* entries = ArrayMember(*result, "list");
    const Variant* ids = Member(*result, "ids");
    // The order matters: "ids" must be known to exist before its members are read. Both id lists
    // have to be present, though either may be empty.
    if (!entries || !ids || !ArrayMember(*ids, "deptIds") || !ArrayMember(*ids, "uids")) {
      FireInvalidResult(frame);
      return;
    }
    CefRefPtr<CefListValue> departments =
        PlacedRecords(*entries, [](const Variant& entry) -> CefRefPtr<CefDictionaryValue> {
          int64_t node_type = -1;
          const Variant* node = DirectoryNode(entry, &node_type, "employee");
          // Persons give no record but still hold their place: a person followed by a department
          // yields [null, department].
          return node && node_type == kNodeDepartment ? DepartmentRecord(*node) : nullptr;
        });
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetList("departments", departments);
    // Both counts come from the "ids" lists, not from the records above, so they need not match
    // the length of "departments".
    answer->SetInt("departmentsCount", static_cast<int>(ArraySize(*ids, "deptIds")));
    answer->SetInt("userCount", static_cast<int>(ArraySize(*ids, "uids")));
    FireSuccess(frame, answer);
  });
}

void VXOpenService::BizContactExternalChoose(CefRefPtr<client_zell::CefWidget> pageHost,
                                             CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                             const OpenFailureFunc& failure) {
  LOG(INFO) << "BizContactExternalChoose ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  // Without a "corpId" the URL is built with an empty organisation id.
  const std::string url = client_zell::MakeGeneralOrgExternalUserUrl(OrganisationId(params, ""), false);
  OpenContactPicker(OptionalText(params, "title"), url, frame.browser_id, [frame](VariantPtr result) {
    // A closed picker is a cancel here too, so that the page's call ends.
    if (!result) {
      FireJsEventError(frame, -1, "Cancel");
      return;
    }
    AnswerPersonList(frame, *result, [](const Variant& entry) -> CefRefPtr<CefDictionaryValue> {
      int64_t node_type = -1;
      // External persons are stored under their own key, "i_employee". Entries of kind 0, which
      // BizContactChoose accepts, give no record here.
      const Variant* person = DirectoryNode(entry, &node_type, "i_employee");
      if (!person || node_type != kNodePerson)
        return nullptr;
      CefRefPtr<CefDictionaryValue> record = CefDictionaryValue::Create();
      record->SetString("name", PersonName(*person));
      record->SetString("avatar", ExternalAvatar(*person));
      record->SetString("emplId", TextMember(*person, "orgStaffId"));
      record->SetString("orgName", TextMember(*person, "companyName"));
      return record;
    });
  });
}

}  // namespace biz
