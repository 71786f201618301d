#include "tools/gateway/conference_service.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_signature.h"
#include "tools/gateway/reason_texts.h"

namespace gateway {

namespace {

// `extra` is HTML of our own, after the text.
Reply Page(int status, const std::string& text, const std::string& extra = std::string()) {
  Reply reply;
  reply.status = status;
  reply.content_type = "text/html;charset=UTF-8";
  reply.body =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>视频会议</title></head>\n"
      "<body><h1>视频会议</h1>\n<p>" +
      text + "</p>\n" + extra + "</body></html>\n";
  return reply;
}

// The meeting window's invitation, which the page asks for through the client's conference family.
const char kInviteButton[] =
    "<p><button type=\"button\" id=\"invite\" onclick=\"if (window.vonmir) vonmir.conference.onInviteClick()\">"
    "邀请成员</button></p>\n";

// The host's end button. Both values are the service's own (a meeting code it made, an auth code it issued),
// so they go into the page as they stand.
std::string EndForm(const std::string& code, const std::string& auth_code) {
  return "<form method=\"get\" action=\"" + std::string(ConferenceService::kMeetingEndPath) +
         "\"><input type=\"hidden\" name=\"m_code\" value=\"" + code +
         "\"><input type=\"hidden\" name=\"AUTH_CODE\" value=\"" + auth_code +
         "\"><button type=\"submit\">结束会议</button></form>\n";
}

// The only value of `name` in `form`; empty when it is missing or repeated.
std::string Single(const Form& form, const char* name) {
  auto found = form.find(name);
  return found != form.end() && found->second.size() == 1 ? found->second[0] : std::string();
}

// The members of an invitation ("11,22"): account ids, the first kMaxInvited of them; anything else is skipped.
std::vector<int64_t> Members(const std::string& list) {
  std::vector<int64_t> members;
  size_t start = 0;
  while (start <= list.size() && members.size() < ConferenceService::kMaxInvited) {
    size_t end = list.find(',', start);
    if (end == std::string::npos)
      end = list.size();
    const std::string item = list.substr(start, end - start);
    if (!item.empty() && item.size() <= 18 && item.find_first_not_of("0123456789") == std::string::npos)
      members.push_back(std::stoll(item));
    start = end + 1;
  }
  return members;
}

std::string WindowId(const std::string& code, int64_t uid) {
  return "meeting-" + code + "-" + std::to_string(uid);
}

std::string InvitationJson(const std::string& code, int64_t inviter, int64_t uid) {
  return "{\"meetingId\":" + JsonString(code) +
         ",\"remindMsg\":\"邀请您加入视频会议\",\"senderUid\":" + JsonString(std::to_string(inviter)) +
         ",\"windowId\":" + JsonString(WindowId(code, uid)) + "}";
}

std::string CancellationJson(const std::string& code, int64_t uid) {
  return "{\"meetingId\":" + JsonString(code) + ",\"canceledWindowIds\":[" + JsonString(WindowId(code, uid)) + "]}";
}

const char kUuidPrefix[] = "meeting-uuid-";

// An auth code nobody can guess from the ones issued before it: 128 random bits in hexadecimal.
std::string NewAuthCode() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1)
    return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string code = "local-auth-code-";
  for (unsigned char byte : bytes) {
    code += kHex[byte >> 4];
    code += kHex[byte & 0xf];
  }
  return code;
}

// A meeting's number, which the invited are sent: 8 and then 11 random digits, so that nobody finds a meeting
// by trying the numbers next to one they know; empty when the system has no randomness to give.
std::string NewMeetingCode() {
  uint64_t random = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof(random)) != 1)
    return std::string();
  char code[16];
  snprintf(code, sizeof(code), "8%011llu", static_cast<unsigned long long>(random % 100000000000ULL));
  return code;
}

// The settings a create or join hands the meeting window.
std::string MeetingJson(const std::string& code, int serial) {
  const std::string n = std::to_string(serial);
  return "{\"clientAppId\":\"local-meeting-app\",\"meetingCode\":" + JsonString(code) +
         ",\"meetingToken\":\"meeting-token-" + n + "\",\"meetingUuid\":\"" + kUuidPrefix + code +
         "\",\"meetingDomain\":\"local\",\"memberUuid\":\"member-uuid-" + n + "\"}";
}

}  // namespace

std::vector<std::string> ConferenceService::EndpointPaths() {
  return {kCreatePath,      kJoinPath,         kTicketPath,      kAuthCodePath,    kInvitePath,
          kDepartPath,      kFinishPath,       kMeetingListPath, kMeetingInfoPath, kMemberListPath,
          kJoinSuccessPath, kRemoveMemberPath, kRefusePath};
}

ConferenceService::ConferenceService(GatewayServer& server) {
  for (const std::string& path : EndpointPaths())
    server.Route(path, Check::kGateway,
                 [this, path](const ReceivedRequest& request) { return OnEndpoint(path, request); });
  server.Route(kMeetingPagePath, Check::kNone, [this](const ReceivedRequest& request) { return OnPage(request); });
  server.Route(kMeetingEndPath, Check::kNone, [this](const ReceivedRequest& request) { return OnEnd(request); });
}

