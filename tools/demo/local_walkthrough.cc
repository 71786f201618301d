/*
 * Signs an account in through the login service, checks that its stores open, then starts a second
 * IM engine in the same process and passes a text each way between the two users. The services
 * answer through callbacks, which note their outcome in an Event, while the calling thread runs
 * the message loop in PumpUntil until the Event is set or the limit passes. That lets asynchronous
 * steps read as straight-line code. The order matters: the user's id and IM services are read
 * after the sign-in, and the peer is listening before the first text goes out.
 */
#include "tools/demo/local_walkthrough.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/application/application.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/key_value_store.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_service.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_service.h"
#include "davidi/davidi.h"
#include "include/cef_app.h"
#include "tools/gateway/im_token.h"

namespace demo {

namespace {

namespace yorb = ostrel::yorb;

// Limits one wait, not the whole run: Peer::SignIn waits up to three times, so it can take about
// 90 s before it gives up.
constexpr std::chrono::seconds kStepLimit(30);

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  // Standard output to a pipe or file is buffered in blocks; the flush shows each step as it
  // happens.
  std::fflush(stdout);
}

// Set once from any thread, with a word on what happened.
class Event {
 public:
  void Set(const std::string& detail = std::string()) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first call wins. An Inbox that hears several texts therefore keeps the first one as its
    // detail.
    if (set_)
      return;
    // Flag and detail change under one lock, so a thread that has seen is_set() return true reads
    // the finished detail.
    set_ = true;
    detail_ = detail;
  }
  bool is_set() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
  }
  // Returns a copy made under the lock. It is empty before Set() and also after a Set() without a
  // word, so ask is_set() whether the event happened.
  std::string detail() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return detail_;
  }

 private:
  mutable std::mutex mutex_;
  bool set_ = false;
  std::string detail_;
};

