/*
 * Turns contact, profile, friend, portal and log-upload calls into token tasks and turns their
 * JSON replies into typed records or one error result. A call fills a parameter map, Queue wraps
 * it with a sender in a CContactTask for CKPWTokenTaskMgr, and the task writes its current token
 * into the map just before sending. Raw methods hand the caller's callbacks to the task as they
 * are. Typed lookups put TypedReply or ListReply in front, which judge the gateway level, then the
 * content level, and read "data" only after both pass. The parsed document lives only during the
 * reply callback, so records are filled before it returns.
 */
#include "biz/contact/kpw_contact_controller.h"

#include <utility>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/contact/contact_protocol.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/pvnet/gateway_protocol.h"
#include "biz/pvnet/open_platform.h"
#include "biz/pvnet/orvo_contact.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"

namespace biz {

namespace {

using Value = rapidjson::Value;
using utility::JsonHelper;
using ArgsPtr_t = CKPWContactController::ArgsPtr_t;
using ResultFunc_t = CKPWContactController::ResultFunc_t;
using FailureFunc_t = CKPWContactController::FailureFunc_t;
using Endpoint = void (OrvoContact::*)(const QueryParams&, CallbackHttpResponse, CallbackFailure);

// Binds an endpoint member function into the sender form a task stores. The OrvoContact is a
// temporary that is gone once the endpoint method returns, so nothing kept in it can be counted on
// when the reply arrives.
CContactTask::Sender Orvo(Endpoint endpoint) {
  return [endpoint](const QueryParams& params, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
    (OrvoContact().*endpoint)(params, std::move(onResponse), std::move(onFailure));
  };
}

// The single way into the token task manager for the requests made here. The args must not be
// null, because the task dereferences them when it runs, and the map is shared with the caller
// rather than copied, so it should not be changed after queuing.
void Queue(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure, CContactTask::Sender send,
           bool with_token = true) {
  CKPWTokenTaskMgr::Instance().AddTask(
      std::make_shared<CContactTask>(std::move(args), onResult, onFailure, std::move(send), with_token));
}

// Reply bodies and property values may carry phone numbers: logs name their size only.
std::string Size(const std::string& body) {
  // A body of 512 characters is logged as "<512 bytes>".
  return "<" + base::NumberToString(body.size()) + " bytes>";
}

ErrorResult Failure(int32_t code, const std::string& reason, int type) {
  ErrorResult error;
  error.setResult(code, reason, type);
  return error;
}

// Gives null both for a missing key and for a value that is not an object, so lookups can be
// chained without a type check in between. A key whose value is JSON null still gives a pointer,
// so callers check the type too. The pointer refers into the document and is valid only as long as
// the document is.
const Value* Member(const Value& object, const char* key) {
  if (!object.IsObject())
    return nullptr;
  // FindMember may be called on objects only, which is why the type check comes first.
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// The three ways the typed lookups judge a reply.
enum class Reading {
  kA,                 // employee accounts: gateway code as sent; "responseCode" -1 when absent
  kB,                 // user cards: gateway code negated; a content failure keeps code -1
  kBContentOptional,  // as kB, but a reply without "content" is an empty success
  kC,                 // ContentErrorProtocol
};

// Fills `data` with content "data" (null when absent) when the reply is a success.
bool Judge(Reading reading, const rapidjson::Document& doc, ErrorResult& error, const Value*& data) {
  // Cleared first, so a success without "data" reaches the caller as null and never as a leftover
  // pointer.
  data = nullptr;
  if (reading == Reading::kC) {
    if (!ContentErrorProtocol::Parse(doc, error))
      return false;
    // The dereference counts on ContentErrorProtocol::Parse having accepted only documents that
    // hold "content"; a change there must keep that promise.
    data = Member(*Member(doc, "content"), "data");
    return true;
  }
  GatewayProtocol envelope;
  envelope.Parse(doc);
  if (!envelope.isSuccess()) {
    // A gateway code of 5 is reported as 5 for employee accounts and as -5 for user cards, so the
    // sign a caller has to compare with depends on the lookup.
    const int32_t code = reading == Reading::kA ? envelope.errCode() : -envelope.errCode();
    // The narrow reason is passed back in unchanged just to set code and type together; the
    // gateway's own text is wide and is stored by the next call.
    error.setResult(code, error.reasonA(), kErrorTypeGateway);
    error.setWideReason(envelope.errMsg());
    return false;
  }
  const Value* content = Member(doc, "content");
  // Only kBContentOptional lets this pass, with `data` still null, which ReadArray later turns
  // into an empty list. For kA and kB it is a server failure with code -1.
  if (!content) {
    if (reading == Reading::kBContentOptional)
      return true;
    error.setResult(-1, error.reasonA(), kErrorTypeServer);
    return false;
  }
  // The starting value decides what a missing "responseCode" means: for employee accounts it stays
  // -1 and fails the check below, for user cards it stays 0 and passes.
  int code = reading == Reading::kA ? -1 : 0;
  std::string message;
  JsonHelper::ParseInt(*content, "responseCode", code);
  JsonHelper::ParseString(*content, "responseMessage", message);
  // Employee accounts pass the content code on to the caller. User cards take over the message
  // alone, so a content code of 7 fails the lookup but does not show up as 7 in the result.
  if (reading == Reading::kA) {
    error.setResult(code, message);
  } else {
    error.setReason(message);
  }
  if (code != 0) {
    error.setType(kErrorTypeServer);
    return false;
  }
  // A missing "data" is still a success; each `deliver` decides what an absent value becomes.
  data = Member(*content, "data");
  return true;
}

// How one typed lookup reads its reply and what it logs before a failure (reply texts as their size).
struct ReplySpec {
  // Specs are built by position, so moving or inserting a field changes the meaning of the brace
  // lists below. The two flags stand last with defaults so that a list may leave them out.
  Reading reading;
  ErrorResult no_login;      // the result when the task ended without a reply
  const char* not_json_log;  // first line for a body that is not JSON, or null
  const char* judged_log;    // first line for a reply judged a failure, or null
  const char* failure_log;   // last line, followed by the result's rendering
  // Adds the size of the reply to the last line, for a lookup that has no first line to carry it.
  bool failure_log_with_body = false;
  bool no_login_from_code = false;  // the result is the task's code negated, with an empty reason
};

// The frame's result callback for a typed lookup: judges the reply and hands `data` to `deliver` on success.
ResultFunc_t TypedReply(ReplySpec spec, FailureFunc_t onFailure, std::function<void(const Value* data)> deliver) {
  // Everything is captured by value, because the reply can come after the lookup that built this
  // callback has returned. The lookups give the same onFailure to Queue as well, so the task can
  // also report to it without passing through here.
  return [spec, onFailure, deliver](int code, const std::string& body) {
    // Any other code means there is no body to judge. The caller gets the prepared result and
    // nothing is logged here.
    if (code != kTaskResultOk) {
      if (onFailure)
        onFailure(spec.no_login_from_code ? ErrorResult(code, std::string()) : spec.no_login);
      return;
    }
    rapidjson::Document doc;
    ErrorResult error;
    const Value* data = nullptr;
    // A body that is not JSON keeps the default code of ErrorResult and is marked by its type
    // alone.
    if (utility::ParseJson(body, doc) != utility::JsonParseResult::kOk) {
      error.setType(kErrorTypeJsonParse);
      if (spec.not_json_log)
        LOG(ERROR) << spec.not_json_log << Size(body);
    } else if (Judge(spec.reading, doc, error, data)) {
      // `data` points into `doc`, which is destroyed when this callback returns, so `deliver` has
      // to copy what it needs before it returns.
      deliver(data);
      return;
    } else if (spec.judged_log) {
      LOG(ERROR) << spec.judged_log << Size(body);
    }
    // Reached by bodies that are not JSON and by judged failures alike, so a failed reply always
    // leaves this line, with or without a first line before it.
    if (spec.failure_log_with_body)
      LOG(ERROR) << spec.failure_log << error.debugString() << ", ret_data:" << Size(body);
    else
      LOG(ERROR) << spec.failure_log << error.debugString();
    if (onFailure)
      onFailure(error);
  };
}

// The result for a task that ended without a reply. The reason and type are fixed and only the
// code varies: -1 for the employee account and property lookups that use it, 1 for user cards,
// friend operations, the portal and the authorisation list.
ErrorResult NoLoginDefault(int32_t code) {
  return Failure(code, "-1", kErrorTypeJsonParse);
}

// Both log prefixes are the same text, so a body that is not JSON gives two lines that start
// alike, the first with the size and the second with the result. A judged failure gives only the
// second.
ReplySpec CardSpec(Reading reading, ErrorResult no_login) {
  return ReplySpec{reading, std::move(no_login), "content Parse Failed, ", nullptr, "content Parse Failed, "};
}

// Every element of an array `data` that is an object, read into a new record.
template <class Record>
std::vector<Record> ReadArray(const Value* data, void (*reader)(const Value&, Record&)) {
  // Absent, null or otherwise non-array `data` gives an empty vector and not a failure, so an
  // empty result does not prove that the server sent an empty list.
  std::vector<Record> records;
  if (!data || !data->IsArray())
    return records;
  for (const Value& item : data->GetArray()) {
    // Skipped elements leave no gap: an array of an object, a null and an object gives two
    // records. Match the records to the requested ids by their contents, not by position.
    if (!item.IsObject())
      continue;
    // A new record for each element, so a field missing from one element cannot keep the value of
    // the element before it.
    Record record;
    reader(item, record);
    records.push_back(std::move(record));
  }
  return records;
}

// The flags shared by the three employee account lookups. Parameter values are lists of strings,
// so the booleans travel as text.
QueryParams AccountFlags() {
  return {{"needBaseProperties", {"true"}}, {"needEmployeePositionLines", {"true"}}, {"disableVisibility", {"false"}}};
}

// int64_t is long on some platforms and long long on others; the cast settles the choice of
// NumberToString overload.
std::string Decimal(int64_t value) {
  return base::NumberToString(static_cast<long long>(value));
}

// The portal and authorisation replies: ContentErrorProtocol, then "responseCode" once more (-1 when absent).
ResultFunc_t ListReply(const char* op, FailureFunc_t onFailure, std::function<void(const Value* data)> deliver) {
  // Unlike TypedReply, this takes no spec: the no-login result is fixed, parse failures are logged
  // under `op`, and a content failure is passed on with its own code.
  return [op, onFailure, deliver](int code, const std::string& body) {
    if (code != kTaskResultOk) {
      if (onFailure)
        onFailure(NoLoginDefault(1));
      return;
    }
    rapidjson::Document doc;
    ErrorResult error;
    if (utility::ParseJson(body, doc) != utility::JsonParseResult::kOk) {
      error.setType(kErrorTypeJsonParse);
      LOG(ERROR) << op << " ContentErrorProtocol::Parse Failed, " << Size(body);
      if (onFailure)
        onFailure(error);
      return;
    }
    if (!ContentErrorProtocol::Parse(doc, error)) {
      LOG(ERROR) << op << " ContentErrorProtocol::Parse Failed, " << Size(body);
      if (onFailure)
        onFailure(error);
      return;
    }
    // Relies on ContentErrorProtocol::Parse having succeeded just above, which has to imply that
    // "content" is there.
    const Value& content = *Member(doc, "content");
    int response_code = -1;
    std::string message;
    JsonHelper::ParseInt(content, "responseCode", response_code);
    JsonHelper::ParseString(content, "responseMessage", message);
    // The code is handed on with its sign flipped: 403 becomes -403, and a missing code, still at
    // its starting -1, becomes 1. That is the same number as the no-login result, so only the type
    // and reason tell the two apart.
    if (response_code != 0) {
      if (onFailure)
        onFailure(Failure(-response_code, message, kErrorTypeServer));
      return;
    }
    deliver(Member(content, "data"));
  };
}

}  // namespace

// The callbacks go to the CTokenTask base, while the parameters and the sender stay here, since
// both are needed each time the task is run.
CContactTask::CContactTask(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure, Sender send,
                           bool with_token)
    : CTokenTask(onResult, onFailure), args_(std::move(args)), send_(std::move(send)), with_token_(with_token) {}

CContactTask::~CContactTask() = default;

void CContactTask::InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) {
  // The token of this run: a task sent again after a refresh carries the new one, never the caller's.
  if (with_token_)
    (*args_)["access_token"] = {token_};
  // The sender and the parameters are used in place and not moved out, so the task can run again
  // after a token refresh. Only the callbacks of this one run are given away.
  send_(*args_, CallbackHttpResponse(std::move(onResponse)), CallbackFailure(std::move(onFailure)));
}

CKPWContactController::CKPWContactController() = default;

CKPWContactController::~CKPWContactController() = default;

// A raw call: nothing here judges the reply, so the caller's onResult has to check the task code
// and both levels of the body. GetUserProfileByEmployeeCode uses it with a TypedReply as onResult.
void CKPWContactController::GetMyInfo(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::GetEmployeeAccountByEmployeeCode));
}

