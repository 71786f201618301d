// The conference endpoints of the gateway on a local GatewayServer, and the web meeting page the meeting window
// opens. Every endpoint checks the caller's access token; tests script a reply per path. Auth codes are
// issued fresh for each request, and the meeting page accepts only an auth code the service issued. The page
// remembers the query of every load.
// Meetings are kept as the conference server keeps them, under numbers drawn at random: the account that created
// one is its host, and those invited are its members (one who declines no longer is); only the host and the
// members join (a number alone is refused) or invite into a running meeting, and each invited account gets an
// invitation push
// ("video"); when the host
// ends the meeting (finishMeeting, or the meeting page's end button) every invited member gets its cancellation
// ("cancelVideo"). The state of a number no meeting was started under is "end". An auth code opens the meeting
// page within its `expires_in` only; the page it opened keeps it for its end button. The page offers the
// meeting window's 邀请成员 (through the conference family) and, to the host, 结束会议.
#ifndef TOOLS_GATEWAY_CONFERENCE_SERVICE_H_
#define TOOLS_GATEWAY_CONFERENCE_SERVICE_H_

#include <chrono>
#include <cstdint>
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
  // The service's answer to a meeting code it never issued, and to a join or an invitation from outside the
  // meeting.
  static constexpr int kNoSuchMeeting = 40401;
  static constexpr int kNotInMeeting = 40301;
  // How long an auth code opens the meeting page (the answer's "expires_in").
  static constexpr int kAuthCodeLifetimeSeconds = 300;
  // On the web meeting host, which the local set-up points at this gateway.
  static constexpr char kMeetingPagePath[] = "/conference/start.html";
  // Where the meeting page's end button sends "m_code" and "AUTH_CODE" (a query, or a posted form).
  static constexpr char kMeetingEndPath[] = "/conference/end.html";
  // The window push channels of an invitation and of its cancellation.
  static constexpr char kInvitationChannel[] = "video";
  static constexpr char kCancellationChannel[] = "cancelVideo";
  // One invitation request invites this many members at most; the rest are left out.
  static constexpr size_t kMaxInvited = 100;

  // Sends one window push to a user's clients (ImPush::SendWindowPush).
  using Push = std::function<bool(int64_t uid, const std::string& channel, const std::string& payload)>;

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
  // The account a request's access token was granted to (TokenService::AccountOf); without it every caller is
  // account 0.
  void set_account_of(std::function<int64_t(const ReceivedRequest&)> account_of);
  // Where invitations and cancellations go; without it they go nowhere.
  void set_push(Push push);
  // The reply of `path` from now on, in place of the service's own.
  void Script(const std::string& path, Reply reply);
  // The clock auth codes are judged by; the steady clock without one.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void set_clock(Clock clock);

  bool IssuedAuthCode(const std::string& auth_code) const;
  // The query of each load of the meeting page, as sent.
  std::vector<std::string> page_queries() const;

 private:
  struct Meeting {
    int64_t host = 0;
    std::set<int64_t> invited;
    std::set<int64_t> joined;
    bool ended = false;
  };
  struct AuthCode {
    int64_t account = 0;
    std::chrono::steady_clock::time_point issued;
    // A meeting page was opened with it: its end button still carries it.
    bool opened_page = false;
  };
  struct Outgoing {
    int64_t uid;
    std::string channel;
    std::string payload;
  };

  Reply OnEndpoint(const std::string& path, const ReceivedRequest& request);
  Reply OnPage(const ReceivedRequest& request);
  Reply OnEnd(const ReceivedRequest& request);
  // Holding mutex_: the endpoint's reply; the pushes it makes go into `out`.
  Reply EndpointLocked(const std::string& path, const ReceivedRequest& request, std::vector<Outgoing>* out);
  int64_t AccountLocked(const ReceivedRequest& request) const;
  std::chrono::steady_clock::time_point NowLocked() const;
  // Holding mutex_: the auth code when it still opens the meeting page (or, with `page_opened`, when it opened
  // one); null otherwise.
  AuthCode* UsableAuthCodeLocked(const std::string& code, bool page_opened);
  // Holding mutex_: ends the meeting and cancels its invitations.
  void EndLocked(const std::string& code, Meeting& meeting, std::vector<Outgoing>* out);
  // Sends what a request made, after the lock is released.
  void Send(const std::vector<Outgoing>& out);

  mutable std::mutex mutex_;
  std::function<std::string(const ReceivedRequest&)> token_check_;
  std::function<int64_t(const ReceivedRequest&)> account_of_;
  Push push_;
  std::map<std::string, Reply> scripted_;
  Clock clock_;
  // Each auth code with the account it was issued to.
  std::map<std::string, AuthCode> auth_codes_;
  int issued_ = 0;
  std::vector<std::string> page_queries_;
  std::map<std::string, Meeting> meetings_;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_CONFERENCE_SERVICE_H_
