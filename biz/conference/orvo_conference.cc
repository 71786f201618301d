/*
 * Turns each conference operation into a POST to the gateway and its JSON reply into a typed
 * callback. An operation builds its form fields with Args, picks a task class by path, and hands
 * Queue a reply handler together with the failure callback. The task adds the access token when it
 * is sent. The handler then checks the reply, finds its data object and lets a small reader copy
 * the fields into plain structures. OrvoConference holds no state, so a handler carries what it
 * needs in its captures.
 */
#include "biz/conference/orvo_conference.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/device_info.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/token_task.h"
#include "biz/pvnet/gateway_protocol.h"
#include "biz/pvnet/http_manager.h"
#include "biz/pvnet/http_request.h"
#include "rapidjson/document.h"
#include "utility/json_members.h"
#include "utility/json_parse.h"

namespace biz {

namespace {

using ArgsPtr_t = CKPWTokenTaskMgr::ArgsPtr_t;
using FailureCallback = OrvoConference::FailureCallback;

// Common base of the operations' tasks. It keeps the form fields between runs and builds a new
// request from them each time Send is called.
class CVideoConfTask : public CTokenTask {
 public:
  CVideoConfTask(ArgsPtr_t args, std::function<void(int, const std::string&)> onResult,
                 std::function<void(const ErrorResult&)> onFailure)
      : CTokenTask(std::move(onResult), std::move(onFailure), nullptr), args_(std::move(args)) {}
  ~CVideoConfTask() override = default;

 protected:
  // Each run sends the then current token in place of an earlier run's; the device fields go into the
  // request's own copy, so a rerun sends them once too.
  void Send(const std::string& path, ResponseFunc_t onResponse, FailureFunc_t onFailure, bool auth_code = false) {
    (*args_)["access_token"] = {token_};
    const ServerInformation& info = AppContext::Instance().server_information();
    auto* request = new HttpRequest(kHttpMethodPost, info.GetGatewayUrl(), info.GetGatewayApikey(), path,
                                    HttpForm(args_->begin(), args_->end()), true);
    if (auth_code) {
      request->http_form["corpid"] = {""};
    } else {
      request->http_form["clientDeviceType"] = {"Windows"};
      request->http_form["deviceId"] = {CDeviceInfor::GetDeviceHardID()};
    }
    // The failure function may be empty, and calling an empty std::function throws, so the wrapper
    // tests it first.
    PerformHttpRequest(request, std::move(onResponse), [onFailure](ErrorResult& error) {
      if (onFailure)
        onFailure(error);
    });
  }

  // Args makes a new map for each operation, so the token Send writes into it reaches no other
  // task.
  ArgsPtr_t args_;
};

// The task of one operation: its gateway path is all that tells the operations' tasks apart.
template <const char* kPath, bool kAuthCode = false>
class CPathTask : public CVideoConfTask {
 public:
  using CVideoConfTask::CVideoConfTask;
  ~CPathTask() override = default;