// The same request as GetMyInfo; what differs is what the caller puts into args and reads from the
// reply.
void CKPWContactController::GetUnit(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::GetEmployeeAccountByEmployeeCode));
}

void CKPWContactController::GetDeparments(ArgsPtr_t args, const ResultFunc_t& onResult,
                                          const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PagedSubOrganizations));
}

void CKPWContactController::GetPersons(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PagedSearchEmployeeAccount));
}

// Goes to the same endpoint as GetDeparments, so args alone decides whose sub-organisations are
// listed.
void CKPWContactController::GetExternalUnit(ArgsPtr_t args, const ResultFunc_t& onResult,
                                            const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PagedSubOrganizations));
}

void CKPWContactController::ShowPerson(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PagedSubOrganizations));
}

void CKPWContactController::ListEmployeeAccountByIDs(ArgsPtr_t args, const ResultFunc_t& onResult,
                                                     const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::ListEmployeeAccountByAccountIDs));
}

// Shares its endpoint with GetPersons; any difference between browsing and searching lies in args.
void CKPWContactController::SearchContact(ArgsPtr_t args, const ResultFunc_t& onResult,
                                          const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PagedSearchEmployeeAccount));
}

void CKPWContactController::SearchOrganization(ArgsPtr_t args, const ResultFunc_t& onResult,
                                               const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PageComplexSearchGovOrganization));
}

