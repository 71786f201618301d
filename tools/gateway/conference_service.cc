#include "tools/gateway/conference_service.h"

#include <ctime>
#include <utility>

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_signature.h"

namespace gateway {

namespace {

Reply Page(int status, const std::string& text) {
  Reply reply;
  reply.status = status;
  reply.content_type = "text/html;charset=UTF-8";
  reply.body =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>视频会议</title></head>\n"
      "<body><h1>视频会议</h1>\n<p>" +
      text + "</p>\n</body></html>\n";
  return reply;
}

// The settings a create or join hands the meeting window.
std::string MeetingJson(const std::string& code, int serial) {
  const std::string n = std::to_string(serial);
  return "{\"clientAppId\":\"local-meeting-app\",\"meetingCode\":" + JsonString(code) +
         ",\"meetingToken\":\"meeting-token-" + n + "\",\"meetingUuid\":\"meeting-uuid-" + code +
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
}

void ConferenceService::set_token_check(std::function<std::string(const ReceivedRequest&)> refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  token_check_ = std::move(refusal);
}

void ConferenceService::Script(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[path] = std::move(reply);
}

bool ConferenceService::IssuedAuthCode(const std::string& auth_code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return auth_codes_.count(auth_code) > 0;
}

std::vector<std::string> ConferenceService::page_queries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return page_queries_;
}

Reply ConferenceService::OnEndpoint(const std::string& path, const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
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
    data = MeetingJson(std::to_string(800000 + serial), serial);
  } else if (path == kJoinPath) {
    data = MeetingJson(request.field("meetingCode"), serial);
  } else if (path == kTicketPath) {
    data = "{\"ssoTicket\":\"local-ticket-" + std::to_string(serial) + "\"}";
  } else if (path == kAuthCodePath) {
    const std::string code = "local-auth-code-" + std::to_string(serial);
    auth_codes_.insert(code);
    data = "{\"auth_code\":" + JsonString(code) + ",\"expires_in\":300}";
  } else if (path == kMeetingListPath) {
    data = "{\"pageSize\":" + JsonString(request.field("pageSize")) +
           ",\"currentPage\":" + JsonString(request.field("currentPage")) + ",\"totalCount\":\"0\",\"data\":[]}";
  } else if (path == kMeetingInfoPath) {
    const std::string code = request.field("meetingCode");
    data = "{\"meetingId\":" + std::to_string(serial) + ",\"meetingUuid\":" + JsonString("meeting-uuid-" + code) +
           ",\"meetingCode\":" + JsonString(code) + ",\"meetingStatus\":\"during\"}";
  } else if (path == kMemberListPath) {
    data = "{\"serverTime\":" + std::to_string(static_cast<long long>(time(nullptr))) + ",\"members\":[]}";
  }
  return Reply::Json(GatewayOk(data));
}

Reply ConferenceService::OnPage(const ReceivedRequest& request) {
  Form query;
  std::string error;
  const bool decoded = DecodeStrictForm(request.query, query, error);
  std::lock_guard<std::mutex> lock(mutex_);
  page_queries_.push_back(request.query);
  auto code = query.find("AUTH_CODE");
  if (!decoded || code == query.end() || code->second.size() != 1 || !auth_codes_.count(code->second[0]))
    return Page(403, "会议授权码无效。");
  return Page(200, "会议已就绪。");
}

}  // namespace gateway