void ConferenceService::set_token_check(std::function<std::string(const ReceivedRequest&)> refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  token_check_ = std::move(refusal);
}

void ConferenceService::set_account_of(std::function<int64_t(const ReceivedRequest&)> account_of) {
  std::lock_guard<std::mutex> lock(mutex_);
  account_of_ = std::move(account_of);
}

void ConferenceService::set_push(Push push) {
  std::lock_guard<std::mutex> lock(mutex_);
  push_ = std::move(push);
}

void ConferenceService::Script(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[path] = std::move(reply);
}

void ConferenceService::set_clock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

std::chrono::steady_clock::time_point ConferenceService::NowLocked() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

ConferenceService::AuthCode* ConferenceService::UsableAuthCodeLocked(const std::string& code, bool page_opened) {
  auto found = auth_codes_.find(code);
  if (found == auth_codes_.end())
    return nullptr;
  const bool fresh = NowLocked() - found->second.issued < std::chrono::seconds(kAuthCodeLifetimeSeconds);
  return fresh || (page_opened && found->second.opened_page) ? &found->second : nullptr;
}

bool ConferenceService::IssuedAuthCode(const std::string& auth_code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return auth_codes_.count(auth_code) > 0;
}

std::vector<std::string> ConferenceService::page_queries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return page_queries_;
}

int64_t ConferenceService::AccountLocked(const ReceivedRequest& request) const {
  return account_of_ ? account_of_(request) : 0;
}

Reply ConferenceService::OnEndpoint(const std::string& path, const ReceivedRequest& request) {
  std::vector<Outgoing> out;
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reply = EndpointLocked(path, request, &out);
  }
  Send(out);
  return reply;
}

Reply ConferenceService::EndpointLocked(const std::string& path, const ReceivedRequest& request,
                                        std::vector<Outgoing>* out) {
  if (token_check_) {
    const std::string refusal = token_check_(request);
    if (!refusal.empty())
      return Reply::Json(refusal);
  }
  auto scripted = scripted_.find(path);
  if (scripted != scripted_.end())
    return scripted->second;
  const int serial = ++issued_;
  std::string data = "{}";
  if (path == kCreatePath) {
    std::string code = NewMeetingCode();
    while (!code.empty() && meetings_.count(code))
      code = NewMeetingCode();
    if (code.empty())
      return Reply::Bytes("", 500);
    meetings_[code].host = AccountLocked(request);
    data = MeetingJson(code, serial);
  } else if (path == kInvitePath) {
    // An invitation into a meeting this service did not start, or one that has ended, reaches nobody; only the
    // host and the members invite.
    const std::string code = request.field("meetingCode");
    auto meeting = meetings_.find(code);
    const int64_t inviter = AccountLocked(request);
    if (meeting == meetings_.end())
      return Reply::Json(ServiceError(kNoSuchMeeting, Reason(request, "meeting not found")));
    Meeting& invited_to = meeting->second;
    if (inviter != invited_to.host && !invited_to.invited.count(inviter) && !invited_to.joined.count(inviter))
      return Reply::Json(ServiceError(kNotInMeeting, Reason(request, "not a member of the meeting")));
    if (!invited_to.ended) {
      for (int64_t uid : Members(request.field("members"))) {
        if (uid != invited_to.host && uid != inviter && invited_to.invited.insert(uid).second)
          out->push_back({uid, kInvitationChannel, InvitationJson(code, inviter, uid)});
      }
    }
  } else if (path == kFinishPath) {
    const std::string uuid = request.field("meetingUuid");
    const std::string code =
        uuid.compare(0, strlen(kUuidPrefix), kUuidPrefix) == 0 ? uuid.substr(strlen(kUuidPrefix)) : std::string();
    auto meeting = meetings_.find(code);
    if (meeting != meetings_.end() && meeting->second.host == AccountLocked(request))
      EndLocked(code, meeting->second, out);
  } else if (path == kRefusePath) {
    // Who declines is no member: a later invitation reaches them again.
    auto meeting = meetings_.find(request.field("meetingCode"));
    if (meeting != meetings_.end())
      meeting->second.invited.erase(AccountLocked(request));
  } else if (path == kJoinPath) {
    // Only the host and those invited join: a number alone opens no meeting.
    auto meeting = meetings_.find(request.field("meetingCode"));
    if (meeting == meetings_.end())
      return Reply::Json(ServiceError(kNoSuchMeeting, Reason(request, "meeting not found")));
    const int64_t joiner = AccountLocked(request);
    Meeting& joined = meeting->second;
    if (joiner != joined.host && !joined.invited.count(joiner) && !joined.joined.count(joiner))
      return Reply::Json(ServiceError(kNotInMeeting, Reason(request, "not a member of the meeting")));
    if (!joined.ended)
      joined.joined.insert(joiner);
    data = MeetingJson(meeting->first, serial);
  } else if (path == kTicketPath) {
    data = "{\"ssoTicket\":\"local-ticket-" + std::to_string(serial) + "\"}";
  } else if (path == kAuthCodePath) {
    // Codes that ran out before opening a page are of no more use.
    for (auto it = auth_codes_.begin(); it != auth_codes_.end();)
      it = it->second.opened_page || UsableAuthCodeLocked(it->first, false) ? std::next(it) : auth_codes_.erase(it);
    const std::string code = NewAuthCode();
    if (code.empty())
      return Reply::Bytes("", 500);
    auth_codes_[code] = AuthCode{AccountLocked(request), NowLocked(), false};
    data = "{\"auth_code\":" + JsonString(code) + ",\"expires_in\":" + std::to_string(kAuthCodeLifetimeSeconds) + "}";
  } else if (path == kMeetingListPath) {
    data = "{\"pageSize\":" + JsonString(request.field("pageSize")) +
           ",\"currentPage\":" + JsonString(request.field("currentPage")) + ",\"totalCount\":\"0\",\"data\":[]}";
  } else if (path == kMeetingInfoPath) {
    // A number no meeting here was started under names no meeting.
    const std::string code = request.field("meetingCode");
    auto meeting = meetings_.find(code);
    if (meeting == meetings_.end())
      return Reply::Json(ServiceError(kNoSuchMeeting, Reason(request, "meeting not found")));
    data = "{\"meetingId\":" + std::to_string(serial) + ",\"meetingUuid\":" + JsonString(kUuidPrefix + code) +
           ",\"meetingCode\":" + JsonString(code) + ",\"meetingStatus\":\"" +
           (meeting->second.ended ? "end" : "during") + "\"}";
  } else if (path == kMemberListPath) {
    data = "{\"serverTime\":" + std::to_string(static_cast<long long>(time(nullptr))) + ",\"members\":[]}";
  }
  return Reply::Json(GatewayOk(data));
}