void CKPWContactController::GetDivisions(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PageSubDivisions));
}

void CKPWContactController::GetDivisionLine(ArgsPtr_t args, const ResultFunc_t& onResult,
                                            const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::GetDivisionLine));
}

void CKPWContactController::GetBusinessStrips(ArgsPtr_t args, const ResultFunc_t& onResult,
                                              const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::PageSubBusinessStrips));
}

void CKPWContactController::GetBusinessStripLine(ArgsPtr_t args, const ResultFunc_t& onResult,
                                                 const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::GetBusinessStripLine));
}

void CKPWContactController::ListOrganizationsByCodes(ArgsPtr_t args, const ResultFunc_t& onResult,
                                                     const FailureFunc_t& onFailure) {
  // The only call queued with with_token false: the task writes no "access_token", and one the
  // caller had put into args would be sent as it stands.
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::listOrganizationsByCodes), false);
}

void CKPWContactController::CreateContactApply(ArgsPtr_t args, const ResultFunc_t& onResult,
                                               const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::CreateContactApply));
}

// The raw form of AcceptFriend, which queues the same endpoint but judges the reply and parses the
// request it returns.
void CKPWContactController::AgreeContactApply(ArgsPtr_t args, const ResultFunc_t& onResult,
                                              const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::AgreeContactApply));
}