// Runs the UI thread's tasks (the login service reaches the shell through them) until `done` or the limit.
bool PumpUntil(const std::function<bool()>& done) {
  // The steady clock keeps a change of the system time from shortening or stretching the wait.
  const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
  // The condition is asked before the deadline: one already met returns without pumping, and one
  // met during the last pass still counts even if the limit ran out meanwhile.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Tasks posted to this thread run only in here. With a plain sleep instead, a step that
    // depends on such a task would wait out its whole limit.
    CefDoMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Either event ends the wait, but the result is true only if `done` is set; a failure and a
// timeout both give false. If both events are set, `done` decides.
bool PumpUntilEither(const Event& done, const Event& failed) {
  return PumpUntil([&] { return done.is_set() || failed.is_set(); }) && done.is_set();
}

// Tells the two causes of a false PumpUntilEither() apart: a set `failed` gives its own detail, an
// unset one is reported as "no answer within 30 s".
std::string Why(const Event& failed) {
  return failed.is_set() ? failed.detail() : "no answer within " + std::to_string(kStepLimit.count()) + " s";
}

std::string EngineError(const yorb::OVXError& error) {
  return "engine error " + std::to_string(error.code) + " " + error.reason;
}

// The windows the login service asks for; there are none yet.
class ShellStandIn : public biz::LoginServiceObserver {
 public:
  // SignInDemoAccount() takes this request for the main view as the sign that the login went
  // through.
  void OnShowMainView() override { main_view.Set(); }
  void OnShowMessageBox(const std::string& title, const std::string& content) override { notice.Set(title); }
  Event main_view;
  Event notice;
};

// The first text message from someone else.
class Inbox : public yorb::OVXMsgListener {
 public:
  explicit Inbox(std::string own_uid) : own_uid_(std::move(own_uid)) {}
  void OnAddedMessages(const std::vector<yorb::OVXNewMessage>& msgs) override {
    for (const yorb::OVXNewMessage& added : msgs) {
      const yorb::OVXMessage& msg = added.msg;
      // Passing over the user's own messages keeps a text this user sent from counting as the
      // other side's. Only the uid is compared, which is enough here as both users get the same
      // domain.
      if (msg.sender.uid == own_uid_ || msg.content.content_type != yorb::CONTENT_TYPE_TEXT)
        continue;
      const yorb::OVXMsgTextContent& text = msg.content.text_content;
      // A readable text is noted in quotes. With an empty text the size of encrypted_text is given
      // instead, so 48 bytes become "(48 encrypted bytes)".
      received.Set(text.text.empty() ? "(" + std::to_string(text.encrypted_text.size()) + " encrypted bytes)"
                                     : "\"" + text.text + "\"");
    }
  }
  Event received;

 private:
  const std::string own_uid_;
};

class PeerTokens : public yorb::OVXAuthTokenCallback {
 public:
  explicit PeerTokens(std::string key) : key_(std::move(key)) {}
  void OnCallback(const yorb::OVXUserId& user, const std::shared_ptr<yorb::OVXAuthTokenGotCallback>& got) override {
    // Answers before returning, with an access token signed here for the uid asked about. The
    // refresh token is only a prefix and that uid, such as "local-peer-refresh-10002".
    got->OnSuccess(yorb::OVXAuthToken{gateway::SignedImToken(key_, "local-peer-access", user.uid),
                                      "local-peer-refresh-" + user.uid});
  }

 private:
  const std::string key_;
};

class PeerAuth : public yorb::OVXAuthListener {
 public:
  void OnConnectionStatusChanged(yorb::OVXConnectionStatus status) override {
    // Other states are passed over, so a connection that comes and goes does not end the wait in
    // SignIn(); authentication, a refusal or the limit does.
    if (status == yorb::CS_AUTHED)
      authed.Set();
  }
  void OnGetAuthCodeFailed(int32_t code, const std::string& message) override {
    refused.Set("refused with code " + std::to_string(code));
  }
  Event authed;
  Event refused;
};

// The second demo user on a device of its own: an engine of its own in this process, signed in to the IM server
// the client uses, which delivers between the users signed in to it.
class Peer {
 public:
  explicit Peer(const std::string& token_key) : tokens_(std::make_shared<PeerTokens>(token_key)) {}

  // Starts the engine, creates the manager and logs in, each step needing the one before. After
  // false, `why` holds the reason, and messages() and inbox() must not be used, as manager_ and
  // inbox_ may still be null.
  bool SignIn(const yorb::OVXUserId& id, std::string* why) {
    // engine_ takes ownership of the pointer returned here.
    engine_.reset(CreateOVXEngine("local-peer"));
    if (!engine_) {
      *why = "the IM engine could not be made";
      return false;
    }
    std::shared_ptr<yorb::OVXSettingService> settings = engine_->GetSettingService();
    // The token callback and the server address are set before the engine starts, so both are in
    // place when Login() needs them.
    settings->SetAuthTokenCallback(tokens_);
    settings->SetLonglinkServerAddress(biz::AppContext::Instance().server_information().GetImSdkServerAddress());
    Event started, failed;
    engine_->Start([&started] { started.Set(); },
                   [&failed](const yorb::OVXError& error) { failed.Set(EngineError(error)); });
    if (!PumpUntilEither(started, failed)) {
      *why = Why(failed);
      return false;
    }
    Event created;
    engine_->CreateIMManager(
        id, {},
        [this, &created](const std::shared_ptr<yorb::OVXManager>& manager) {
          // Stored before the event is set: once the waiting thread sees `created`, manager_ is
          // filled.
          manager_ = manager;
          created.Set();
        },
        [&failed](const yorb::OVXError& error) { failed.Set(EngineError(error)); });
    if (!PumpUntilEither(created, failed)) {
      *why = Why(failed);
      return false;
    }
    // Both listeners are added before Login(), so that neither its outcome nor a message delivered
    // right after it goes by unheard.
    inbox_ = std::make_shared<Inbox>(id.uid);
    manager_->GetMsgService()->AddMsgListener(inbox_);
    manager_->GetAuthService()->AddListener(auth_);
    manager_->GetAuthService()->Login();
    if (!PumpUntilEither(auth_->authed, auth_->refused)) {
      *why = Why(auth_->refused);
      return false;
    }
    return true;
  }

  // The listeners come off while the manager still exists, and the manager is released before the
  // engine that made it. Without a manager the first part is skipped. inbox_ stays, but messages()
  // is not usable afterwards.
  void SignOut() {
    if (manager_) {
      manager_->GetMsgService()->RemoveMsgListener(inbox_);
      manager_->GetAuthService()->RemoveListener(auth_);
    }
    manager_.reset();
    engine_.reset();
  }

  std::shared_ptr<yorb::OVXMsgService> messages() { return manager_->GetMsgService(); }
  Inbox& inbox() { return *inbox_; }

 private:
  std::shared_ptr<PeerTokens> tokens_;
  std::shared_ptr<PeerAuth> auth_ = std::make_shared<PeerAuth>();
  // Declared before manager_, so it is released after it even when a Peer is destroyed without
  // SignOut().
  std::shared_ptr<yorb::OVXEngine> engine_;
  std::shared_ptr<yorb::OVXManager> manager_;
  std::shared_ptr<Inbox> inbox_;
};

// Blocks until the engine reports the outcome. True means the engine called back with success, not
// that the receiver has the message; `why` is written only on failure.
bool Send(yorb::OVXMsgService& service, const yorb::OVXMsgSendMessage& record, std::string* why) {
  Event sent, failed;
  service.SendMessage(
      record, nullptr, [&sent](const yorb::OVXMessage&) { sent.Set(); },
      [&failed](const yorb::OVXError& error) { failed.Set(EngineError(error)); }, {});
  if (PumpUntilEither(sent, failed))
    return true;
  *why = Why(failed);
  return false;
}

// The caller fills in the content member that belongs to `type`.
yorb::OVXMsgSendMessage Record(const std::string& cid, yorb::OVXMsgContentType type) {
  yorb::OVXMsgSendMessage record;
  record.cid = cid;
  record.content.content_type = type;
  return record;
}

bool SendText(yorb::OVXMsgService& service, const std::string& cid, const std::string& text, std::string* why) {
  yorb::OVXMsgSendMessage record = Record(cid, yorb::CONTENT_TYPE_TEXT);
  record.content.text_content.text = text;
  return Send(service, record, why);
}

// The error_code overload does not throw; a size that cannot be read comes back as -1.
int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// What a phone sends besides texts: a video with its cover, a voice message, a location with its map and a link
// card, each uploaded from `folder` by the engine. The sides and lengths are those of the files there.
std::vector<std::pair<std::string, yorb::OVXMsgSendMessage>> PhoneMessages(const std::string& cid,
                                                                           const std::string& folder) {
  // The first of each pair is the wording for the output, as in "User 10002 sent a video from
  // another device."; the order here is the order of sending.
  std::vector<std::pair<std::string, yorb::OVXMsgSendMessage>> messages;
  yorb::OVXMsgSendMessage video = Record(cid, yorb::CONTENT_TYPE_VIDEO);
  yorb::OVXMsgVideoContent& clip = video.content.video_content;
  clip.upload_path = folder + "/clip.webm";
  clip.cover_upload_path = folder + "/cover.png";
  clip.file_name = "巡查记录.webm";
  clip.file_type = "webm";
  clip.file_size = FileSize(clip.upload_path);
  clip.duration = 2;
  clip.width = 320;
  clip.height = 180;
  // Receivers take a video's sides from here.
  video.extension = {{"video_width", "320"}, {"video_height", "180"}};
  messages.emplace_back("a video", video);

  yorb::OVXMsgSendMessage voice = Record(cid, yorb::CONTENT_TYPE_AUDIO);
  voice.content.audio_content.local_path = folder + "/voice.wav";
  voice.content.audio_content.duration = 2;
  messages.emplace_back("a voice message", voice);

  yorb::OVXMsgSendMessage place = Record(cid, yorb::CONTENT_TYPE_GEO);
  place.content.geo_content.pic_local_path = folder + "/map.png";
  place.content.geo_content.latitude = 39.90872;
  place.content.geo_content.longitude = 116.39748;
  place.content.geo_content.location_name = "市政务服务中心";
  messages.emplace_back("a location", place);

  yorb::OVXMsgSendMessage link = Record(cid, yorb::CONTENT_TYPE_CUSTOM);
  link.content.custom_content.type = biz::kMsgContentTypeLinked;
  // The adjacent literals are joined with nothing between them, so the comma ending a piece is
  // part of the JSON.
  link.content.custom_content.binary_data =
      R"({"attachments":[{"extension":{"source_from":"1","source_url":"https://www.example.org/guide"},)"
      R"("title":"政务服务事项办理指南","url":"https://www.example.org/guide",)"
      R"("text":"最新版办事指南，含材料清单与办理流程。","mediaid":""}]})";
  messages.emplace_back("a link", link);
  return messages;
}

bool SignInDemoAccount(const WalkthroughOptions& options, ShellStandIn& shell) {
  const biz::ServerInformation& server = biz::AppContext::Instance().server_information();
  Say("Signing in as \"" + options.account + "\" with its password at the login server " + server.GetOrvoLoginUrl() +
      " ...");
  Event failed;
  biz::LoginService::LoginRequest(options.account, "", "", options.password, false, nullptr,
                                  [&failed](const biz::ErrorResult& error) { failed.Set(error.debugString()); });
  // Both are required: the request for the main view and the service's own word that a user is
  // logged in.
  if (!PumpUntilEither(shell.main_view, failed) || !biz::LoginService::Instance().islogined()) {
    Say("The sign-in did not come through: " + Why(failed));
    return false;
  }
  biz::KPWAuthManager& tokens = biz::KPWAuthManager::Instance();
  Say("Signed in: user " + std::to_string(tokens.GetUid()) + " of tenant " + std::to_string(tokens.GetTenantId()) +
      "; the IM engine accepted the IM token the gateway handed out.");
  return true;
}

// Call it after the sign-in, as it looks at the current user's folder and stores.
bool CheckUserStores() {
  const biz::AppContext& context = biz::AppContext::Instance();
  const std::string db_path = context.app_current_user_db_path().value();
  // A value written and read back shows the store is open under the user's key.
  const char kProbeKey[] = "local_run_probe";
  // The value is read back only if writing it succeeded. The probe stays in the store, and the
  // next run writes the same value over it.
  const bool user_store = biz::UserStorage::Instance().SetStringItem(kProbeKey, "ok") &&
                          biz::UserStorage::Instance().GetStringItem(kProbeKey) == "ok";
  const bool contacts = biz::ContactDBManager::Instance()->user_profile_db() != nullptr;
  if (!user_store || !contacts) {
    // Names just the stores that failed: with only the contacts missing, the line reads "The
    // user's stores did not open: contact database (in ...)".
    Say(std::string("The user's stores did not open:") + (user_store ? "" : " key-value store") +
        (contacts ? "" : " contact database") + " (in " + db_path + ")");
    return false;
  }
  Say("Opened the user's encrypted stores: " + db_path + "/UserStorage and " + db_path + "/contact.");
  return true;
}

}  // namespace

