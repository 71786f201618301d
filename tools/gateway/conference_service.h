// The conference endpoints of the gateway on a local GatewayServer, and the web meeting page the meeting window
// opens. Every endpoint checks the caller's access token; tests script a reply per path. Auth codes are
// issued fresh for each request, and the meeting page accepts only an auth code the service issued. The page
// remembers the query of every load.
#ifndef TOOLS_GATEWAY_CONFERENCE_SERVICE_H_
#define TOOLS_GATEWAY_CONFERENCE_SERVICE_H_

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/gateway/gateway_server.h"

namespace gateway {

class ConferenceService {
 public:
  static constexpr char kCreatePath[] = "/gov/meeting/govCreateMeeting";
  static constexpr char kJoinPath[] = "/gov/meeting/govJoinMeeting";
  static constexpr char kTicketPath[] = "/rpc/oauth2/generate_ticket.json";
  static constexpr char kAuthCodePath[] = "/rpc/oauth2/vonmir_auth_code.json";
  static constexpr char kInvitePath[] = "/gov/meeting/inviteMeeting";
  static constexpr char kDepartPath[] = "/gov/meeting/departMeeting";
  static constexpr char kFinishPath[] = "/gov/meeting/finishMeeting";
  static constexpr char kMeetingListPath[] = "/gov/meeting/meetingList";
  static constexpr char kMeetingInfoPath[] = "/gov/meeting/meetingInfo";
  static constexpr char kMemberListPath[] = "/gov/meeting/memberList";
  static constexpr char kJoinSuccessPath[] = "/gov/meeting/joinSuccess";
  static constexpr char kRemoveMemberPath[] = "/gov/meeting/removeMember";
  static constexpr char kRefusePath[] = "/gov/meeting/refuseMeeting";
  // On the web meeting host, which the local set-up points at this gateway.
  static constexpr char kMeetingPagePath[] = "/conference/start.html";

  // Every endpoint path above but the page's.
  static std::vector<std::string> EndpointPaths();

  // Installs the endpoints and the page on `server`, which must outlive this object's use. Stop the server
  // before this object goes: a request it is still serving calls in here.
  explicit ConferenceService(GatewayServer& server);
  ConferenceService(const ConferenceService&) = delete;
  ConferenceService& operator=(const ConferenceService&) = delete;

  // `refusal` judges each request's token (an empty text lets it pass), as TokenService::Refusal does.
  // Without one every token passes.
  void set_token_check(std::function<std::string(const ReceivedRequest&)> refusal);
  // The reply of `path` from now on, in place of the service's own.
  void Script(const std::string& path, Reply reply);

  bool IssuedAuthCode(const std::string& auth_code) const;
  // The query of each load of the meeting page, as sent.
  std::vector<std::string> page_queries() const;

 private:
  Reply OnEndpoint(const std::string& path, const ReceivedRequest& request);
  Reply OnPage(const ReceivedRequest& request);

  mutable std::mutex mutex_;
  std::function<std::string(const ReceivedRequest&)> token_check_;
  std::map<std::string, Reply> scripted_;
  std::set<std::string> auth_codes_;
  int issued_ = 0;
  std::vector<std::string> page_queries_;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_CONFERENCE_SERVICE_H_