// The raw overload. The typed one further down, which takes numeric ids, builds the parameters and
// comes through here.
void CKPWContactController::GetGovUserById(ArgsPtr_t args, const ResultFunc_t& onResult,
                                           const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::GetGovUserById));
}

void CKPWContactController::ListGovUserByIds(ArgsPtr_t args, const ResultFunc_t& onResult,
                                             const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::listGovUserByIds));
}

void CKPWContactController::ListGovUserLightByIds(ArgsPtr_t args, const ResultFunc_t& onResult,
                                                  const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::ListGovUserLightByIds));
}

void CKPWContactController::ListAnnouncement(ArgsPtr_t args, const ResultFunc_t& onResult,
                                             const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::ListAnnouncement));
}

void CKPWContactController::ReadAnnouncement(ArgsPtr_t args, const ResultFunc_t& onResult,
                                             const FailureFunc_t& onFailure) {
  Queue(std::move(args), onResult, onFailure, Orvo(&OrvoContact::ReadAnnouncement));
}

// static
bool CKPWContactController::IsGatewayPagePath(const std::string& path) {
  // The path must be absolute and more than a bare slash, so "/" is refused and "/a" passes. A
  // leading "//" would make a URL parser take the next part as a host name.
  if (path.size() < 2 || path[0] != '/' || path[1] == '/')
    return false;
  // The unsigned type matters: with a signed char, the bytes of UTF-8 text above 0x7f would be
  // negative and fall under the 0x20 limit.
  for (unsigned char c : path) {
    // Blanks and control bytes would break the request line, '@' and ':' can be read as part of a
    // host, '?' and '#' end the path, and some parsers treat a backslash as a slash.
    if (c <= 0x20 || c == 0x7f || c == '@' || c == ':' || c == '?' || c == '#' || c == '\\')
      return false;
  }
  // Looks for two dots anywhere and not only as a whole segment, so "/a/../b" is refused and so is
  // "/a..b".
  if (path.find("//") != std::string::npos || path.find("..") != std::string::npos)
    return false;
  // Escaped dots and slashes become dot segments and separators again on servers that decode before routing.
  const std::string lower = base::ToLowerASCII(path);
  // The search runs on the lowercase copy, so "/v1/%2E%2E/x" is caught as "%2e" in either
  // spelling; "%5c" is the escaped backslash.
  for (const char* escaped : {"%2e", "%2f", "%5c"})
    if (lower.find(escaped) != std::string::npos)
      return false;
  return true;
}

void CKPWContactController::StartRequest(const std::string& path, ArgsPtr_t args, const ResultFunc_t& onResult,
                                         const FailureFunc_t& onFailure) {
  // Checked before anything is queued, because the task adds the user's access token to the
  // request. A refused path makes no task, and onFailure then runs directly inside this call,
  // before it returns.
  if (!IsGatewayPagePath(path)) {
    LOG(ERROR) << "StartRequest refused: not a gateway path, " << path.size() << " bytes";
    if (onFailure)
      onFailure(Failure(-1, "invalid gateway path", kErrorTypeNone));
    return;
  }
  // The path is captured by value since the task can outlive the caller's string. The onFailure
  // inside the lambda is the one of the current run and hides the caller's.
  Queue(std::move(args), onResult, onFailure,
        [path](const QueryParams& params, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
          OrvoContact().StartRequest(path, params, std::move(onResponse), std::move(onFailure));
        });
}