bool RunLocalWalkthrough(const WalkthroughOptions& options) {
  auto shell = std::make_shared<ShellStandIn>();
  // Registered before the sign-in, whose success is heard only through this observer.
  biz::LoginService::Instance().AddObserver(shell);
  if (!SignInDemoAccount(options, *shell) || !CheckUserStores())
    return false;

  const std::string domain = biz::AppContext::Instance().server_information().GetImDomain();
  const yorb::OVXUserId me{biz::Application::Instance().uid_current(), domain};
  const yorb::OVXUserId peer_id{options.peer_uid, domain};
  Peer peer(options.peer_im_token_key);
  std::string why;
  if (!peer.SignIn(peer_id, &why)) {
    Say("The second demo user " + peer_id.uid + " could not sign in to the IM engine: " + why);
    return false;
  }
  Say("The second demo user " + peer_id.uid + " signed in to the IM engine from another device.");

  bool exchanged = false;
  auto inbox = std::make_shared<Inbox>(me.uid);
  std::shared_ptr<yorb::OVXMsgService> my_messages = biz::IMService::Instance().GetOVXMsgService();
  std::shared_ptr<yorb::OVXConvService> my_conversations = biz::IMService::Instance().GetOVXConvService();
  if (my_messages && my_conversations) {
    // Listening starts before the first text is sent, so the peer's answer cannot arrive
    // unnoticed.
    my_messages->AddMsgListener(inbox);
    yorb::OVXConvCreateSingleConvParam param;
    param.uids = {me, peer_id};
    std::string cid;
    Event opened, failed;
    // The callback passes the new conversation's cid on as the detail of `opened`; the comma
    // expression in the next branch takes it out before SendText() uses it.
    my_conversations->CreateSingleConversation(
        param, [&opened](const yorb::OVXConversation& conversation) { opened.Set(conversation.cid); },
        [&failed](const yorb::OVXError& error) { failed.Set(EngineError(error)); }, {});
    // Each branch is reached only if the steps above it succeeded, so one line tells where the
    // exchange stopped, and every outcome goes on to the clean-up below.
    if (!PumpUntilEither(opened, failed)) {
      Say("The conversation with " + peer_id.uid + " could not be opened: " + Why(failed));
    } else if (cid = opened.detail(), !SendText(*my_messages, cid, "Hello from the local run.", &why)) {
      Say("The message to " + peer_id.uid + " was not sent: " + why);
    } else if (!PumpUntil([&] { return peer.inbox().received.is_set(); })) {
      Say("The message to " + peer_id.uid + " was sent but never arrived.");
    } else {
      Say("User " + me.uid + " sent a message in conversation " + cid + "; user " + peer_id.uid + " received " +
          peer.inbox().received.detail() + ".");
      if (!SendText(*peer.messages(), cid, "Hello back.", &why)) {
        Say("The answer of " + peer_id.uid + " was not sent: " + why);
      } else if (!PumpUntil([&] { return inbox->received.is_set(); })) {
        Say("The answer of " + peer_id.uid + " was sent but never arrived.");
      } else {
        Say("User " + peer_id.uid + " answered; user " + me.uid + " received " + inbox->received.detail() + ".");
        // Set only once both texts have arrived; a media message that cannot be sent takes it
        // back.
        exchanged = true;
        if (!options.peer_media_dir.empty()) {
          for (const auto& message : PhoneMessages(cid, options.peer_media_dir)) {
            // Waits for the send alone, not for arrival at the signed-in user. The first failure
            // ends the loop, and the remaining messages are not tried.
            if (!Send(*peer.messages(), message.second, &why)) {
              Say("User " + peer_id.uid + " could not send " + message.first + ": " + why);
              exchanged = false;
              break;
            }
            Say("User " + peer_id.uid + " sent " + message.first + " from another device.");
          }
        }
      }
    }
    my_messages->RemoveMsgListener(inbox);
  } else {
    Say("The signed-in user has no IM services.");
  }
  peer.SignOut();
  // The observer is removed by its raw pointer while `shell` still owns the object.
  biz::LoginService::Instance().RemoveObserver(shell.get());
  return exchanged;
}

}  // namespace demo