 protected:
  // Adds just the two template arguments; everything else about sending is shared in Send.
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override {
    Send(kPath, std::move(onResponse), std::move(onFailure), kAuthCode);
  }
};

// The paths are named arrays because a string literal cannot be a template argument. A new
// operation needs its own array here.
const char kCreateMeetingPath[] = "/gov/meeting/govCreateMeeting";
const char kJoinMeetingPath[] = "/gov/meeting/govJoinMeeting";
const char kTicketPath[] = "/rpc/oauth2/generate_ticket.json";
const char kAuthCodePath[] = "/rpc/oauth2/vonmir_auth_code.json";
const char kInviteMeetingPath[] = "/gov/meeting/inviteMeeting";
// Leaving a meeting: beside the other meeting endpoints.
const char kDepartMeetingPath[] = "/gov/meeting/departMeeting";
const char kFinishMeetingPath[] = "/gov/meeting/finishMeeting";
const char kMeetingListPath[] = "/gov/meeting/meetingList";
const char kMeetingInfoPath[] = "/gov/meeting/meetingInfo";
const char kMemberListPath[] = "/gov/meeting/memberList";
const char kJoinSuccessPath[] = "/gov/meeting/joinSuccess";
const char kRemoveMemberPath[] = "/gov/meeting/removeMember";
const char kRefuseMeetingPath[] = "/gov/meeting/refuseMeeting";

// Wraps each value in a one-element list, as a form field may hold several: "meetingCode" with
// "123" becomes "meetingCode" with ["123"]. The map is taken by value, so its texts can be moved
// out.
ArgsPtr_t Args(std::map<std::string, std::string> params) {
  auto args = std::make_shared<std::map<std::string, std::vector<std::string>>>();
  for (auto& param : params)
    (*args)[param.first] = {std::move(param.second)};
  return args;
}

// The operations pass their failure callback along two routes: inside onResult, for replies that
// report or amount to a failure, and as onFailure, for failures the task itself raises. Leaving
// out either one would lose that kind of failure.
template <typename Task>
void Queue(ArgsPtr_t args, CTokenTask::ResultFunc_t onResult, FailureCallback onFailure) {
  auto task = std::make_shared<Task>(std::move(args), std::move(onResult), std::move(onFailure));
  CKPWTokenTaskMgr::Instance().AddTask(task);
}

// What a reply handler does when the queue reports a non-zero code (no usable token) instead of a reply.
enum class WithoutToken {
  kFailOne,        // fails with code 1, reason "-1", type 1
  kFailOneLogged,  // the same, logging the text that came with the code
  kFailDefault,    // fails with the defaults: code -1, reason "-1", type -1
  kParse,          // the code is not looked at: the text is handled as a reply
};

// Static, because ReplyData returns its address to callers that use it after the function has
// ended.
const rapidjson::Value& NoData() {
  static const rapidjson::Value no_data;
  return no_data;
}

// The data object of a successful reply (a null value when there is none), or null with `error` filled.
const rapidjson::Value* ReplyData(const char* operation, const std::string& body, rapidjson::Document& doc,
                                  ErrorResult& error) {
  if (utility::ParseJson(body, doc) != utility::JsonParseResult::kOk) {
    // Only the type is set. Code and reason keep their defaults, so an unreadable reply fails with
    // code -1, reason "-1" and type 1.
    error.setType(1);
    // The text itself stays out of the log: a refusal page may echo what was sent.
    LOG(ERROR) << "Parse failed, " << body.size() << " bytes";
  } else if (!ContentErrorProtocol::Parse(doc, error)) {
    LOG(ERROR) << "ContentErrorProtocol::Parse failed, " << error.reasonA();
  } else {
    // The payload sits two levels down: in {"content":{"data":{"ssoTicket":"x"}}} the result is
    // the object holding "ssoTicket".
    const rapidjson::Value* content = utility::JsonObjectMember(doc, "content");
    const rapidjson::Value* data = content ? utility::JsonObjectMember(*content, "data") : nullptr;
    return data ? data : &NoData();
  }
  // Both failing branches meet here, with `error` already filled for the caller.
  LOG(ERROR) << "call " << operation << ", Request Failure, err:" << error.code() << ", msg:" << error.reasonA();
  return nullptr;
}

// `read` gets the data object, or a null value when the reply carries none; it calls the success callback.
CTokenTask::ResultFunc_t Handler(const char* operation, WithoutToken without_token,
                                 std::function<void(const rapidjson::Value& data)> read, FailureCallback onFailure) {
  // Runs after the operation has returned, hence the captures by value. `operation` is a bare
  // pointer, so pass a string literal or something else that lives as long.
  return [operation, without_token, read, onFailure](int code, const std::string& body) {
    // With kParse a non-zero code goes on to the parser, so the caller gets the failure found in
    // the text instead of the fixed code 1.
    if (code != 0 && without_token != WithoutToken::kParse) {
      ErrorResult error;
      if (without_token == WithoutToken::kFailOneLogged)
        LOG(ERROR) << "Parse failed, " << body.size() << " bytes";
      if (without_token != WithoutToken::kFailDefault)
        error.setResult(1, "-1", 1);
      onFailure(error);
      return;
    }
    // Owns the tree that `data` points into, so it has to stay alive until `read` returns. A
    // reader must copy whatever it wants to keep.
    rapidjson::Document doc;
    ErrorResult error;
    const rapidjson::Value* data = ReplyData(operation, body, doc, error);
    if (!data) {
      onFailure(error);
      return;
    }
    read(*data);
  };
}

// For operations whose reply carries nothing the caller needs. An empty onSuccess is skipped here,
// whereas the readers that deliver results call theirs unchecked.
CTokenTask::ResultFunc_t DoneHandler(const char* operation, WithoutToken without_token,
                                     OrvoConference::DoneCallback onSuccess, FailureCallback onFailure) {
  return Handler(
      operation, without_token,
      [onSuccess](const rapidjson::Value&) {
        if (onSuccess)
          onSuccess();
      },
      std::move(onFailure));
}

// Texts come from JSON strings and booleans only.
std::string Text(const rapidjson::Value& object, const char* key) {
  return utility::JsonTextMember(object, key);
}

// Accepts JSON integers only. A number written as text, such as "12", gives 0, as do a fraction
// and a missing member.
int64_t Integer(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* member = utility::JsonMember(object, key);
  return member && member->IsInt64() ? member->GetInt64() : 0;
}

// `time` moved by `offset`; as sent when the sum does not fit.
int64_t Shifted(int64_t time, int64_t offset) {
  int64_t shifted = 0;
  // The builtin reports overflow as true. A time of 1000 with offset -5 gives 995; a time near the
  // top of the range with a large offset comes back unchanged.
  return __builtin_add_overflow(time, offset, &shifted) ? time : shifted;
}

// A decimal number written as text; 0 when the text holds none.
int64_t DecimalText(const rapidjson::Value& object, const char* key) {
  // Reading stops at the first character that is not a digit, so "20x" gives 20. Fields the server
  // sends as text need this reader and JSON integers need Integer; the wrong choice quietly yields
  // 0.
  return std::strtoll(Text(object, key).c_str(), nullptr, 10);
}

// Each element of a non-empty array member, in order.
void ForEachElement(const rapidjson::Value& object, const char* key,
                    const std::function<void(const rapidjson::Value&)>& each) {
  const rapidjson::Value* array = utility::JsonMember(object, key);
  // A missing or mistyped array is passed over without an error, so the caller's list stays empty
  // and the operation still succeeds.
  if (!array || !array->IsArray())
    return;
  for (const rapidjson::Value& element : array->GetArray())
    each(element);
}

// Shared by CreateMeeting and JoinMeeting, whose replies are read for the same fields. The code
// and language go to the window settings, the rest to the meeting settings.
CTokenTask::ResultFunc_t MeetingConfigHandler(const char* operation, WithoutToken without_token,
                                              OrvoConference::MeetingConfigCallback onSuccess,
                                              FailureCallback onFailure) {
  auto read = [onSuccess](const rapidjson::Value& data) {
    OrvoConference::KELUSDKGuiConfig gui;
    OrvoConference::KELUSDKMeetingConfig meeting;
    // Without a data object both structures keep their defaults and the success callback still
    // runs, so the receiver should check the token before using it.
    if (data.IsObject()) {
      meeting.client_appid = Text(data, "clientAppId");
      gui.meeting_code = Text(data, "meetingCode");
      meeting.meeting_token = Text(data, "meetingToken");
      meeting.meeting_uuid = Text(data, "meetingUuid");
      meeting.meeting_domain = Text(data, "meetingDomain");
      meeting.member_uuid = Text(data, "memberUuid");
      gui.language = OrvoConference::ZH_CN;
    }
    // Both structures are locals handed out by reference; the callback has to copy or move them
    // before it returns.
    onSuccess(gui, meeting);
  };
  return Handler(operation, without_token, std::move(read), std::move(onFailure));
}

}  // namespace

// Both texts are sent as given, so the format of `members` is the caller's responsibility.
void OrvoConference::CreateMeeting(const std::string& meeting_name, const std::string& members,
                                   MeetingConfigCallback onSuccess, FailureCallback onFailure) {
  using CCreateMeetingTask = CPathTask<kCreateMeetingPath>;
  Queue<CCreateMeetingTask>(Args({{"meetingName", meeting_name}, {"members", members}}),
                            MeetingConfigHandler("CreateMeeting", WithoutToken::kFailOne, onSuccess, onFailure),
                            onFailure);
}

// Uses kParse, unlike CreateMeeting: when no token could be had, the text that came with the code
// is still examined as a reply. `force` is sent as text, unchecked.
void OrvoConference::JoinMeeting(const std::string& meeting_code, const std::string& force,
                                 MeetingConfigCallback onSuccess, FailureCallback onFailure) {
  using CJoinMeetingTask = CPathTask<kJoinMeetingPath>;
  Queue<CJoinMeetingTask>(Args({{"meetingCode", meeting_code}, {"force", force}}),
                          MeetingConfigHandler("JoinMeeting", WithoutToken::kParse, onSuccess, onFailure), onFailure);
}

// The task alias is local to the function. Here CJoinMeetingTask stands for the ticket path and
// has nothing to do with JoinMeeting's task of the same name.
void OrvoConference::GetMeetingTicket(const std::string& /*meeting_code*/, TicketCallback onSuccess,
                                      FailureCallback onFailure) {
  using CJoinMeetingTask = CPathTask<kTicketPath>;
  // Runs for a reply without data too, so a call to onSuccess does not prove that a ticket came.
  auto read = [onSuccess](const rapidjson::Value& data) { onSuccess(Text(data, "ssoTicket")); };
  Queue<CJoinMeetingTask>(Args({{"expires_type", "repeatable"}}),
                          Handler("GetMeetingTicket", WithoutToken::kParse, read, onFailure), onFailure);
}

void OrvoConference::GetAuthCode(const std::string& /*meeting_code*/, AuthCodeCallback onSuccess,
                                 FailureCallback onFailure) {
  using CJoinMeetingTask = CPathTask<kAuthCodePath, true>;
  auto read = [onSuccess](const rapidjson::Value& data) {
    // Must be a JSON integer: 7200 is passed on, while "7200" as text, or no member at all, gives
    // 0.
    const rapidjson::Value* expires_in = utility::JsonMember(data, "expires_in");
    onSuccess(Text(data, "auth_code"), expires_in && expires_in->IsInt() ? expires_in->GetInt() : 0);
  };
  Queue<CJoinMeetingTask>(Args({{"expires_type", "repeatable"}}),
                          Handler("GetAuthCode", WithoutToken::kParse, read, onFailure), onFailure);
}

// Succeeds on the gateway's acceptance of the request as a whole; no result for single members is
// read from the reply.
void OrvoConference::InviteMeeting(const std::string& meeting_code, const std::string& members, DoneCallback onSuccess,
                                   FailureCallback onFailure) {
  using CInviteMeetingTask = CPathTask<kInviteMeetingPath>;
  Queue<CInviteMeetingTask>(Args({{"meetingCode", meeting_code}, {"members", members}}),
                            DoneHandler("InviteMeeting", WithoutToken::kFailOne, onSuccess, onFailure), onFailure);
}

// Takes the meeting's uuid, as FinishMeeting does, while joining, inviting and refusing take its
// code. Both are plain strings, so the compiler will not notice a mix-up.
void OrvoConference::DepartMeeting(const std::string& meeting_uuid, DoneCallback onSuccess, FailureCallback onFailure) {
  using CDepartMeetingTask = CPathTask<kDepartMeetingPath>;
  Queue<CDepartMeetingTask>(Args({{"meetingUuid", meeting_uuid}}),
                            DoneHandler("DepartMeeting", WithoutToken::kFailOne, onSuccess, onFailure), onFailure);
}

void OrvoConference::FinishMeeting(const std::string& meeting_uuid, DoneCallback onSuccess, FailureCallback onFailure) {
  using CFinishMeetingTask = CPathTask<kFinishMeetingPath>;
  Queue<CFinishMeetingTask>(Args({{"meetingUuid", meeting_uuid}}),
                            DoneHandler("FinishMeeting", WithoutToken::kFailOne, onSuccess, onFailure), onFailure);
}

void OrvoConference::MeetingList(const std::string& current_page, const std::string& page_size,
                                 MeetingListCallback onSuccess, FailureCallback onFailure) {
  using CMeetingListTask = CPathTask<kMeetingListPath>;
  auto read = [onSuccess](const rapidjson::Value& data) {
    VideoConfMeetingList page;
    // The paging numbers arrive as text, "20" for 20, and are narrowed to 32 bits.
    page.page_size = static_cast<int32_t>(DecimalText(data, "pageSize"));
    page.current_page = static_cast<int32_t>(DecimalText(data, "currentPage"));
    page.total_count = static_cast<int32_t>(DecimalText(data, "totalCount"));
    // The array is itself named "data" inside the data object, so its full place in the reply is
    // content.data.data. Capturing `page` by reference is fine because the loop finishes before
    // ForEachElement returns.
    ForEachElement(data, "data", [&page](const rapidjson::Value& element) {
      VideoConfMeetingListNode node;
      node.meeting_id = Integer(element, "meetingId");
      node.meeting_uuid = Text(element, "meetingUuid");
      node.meeting_code = Text(element, "meetingCode");
      node.avatar = Text(element, "avatar");
      node.user_name = Text(element, "userName");
      node.title = Text(element, "title");
      node.join_type = Text(element, "joinType");
      node.create_time = DecimalText(element, "createTime");
      node.meeting_status = Text(element, "meetingStatus");
      node.online_member_num = static_cast<int32_t>(DecimalText(element, "onlineMemberNum"));
      // An exact match: a text such as "True" or "1" counts as not joined.
      node.has_joined = Text(element, "hasJoined") == "true";
      page.list.push_back(std::move(node));
    });
    onSuccess(page);
  };
  // The one operation with kFailDefault: without a token its caller sees code -1 and type -1,
  // where MeetingInfo's sees 1 and 1.
  Queue<CMeetingListTask>(Args({{"currentPage", current_page}, {"pageSize", page_size}}),
                          Handler("MeetingList", WithoutToken::kFailDefault, read, onFailure), onFailure);
}

void OrvoConference::MeetingInfo(const std::string& meeting_code, MeetingInfoCallback onSuccess,
                                 FailureCallback onFailure) {
  using CMeetingInfoTask = CPathTask<kMeetingInfoPath>;
  auto read = [onSuccess](const rapidjson::Value& data) {
    // Starts from defaults, so a reply without data delivers a meeting_id of 0 through the success
    // callback.
    VideoConfMeetingInfo info;
    info.meeting_id = Integer(data, "meetingId");
    info.meeting_uuid = Text(data, "meetingUuid");
    info.meeting_code = Text(data, "meetingCode");
    info.meeting_status = Text(data, "meetingStatus");
    onSuccess(info);
  };
  Queue<CMeetingInfoTask>(Args({{"meetingCode", meeting_code}}),
                          Handler("MeetingInfo", WithoutToken::kFailOne, read, onFailure), onFailure);
}

void OrvoConference::MemberList(const std::string& meeting_code, MemberListCallback onSuccess,
                                FailureCallback onFailure) {
  using CMemberListTask = CPathTask<kMemberListPath>;
  auto read = [onSuccess](const rapidjson::Value& data) {
    // The server's times move onto the local clock, so that count-downs agree with what the user sees. The
    // server's numbers may be anything: an offset or a time that would overflow is left out.
    const int64_t server_time = Integer(data, "serverTime");
    // Stays 0 when the server sends no time, which leaves the members' times as sent.
    int64_t offset = 0;
    // Local time minus server time, in seconds: local 1000 and server 940 give 60, so a call
    // started at 950 is shown as 1010. On overflow the builtin still stores a wrapped result,
    // hence the reset.
    if (server_time != 0 && __builtin_sub_overflow(static_cast<int64_t>(time(nullptr)), server_time, &offset))
      offset = 0;
    VideoConfMemberList list;
    ForEachElement(data, "members", [&list, offset](const rapidjson::Value& element) {
      VideoConfMemberListNode node;
      node.member_id = Integer(element, "memberId");
      node.user_id = Integer(element, "userId");
      node.avatar = Text(element, "avatar");
      node.user_name = Text(element, "userName");
      node.org_info = Text(element, "orgInfo");
      node.accept_status = Text(element, "acceptStatus");
      node.start_call_time = Shifted(Integer(element, "startCallTime"), offset);
      node.call_expire_time = Shifted(Integer(element, "callExpireTime"), offset);
      node.member_uuid = Text(element, "memberUuid");
      list.members.push_back(std::move(node));
    });
    onSuccess(list);
  };
  Queue<CMemberListTask>(Args({{"meetingCode", meeting_code}}),
                         Handler("MemberList", WithoutToken::kFailOne, read, onFailure), onFailure);
}

// Sends the meeting code alone; the reply is checked for failure and its data ignored.
void OrvoConference::JoinSuccess(const std::string& meeting_code, DoneCallback onSuccess, FailureCallback onFailure) {
  using CJoinSuccessTask = CPathTask<kJoinSuccessPath>;
  Queue<CJoinSuccessTask>(Args({{"meetingCode", meeting_code}}),
                          DoneHandler("JoinSuccess", WithoutToken::kFailOne, onSuccess, onFailure), onFailure);
}

// Expects the user_id of a member list entry, not its member_id or member_uuid. Form values are
// texts, so 42 is sent as "42".
void OrvoConference::RemoveMember(const std::string& meeting_code, int64_t user_id, DoneCallback onSuccess,
                                  FailureCallback onFailure) {
  using CRemoveMemberTask = CPathTask<kRemoveMemberPath>;
  Queue<CRemoveMemberTask>(Args({{"meetingCode", meeting_code}, {"userId", std::to_string(user_id)}}),
                           DoneHandler("RemoveMember", WithoutToken::kFailOneLogged, onSuccess, onFailure), onFailure);
}

// Like RemoveMember, logs the size of the accompanying text when there is no token, then fails
// with code 1.
void OrvoConference::RefuseMeeting(const std::string& meeting_code, DoneCallback onSuccess, FailureCallback onFailure) {
  using CRefuseMeetingTask = CPathTask<kRefuseMeetingPath>;
  Queue<CRefuseMeetingTask>(Args({{"meetingCode", meeting_code}}),
                            DoneHandler("RefuseMeeting", WithoutToken::kFailOneLogged, onSuccess, onFailure),
                            onFailure);
}

}  // namespace biz