// static
void CKPWContactController::ParseStartRequestResult(const std::string& json, int& errCode, std::string& errMsg,
                                                    std::string& data) {
  // The outputs are reset first, so values from an earlier call cannot survive. On return errCode
  // 0 means success, and `data` is filled in that case only.
  errCode = 0;
  errMsg.clear();
  data.clear();
  rapidjson::Document doc;
  if (utility::ParseJson(json, doc) != utility::JsonParseResult::kOk) {
    errCode = -1;
    return;
  }
  GatewayProtocol envelope;
  envelope.Parse(doc);
  if (!envelope.isSuccess()) {
    // The gateway code is passed on as sent, without the change of sign that the user card lookups
    // make.
    errCode = envelope.errCode();
    errMsg = base::WideToUTF8(envelope.errMsg());
    return;
  }
  const Value* content = Member(doc, "content");
  if (!content || !content->IsObject()) {
    errCode = -1;
    LOG(ERROR) << "content Parse Failed, ";
    return;
  }
  // errCode is still 0 here, so content without a "responseCode" counts as a success.
  JsonHelper::ParseInt(*content, "responseCode", errCode);
  JsonHelper::ParseString(*content, "responseMessage", errMsg);
  if (errCode != 0)
    return;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Writes out the whole content object and not just its "data" member: content
  // {"responseCode":0,"data":[1]} comes back with both members. It is serialised anew, so spacing
  // can differ from the reply.
  content->Accept(writer);
  data.assign(buffer.GetString(), buffer.GetSize());
}

void CKPWContactController::GetWaterConfig(std::function<void(std::string&)> onSuccess,
                                           const FailureFunc_t& onFailure) {}

void CKPWContactController::GetCurrentUserProfile(std::function<void(GovEmployeeAccount&)> onSuccess,
                                                  const FailureFunc_t& onFailure) {
  // With both ids empty neither is sent, so the request holds just the account flags and the
  // access token the task adds.
  GetUserProfileByEmployeeCode(std::string(), std::string(), std::move(onSuccess), onFailure);
}

void CKPWContactController::GetUserProfileByEmployeeCode(const std::string& employeeCode, const std::string& tenantId,
                                                         std::function<void(GovEmployeeAccount&)> onSuccess,
                                                         const FailureFunc_t& onFailure) {
  LOG(INFO) << "GetUserProfileByEmployeeCode";
  auto args = std::make_shared<QueryParams>(AccountFlags());
  // Left out when empty, and the same goes for the tenant below. The lookups by account id differ
  // in this: they send "tenantId" even when it is empty.
  if (!employeeCode.empty())
    (*args)["employeeCode"] = {employeeCode};
  if (!tenantId.empty())
    (*args)["tenantId"] = {tenantId};
  // No first log line for either kind of failure, so a body that is not JSON shows up in the log
  // only through the rendering of the result.
  ReplySpec spec{Reading::kA, Failure(-1, "", kErrorTypeJsonParse), nullptr, nullptr,
                 "Call GetUserProfileByEmployeeCode, Request Failure, err: "};
  GetMyInfo(args,
            TypedReply(spec, onFailure,
                       [onSuccess](const Value* data) {
                         // Without "data" the caller still gets a success, with a default record:
                         // tenant_id 0 and empty strings. Check a field before treating the user
                         // as found.
                         GovEmployeeAccount account;
                         if (data)
                           ContactProtocol::ParseGovEmployeeAccount(*data, account);
                         if (onSuccess)
                           onSuccess(account);
                       }),
            onFailure);
}

void CKPWContactController::GetUserProfileByIds(const std::vector<std::string>& ids, const std::string& tenantId,
                                                std::function<void(std::vector<GovEmployeeAccount>&)> onSuccess,
                                                const FailureFunc_t& onFailure) {
  LOG(INFO) << "Call GetUserProfileByIds";
  auto args = std::make_shared<QueryParams>(AccountFlags());
  (*args)["tenantId"] = {tenantId};
  (*args)["accountIds"] = ids;
  ReplySpec spec{Reading::kA, NoLoginDefault(-1), "ListEmployeeAccountByIDs Parse Failed RESP: ", nullptr,
                 "call GetUserProfileByIds, Request Failure, err:"};
  ListEmployeeAccountByIDs(args,
                           TypedReply(spec, onFailure,
                                      [onSuccess](const Value* data) {
                                        // A named variable, because the callback takes a non-const
                                        // reference; it may move the records out, as nothing here
                                        // uses them afterwards.
                                        auto accounts = ReadArray(data, &ContactProtocol::ParseGovEmployeeAccount);
                                        if (onSuccess)
                                          onSuccess(accounts);
                                      }),
                           onFailure);
}

