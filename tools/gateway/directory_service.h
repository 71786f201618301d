// The organisation directory on a local GatewayServer, over a handful of people in a small tree of units: the
// employee-account lookups, a unit's sub-units and people (paged), the plain-text properties, the user cards and light
// entries, contact requests and remark names, the workbench portals, web-application authorisation and log reports.
// Each route answers only the current access token of the TokenService (1207 or 1206 otherwise), except the
// organisation list by codes, which needs none. Replies use the gateway envelope with "content" and "data", as the
// directory's do.
#ifndef TOOLS_GATEWAY_DIRECTORY_SERVICE_H_
#define TOOLS_GATEWAY_DIRECTORY_SERVICE_H_

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/gateway/account_service.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/token_service.h"

namespace gateway {

struct DirectoryPerson {
  int64_t account_id = 0;
  int64_t tenant_id = 20001;
  std::string employee_code;
  std::string account;
  std::string name;
  std::string pinyin;
  std::string avatar;
  std::string phone;
  std::string short_number;
  std::string email;
  std::string organization_code = "ORG-1";
  std::string organization_name = "本地 单位";
  std::string job = "科员";
};

// A unit of the directory's tree; "" as parent for a top unit.
struct DirectoryUnit {
  std::string code;
  std::string name;
  std::string parent_code;
};

struct PortalEntry {
  int id = 0;
  std::string name;
};

class DirectoryService {
 public:
  // ColleagueAccount's avatar.
  static constexpr char kColleagueAvatar[] = "@colleague-avatar";

  // The directory's entry of a password account of a colleague, in the demo account's unit.
  static DirectoryPerson PersonOf(const ColleagueAccount& colleague);

  // The demo account (account id 10001, employee code "E10001", as the token service grants) and a
  // colleague, 10002, who may sign in too. Installs the routes on `server`; both must outlive this object's use.
  DirectoryService(GatewayServer& server, TokenService& tokens, const DemoAccount& demo = DemoAccount());
  DirectoryService(const DirectoryService&) = delete;
  DirectoryService& operator=(const DirectoryService&) = delete;

  // A card's number as the directory sends it: base64 of AES-128-ECB (PKCS#7 padding) under the 16-byte
  // `key`. Without a 16-byte key, or for an empty number, the text unchanged.
  static std::string EncipherNumber(const std::string& number, const std::string& key);
  // The "profilekey" of the client's shipped general.ini, which the cards' numbers are enciphered with; ""
  // when the file or the key is missing.
  static std::string ShippedProfileKey();
  // Replaces the key of the cards' numbers; "" sends them in the clear.
  void SetProfileKey(std::string key);
  // The key server folder of the run (the clients' "file://" key server): the property lookups answer their
  // values sealed for the asking tenant under the organisation tag "0" there, base64-encoded, as a directory
  // server does. "" (the default) answers them in the clear.
  void SetKeyServer(std::string folder);

  // Adds or replaces (by account id) a person.
  void SetPerson(const DirectoryPerson& person);
  // The person whose own account a lookup without an employee code answers; 0 (the default) is the account
  // the request's access token was granted to, so that two clients signed in at once each see themselves.
  void SetSignedInAccount(int64_t account_id);
  void SetPortals(std::vector<PortalEntry> portals);
  // Replaces the tree of units (by default the people's unit "ORG-1" and its office "ORG-1-1").
  void SetUnits(std::vector<DirectoryUnit> units);
  // A card or light-entry list lookup that asks for this account id fails with a service error; 0 for none.
  void SetFailingListId(int64_t account_id);
  // The page APIs that web applications may call; any other is answered with validateResult false.
  void SetAllowedApis(std::set<std::string> apis);

  // The log reports received, each "deviceId,mediaId".
  std::vector<std::string> log_reports() const;
  // Remark names set, each "contactUserId:memoName", whoever set them.
  std::vector<std::string> memos() const;

 private:
  // Builds a reply body, holding mutex_.
  using Data = std::string (DirectoryService::*)(const ReceivedRequest&);

  Reply Guarded(const ReceivedRequest& request, Data data);
  std::string OnAccountByEmployeeCode(const ReceivedRequest& request);
  std::string OnAccountsByIds(const ReceivedRequest& request);
  std::string OnAccountById(const ReceivedRequest& request);
  // Holding mutex_: a property value as the lookups answer it for `request`'s tenant.
  std::string PropertyValueLocked(const ReceivedRequest& request, const std::string& value) const;
  std::string OnPropertyValues(const ReceivedRequest& request);
  std::string OnPositionPropertyValues(const ReceivedRequest& request);
  std::string OnSubOrganizations(const ReceivedRequest& request);
  std::string OnSearchEmployeeAccounts(const ReceivedRequest& request);
  std::string OnUserCard(const ReceivedRequest& request);
  std::string OnUserCards(const ReceivedRequest& request);
  std::string OnLightUsers(const ReceivedRequest& request);
  std::string OnCreateContactApply(const ReceivedRequest& request);
  std::string OnAgreeContactApply(const ReceivedRequest& request);
  std::string OnContactMemo(const ReceivedRequest& request);
  std::string OnPortals(const ReceivedRequest& request);
  std::string OnValidateTicket(const ReceivedRequest& request);
  std::string OnLogUpload(const ReceivedRequest& request);

  // Holding mutex_: the person with that account id, or null.
  const DirectoryPerson* FindLocked(int64_t account_id) const;
  const DirectoryPerson* FindByCodeLocked(const std::string& employee_code) const;
  // Holding mutex_: whether the viewer may see the person's full numbers and addresses.
  bool MayRevealLocked(int64_t viewer_id, const DirectoryPerson& person) const;
  // Holding mutex_: the account id of the viewer who sent `request`.
  int64_t SignedInLocked(const ReceivedRequest& request) const;
  static std::string AccountJson(const DirectoryPerson& person);
  std::string CardJsonLocked(const DirectoryPerson& person, int64_t viewer_id) const;
  static std::string LightJson(const DirectoryPerson& person);

  TokenService& tokens_;
  mutable std::mutex mutex_;
  std::vector<DirectoryPerson> people_;
  std::vector<DirectoryUnit> units_;
  int64_t signed_in_ = 0;
  int64_t failing_list_id_ = 0;
  std::vector<PortalEntry> portals_;
  std::set<std::string> allowed_apis_;
  std::vector<std::string> log_reports_;
  // A remark name one user gave another, seen by that user alone.
  struct Memo {
    int64_t owner;
    std::string contact;
    std::string name;
  };
  std::vector<Memo> memos_;
  std::string profile_key_;
  std::string key_server_;
  int next_apply_id_ = 1;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_DIRECTORY_SERVICE_H_