void ConferenceService::EndLocked(const std::string& code, Meeting& meeting, std::vector<Outgoing>* out) {
  if (meeting.ended)
    return;
  meeting.ended = true;
  for (int64_t uid : meeting.invited)
    out->push_back({uid, kCancellationChannel, CancellationJson(code, uid)});
}

void ConferenceService::Send(const std::vector<Outgoing>& out) {
  Push push;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    push = push_;
  }
  if (!push)
    return;
  // A push the IM server did not take fails the same way for every member (no server, a refused sign-in),
  // each after its own wait for an answer: the rest are not tried.
  for (size_t sent = 0; sent < out.size(); ++sent) {
    if (!push(out[sent].uid, out[sent].channel, out[sent].payload)) {
      fprintf(stderr, "vonmir_gateway: the IM server took no push, %zu more left unsent\n", out.size() - sent - 1);
      return;
    }
  }
}

Reply ConferenceService::OnPage(const ReceivedRequest& request) {
  Form query;
  std::string error;
  const bool decoded = DecodeStrictForm(request.query, query, error);
  std::lock_guard<std::mutex> lock(mutex_);
  page_queries_.push_back(request.query);
  const std::string auth_code = decoded ? Single(query, "AUTH_CODE") : std::string();
  if (!auth_codes_.count(auth_code))
    return Page(403, "会议授权码无效。");
  AuthCode* issued = UsableAuthCodeLocked(auth_code, false);
  if (!issued)
    return Page(403, "会议授权码已过期，请重新进入会议。");
  issued->opened_page = true;
  // The host of a running meeting can end it here.
  const std::string code = Single(query, "m_code");
  auto meeting = meetings_.find(code);
  if (meeting != meetings_.end() && meeting->second.ended)
    return Page(200, "会议已结束。");
  const bool host = meeting != meetings_.end() && meeting->second.host == issued->account;
  return Page(200, "会议已就绪。", kInviteButton + (host ? EndForm(code, auth_code) : std::string()));
}

Reply ConferenceService::OnEnd(const ReceivedRequest& request) {
  Form form;
  std::string error;
  // A form of the page: the client's page widget loads its navigations afresh, which keeps no posted body.
  const bool decoded = DecodeStrictForm(request.method == "POST" ? request.body : request.query, form, error);
  std::vector<Outgoing> out;
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const AuthCode* issued = UsableAuthCodeLocked(decoded ? Single(form, "AUTH_CODE") : std::string(), true);
    auto meeting = meetings_.find(decoded ? Single(form, "m_code") : std::string());
    if (!issued || meeting == meetings_.end() || meeting->second.host != issued->account) {
      reply = Page(403, "只有会议的发起人可以结束会议。");
    } else {
      EndLocked(meeting->first, meeting->second, &out);
      reply = Page(200, "会议已结束。");
    }
  }
  Send(out);
  return reply;
}

}  // namespace gateway