void CKPWContactController::GetEmployeeAccountById(const std::string& accountId, const std::string& tenantId,
                                                   std::function<void(GovEmployeeAccount&)> onSuccess,
                                                   const FailureFunc_t& onFailure) {
  LOG(INFO) << "GetEmployeeAccountById";
  auto args = std::make_shared<QueryParams>(AccountFlags());
  (*args)["tenantId"] = {tenantId};
  (*args)["accountId"] = {accountId};
  ReplySpec spec{Reading::kA, NoLoginDefault(-1), "GetEmployeeAccountById Failed RESP: ", nullptr,
                 "GetEmployeeAccountById Failed, err:"};
  Queue(args,
        TypedReply(spec, onFailure,
                   [onSuccess](const Value* data) {
                     GovEmployeeAccount account;
                     // Any "data" that is not an object is treated like a missing one: onSuccess
                     // runs with a default account.
                     if (data && data->IsObject())
                       ContactProtocol::ParseGovEmployeeAccount(*data, account);
                     if (onSuccess)
                       onSuccess(account);
                   }),
        onFailure, Orvo(&OrvoContact::GetGovEmployeeAccountByAccountId));
}

void CKPWContactController::GetPropertyValuesPlainText(
    const std::string& employeeCode, const std::string& tenantId,
    std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess, const FailureFunc_t& onFailure) {
  LOG(INFO) << "Call GetPropertyValuesPlainText";
  auto args = std::make_shared<QueryParams>();
  (*args)["tenantId"] = {tenantId};
  (*args)["employeeCode"] = {employeeCode};
  (*args)["propertyCodes"] = {"govEmpCellPhoneNo", "govEmpCellPhoneShortNo"};
  (*args)["disableVisibility"] = {"false"};
  // Different first lines for a body that is not JSON and for a reply judged a failure, so the log
  // tells the two apart.
  ReplySpec spec{Reading::kC, NoLoginDefault(-1), "GetPropertyValuesPlainText Parse Failed, RESP: ",
                 "GetPropertyValuesPlainText ContentErrorProtocol Parse Failed, RESP: ",
                 "call GetPropertyValuesPlainText, Request Failure, err:"};
  Queue(args,
        TypedReply(spec, onFailure,
                   [onSuccess](const Value* data) {
                     auto properties = ReadArray(data, &ContactProtocol::ParseEmployeeAccountProperty);
                     // The values are phone numbers: the log says only whether one came.
                     for (const EmployeeAccountProperty& property : properties)
                       LOG(INFO) << "GetPropertyValuesPlainText Add property : "
                                 << base::WideToUTF8(property.propertyName) << " [---] "
                                 << (property.value.empty() ? "empty" : "set");
                     if (onSuccess)
                       onSuccess(properties);
                   }),
        onFailure, Orvo(&OrvoContact::ListGovEmployeePropertyValues));
}

void CKPWContactController::GetPositionPropertyValuesPlainText(
    const std::string& employeeCode, const std::string& tenantId, const std::string& organizationCode,
    std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess, const FailureFunc_t& onFailure) {
  LOG(INFO) << "Call GetPositionPropertyValuesPlainText";
  // The organisation code is sent next to the employee code because the values wanted belong to a
  // position, and the employee alone would not say which one.
  auto args = std::make_shared<QueryParams>();
  (*args)["tenantId"] = {tenantId};
  (*args)["employeeCode"] = {employeeCode};
  (*args)["organizationCode"] = {organizationCode};
  (*args)["propertyCodes"] = {"govEmpPosEmail", "govEmpCellPhoneNo"};
  // The last argument turns on failure_log_with_body: both first lines are null here, so the
  // failure line itself has to carry the reply's size.
  ReplySpec spec{Reading::kC,
                 NoLoginDefault(-1),
                 nullptr,
                 nullptr,
                 "call GetPositionPropertyValuesPlainText, Request Failure, err:",
                 true};
  Queue(args,
        TypedReply(spec, onFailure,
                   [onSuccess](const Value* data) {
                     auto properties = ReadArray(data, &ContactProtocol::ParseEmployeeAccountProperty);
                     if (onSuccess)
                       onSuccess(properties);
                   }),
        onFailure, Orvo(&OrvoContact::ListGovEmployeePositionPropertyValues));
}

