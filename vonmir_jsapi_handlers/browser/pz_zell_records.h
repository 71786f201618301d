// An urgent notice as the server takes it: the JSON texts of its creator, receivers and source, and the notice
// body composed from one chat message. Shared by the native send and the page's send.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_RECORDS_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_RECORDS_H_

#include <string>
#include <vector>

#include "davidi/ovx_types.h"

namespace client_zell {
namespace jsapi_handler {

// The signed-in user who sends the notice.
struct ZZellCreator {
  std::string account_id;
  std::string account_name;
  std::string account_org_id;
  std::string account_org_name;
  std::string ToJson() const;
};

struct ZZellReceiver {
  std::string account_id;
  std::string account_name;
  std::string account_org_id;
  std::string account_org_name;
  std::string read_status;  // never written
};

struct ZZellReceivers {
  std::vector<ZZellReceiver> receiver_list;
  // An array, "[]" when empty.
  std::string ToJson() const;
};

struct ZZellSource {
  std::string source_id;
  std::string source_name;
  std::string extension;  // an object text, carried as a string value
  // `extension` becomes {key: value}.
  void AddMid(const std::string& key, const std::string& value);
  std::string ToJson() const;
};

// A structured message's text as read: mentions by name, nothing for a system message's users or for mentions of
// everybody.
std::string JoinedStructuredText(const ostrel::yorb::OVXMessage& message);

// The body and its type word for the message's kind; kinds without a body leave both as they are.
void ComposeMessageBody(const ostrel::yorb::OVXMessage& message, std::string& body, std::string& type);

// The string member `key` of a profile's JSON text, "undefined" when there is none. False (logged) for text that
// is no JSON.
bool ReadProfileMember(const std::string& json, const char* key, std::string* value);

// A receiver from a profile: nullptr, or the failure of the text that is no JSON.
template <typename Profile>
const char* ReceiverOf(const Profile& profile, ZZellReceiver* receiver) {
  receiver->account_id = std::to_string(profile.uid());
  receiver->account_name = profile.nick();
  if (!ReadProfileMember(profile.extension(), "employeeCode", &receiver->account_org_id))
    return "Parse user employee code failed";
  if (!ReadProfileMember(profile.org_Info_str(), "orgline_short", &receiver->account_org_name))
    return "Parse user organization failed";
  return nullptr;
}

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_RECORDS_H_