void CKPWContactController::GetGovUserById(int64_t accountId, int64_t tenantId,
                                           std::function<void(GovUserData&)> onSuccess,
                                           const FailureFunc_t& onFailure) {
  LOG(INFO) << "GetGovUserById";
  auto args = std::make_shared<QueryParams>();
  (*args)["vieweeAccountId"] = {Decimal(accountId)};
  // A tenant of 0 means none was given, and the parameter is left out rather than sent as "0".
  if (tenantId != 0)
    (*args)["vieweeTenantId"] = {Decimal(tenantId)};
  // Without a login the result carries the task's code negated (-2).
  ReplySpec spec = CardSpec(Reading::kB, ErrorResult());
  // With this set, the empty ErrorResult handed to CardSpec is never delivered; TypedReply builds
  // the result from the task's code instead.
  spec.no_login_from_code = true;
  GetGovUserById(args,
                 TypedReply(spec, onFailure,
                            [onSuccess](const Value* data) {
                              GovUserData card;
                              if (data && data->IsObject())
                                ContactProtocol::ParseGovUserInfo(*data, card);
                              if (onSuccess)
                                onSuccess(card);
                            }),
                 onFailure);
}

void CKPWContactController::GetGovUserProfileByIds(const std::vector<std::string>& ids,
                                                   std::function<void(std::vector<GovUserData>&)> onSuccess,
                                                   const FailureFunc_t& onFailure) {
  LOG(INFO) << "GetGovUserProfileByIds";
  auto args = std::make_shared<QueryParams>();
  (*args)["vieweeAccountIds"] = ids;
  // A reply without "content" is accepted here and ends as an empty list. GetGovUserLightByIds
  // reads with kB, where the same reply is a server failure with code -1.
  ListGovUserByIds(args,
                   TypedReply(CardSpec(Reading::kBContentOptional, NoLoginDefault(1)), onFailure,
                              [onSuccess](const Value* data) {
                                auto cards = ReadArray(data, &ContactProtocol::ParseGovUserInfo);
                                if (onSuccess)
                                  onSuccess(cards);
                              }),
                   onFailure);
}

void CKPWContactController::GetGovUserLightByIds(const std::vector<std::string>& ids,
                                                 std::function<void(std::vector<GovUserLightData>&)> onSuccess,
                                                 const FailureFunc_t& onFailure) {
  LOG(INFO) << "GetGovUserLightByIds";
  auto args = std::make_shared<QueryParams>();
  (*args)["vieweeAccountIds"] = ids;
  ListGovUserLightByIds(args,
                        TypedReply(CardSpec(Reading::kB, NoLoginDefault(1)), onFailure,
                                   [onSuccess](const Value* data) {
                                     auto lights = ReadArray(data, &ContactProtocol::ParseGovUserLightData);
                                     if (onSuccess)
                                       onSuccess(lights);
                                   }),
                        onFailure);
}

void CKPWContactController::AddFriend(const std::string& applyTenantId, const std::string& applyUserId,
                                      const std::string& appliedUserId, const std::string& applyMsg,
                                      std::string& addSrcCode, std::function<void(CreateContactApplyResult&)> onSuccess,
                                      const FailureFunc_t& onFailure) {
  LOG(INFO) << "AddFriend";
  auto args = std::make_shared<QueryParams>();
  (*args)["applyTenantId"] = {applyTenantId};
  (*args)["applyUserId"] = {applyUserId};
  (*args)["appliedUserId"] = {appliedUserId};
  (*args)["applyMsg"] = {applyMsg};
  (*args)["addSrcCode"] = {addSrcCode};
  // The reply has to pass ContentErrorProtocol before onSuccess runs, so a refused application
  // arrives through onFailure.
  CreateContactApply(args,
                     TypedReply(CardSpec(Reading::kC, NoLoginDefault(1)), onFailure,
                                [onSuccess](const Value*) {
                                  CreateContactApplyResult result;
                                  if (onSuccess)
                                    onSuccess(result);
                                }),
                     onFailure);
}

void CKPWContactController::UpdateUserAlias(const std::string& operateTenantId, const std::string& operateUserId,
                                            const std::string& contactUserId, const std::string& memoName,
                                            std::function<void()> onSuccess, const FailureFunc_t& onFailure) {
  LOG(INFO) << "UpdateUserAlias";
  auto args = std::make_shared<QueryParams>();
  (*args)["operateTenantId"] = {operateTenantId};
  (*args)["operateUserId"] = {operateUserId};
  (*args)["contactUserId"] = {contactUserId};
  (*args)["memoName"] = {memoName};
  // Nothing is read from "data": the callback has no argument, and being called at all is the
  // confirmation.
  Queue(args,
        TypedReply(CardSpec(Reading::kC, NoLoginDefault(1)), onFailure,
                   [onSuccess](const Value*) {
                     if (onSuccess)
                       onSuccess();
                   }),
        onFailure, Orvo(&OrvoContact::UpdateUserAlias));
}

void CKPWContactController::AcceptFriend(const std::string& operateTenantId, const std::string& operateUserId,
                                         const std::string& contactApplyId,
                                         std::function<void(ContactApplyViewModel&)> onSuccess,
                                         const FailureFunc_t& onFailure) {
  LOG(INFO) << "AcceptFriend";
  auto args = std::make_shared<QueryParams>();
  (*args)["operateTenantId"] = {operateTenantId};
  (*args)["operateUserId"] = {operateUserId};
  (*args)["contactApplyId"] = {contactApplyId};
  Queue(args,
        TypedReply(CardSpec(Reading::kC, NoLoginDefault(1)), onFailure,
                   [onSuccess](const Value* data) {
                     // A success without "data" still reaches the caller, with a default request
                     // that holds no details of the application.
                     ContactApplyViewModel request;
                     if (data)
                       ContactProtocol::ParseContactApplyViewModel(*data, request);
                     if (onSuccess)
                       onSuccess(request);
                   }),
        onFailure, Orvo(&OrvoContact::AgreeContactApply));
}

void CKPWContactController::GetPortal(std::function<void(std::vector<PortalCell>&)> onSuccess,
                                      const FailureFunc_t& onFailure) {
  LOG(INFO) << "GetPortal";
  // No parameters of its own; the map is still needed, since the task writes the access token into
  // it.
  Queue(std::make_shared<QueryParams>(),
        ListReply("GetPortal", onFailure,
                  [onSuccess](const Value* data) {
                    std::vector<PortalCell> portals;
                    // The list sits one level deeper than in GetAuthConfig, under data "portals".
                    // A missing or differently typed list gives an empty result and not a failure.
                    const Value* list = data ? Member(*data, "portals") : nullptr;
                    if (list && list->IsArray()) {
                      for (const Value& item : list->GetArray()) {
                        if (!item.IsObject())
                          continue;
                        PortalCell cell;
                        JsonHelper::ParseInt(item, "id", cell.id);
                        JsonHelper::ParseString(item, "name", cell.name);
                        portals.push_back(std::move(cell));
                      }
                    }
                    if (onSuccess)
                      onSuccess(portals);
                  }),
        onFailure, Orvo(&OrvoContact::GetPortal));
}

void CKPWContactController::GetAuthConfig(const std::string& ticket, const std::vector<std::string>& jsApiList,
                                          const std::string& host,
                                          std::function<void(std::vector<AuthConfigCell>&)> onSuccess,
                                          const FailureFunc_t& onFailure) {
  LOG(INFO) << "GetAuthConfig";
  auto args = std::make_shared<QueryParams>();
  (*args)["ticket"] = {ticket};
  (*args)["jsApiList"] = jsApiList;
  (*args)["host"] = {host};
  // The result can hold fewer cells than jsApiList has names, as elements that are not objects are
  // dropped; look a cell up by its name.
  Queue(args,
        ListReply("GetAuthConfig", onFailure,
                  [onSuccess](const Value* data) {
                    std::vector<AuthConfigCell> cells;
                    if (data && data->IsArray()) {
                      for (const Value& item : data->GetArray()) {
                        if (!item.IsObject())
                          continue;
                        AuthConfigCell cell;
                        JsonHelper::ParseString(item, "name", cell.name);
                        JsonHelper::ParseBool(item, "validateResult", cell.validateResult);
                        cells.push_back(std::move(cell));
                      }
                    }
                    if (onSuccess)
                      onSuccess(cells);
                  }),
        onFailure, Orvo(&OrvoContact::GetAuthConfig));
}

// Takes no callbacks, so the caller cannot learn how the report went; the outcome is only logged.
void CKPWContactController::UploadLog(const std::string& deviceId, const std::string& mediaId) {
  auto args = std::make_shared<QueryParams>();
  (*args)["deviceId"] = {deviceId};
  (*args)["mediaId"] = {mediaId};
  // Joined once and copied into both callbacks, so success and failure lines can be matched to the
  // upload by device and media id.
  const std::string ids = deviceId + "," + mediaId;
  auto onResult = [ids](int code, const std::string& body) {
    rapidjson::Document doc;
    ErrorResult error;
    // Only a reply that both levels call a success counts: an error envelope is a failed report.
    if (code == kTaskResultOk && utility::ParseJson(body, doc) == utility::JsonParseResult::kOk &&
        ContentErrorProtocol::Parse(doc, error)) {
      LOG(INFO) << "UploadLog success, " << ids;
    } else if (code == kTaskResultOk) {
      // A reply came but was not a success, which is logged as an error. A task that ended without
      // a reply is logged at info level in the branch below.
      LOG(ERROR) << "UploadLog failed, " << ids;
    } else {
      LOG(INFO) << "UploadLog failed, " << ids;
    }
  };
  auto onFailure = [ids](const ErrorResult&) { LOG(ERROR) << "UploadLog failed, " << ids; };
  // Goes to OpenPlatform and not to OrvoContact, so Orvo() cannot build the sender. The token is
  // still added, as with_token keeps its default.
  Queue(args, onResult, onFailure,
        [](const QueryParams& params, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
          OpenPlatform().UploadLog(params, std::move(onResponse), std::move(onFailure));
        });
}

}  // namespace biz
