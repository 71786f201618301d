/*
 * Lets a test drive the engine's asynchronous interface as if it were blocking. A Box collects
 * values from callback threads and lets the test thread wait for them; an Outcome pairs two boxes
 * for the success and failure of one call; the recorders are listeners that put events into boxes.
 * User ties these together: its constructor starts an engine, creates a manager and registers the
 * recorders, after which SignIn() logs in and the other helpers make calls and wait for their
 * answers.
 */
#ifndef DAVIDI_TESTING_DAVIDI_TEST_USER_H_
#define DAVIDI_TESTING_DAVIDI_TEST_USER_H_

// A signed-in user of the stand-in for tests: one engine, one manager, recording listeners, and blocking helpers
// that wait (with a generous limit) for the engine's answers.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "davidi/davidi.h"
#include "platform/davidi/testing/davidi_testing.h"

namespace ostrel {
namespace yorb {
namespace test_support {

// The limit for one wait; a wait that reaches it returns false instead of hanging the test.
constexpr std::chrono::seconds kWaitLimit(20);

// Values handed to callbacks, with the thread each came on.
template <typename T>
class Box {
 public:
  // The value and its thread go in under one lock, so the same index in values() and threads()
  // belongs to the same call.
  void Put(const T& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(value);
    threads_.push_back(std::this_thread::get_id());
    // Waiters may be looking for different counts or values, so all are woken and each checks its
    // own condition.
    changed_.notify_all();
  }
  // `count` is the total since the box was made, not the number still to come: with two values
  // inside, WaitFor(2) returns at once. To wait for one more, take size() before the action and
  // wait for that plus one.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] { return values_.size() >= count; });
  }
  // Waits until `match` holds for some value.
  bool WaitUntil(const std::function<bool(const T&)>& match) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] {
      // Looks through the values from the start, so one that came before the call also satisfies
      // it. `match` runs with the box locked and must not use the same box.
      for (const T& value : values_) {
        if (match(value))
          return true;
      }
      return false;
    });
  }
  std::vector<T> values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.size();
  }
  // Needs a value in the box, as back() of an empty vector is undefined; check size() or wait
  // first.
  T last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.back();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> values_;
  std::vector<std::thread::id> threads_;
};

// The outcome of one call: which callback ran, with what, on which thread. The callbacks hold the state, not
// the outcome: a test may stop waiting and drop the outcome while a callback is still on its way out.
template <typename T>
class Outcome {
 public:
  // `ok` and `fail` refer into the state, so `state_` must stay declared before them: members are
  // initialised in the order of their declaration.
  Outcome() : state_(std::make_shared<State>()), ok(state_->ok), fail(state_->fail) {}
  Outcome(const Outcome&) = delete;
  Outcome& operator=(const Outcome&) = delete;

  // True once either callback has run, so a failure also ends the wait; look at ok.size() to tell
  // which it was.
  bool Wait() {
    // A reference of its own keeps the mutex and the condition alive for the length of the wait.
    std::shared_ptr<State> state = state_;
    std::unique_lock<std::mutex> lock(state->mutex);
    return state->done.wait_for(lock, kWaitLimit, [&] { return state->answers > 0; });
  }
  // Counts callbacks of both kinds; a result above 1 shows a call that was answered more than
  // once.
  size_t answers() { return ok.size() + fail.size(); }
  std::function<void(const T&)> OnOk() {
    std::shared_ptr<State> state = state_;
    return [state](const T& value) {
      // The value is stored before the waiter is told, so after a successful Wait() it can be read
      // at once.
      state->ok.Put(value);
      state->Notify();
    };
  }
  std::function<void(const OVXError&)> OnFail() {
    std::shared_ptr<State> state = state_;
    return [state](const OVXError& error) {
      state->fail.Put(error);
      state->Notify();
    };
  }
  // For operations whose success carries nothing.
  std::function<void()> OnDone() {
    // Puts a default-made T into `ok`, so that success shows as ok.size() == 1 here too.
    std::function<void(const T&)> ok_callback = OnOk();
    return [ok_callback] { ok_callback(T()); };
  }

 private:
  struct State {
    void Notify() {
      std::lock_guard<std::mutex> lock(mutex);
      ++answers;
      done.notify_all();
    }
    Box<T> ok;
    Box<OVXError> fail;
    // Guards `answers` alone; the boxes have locks of their own.
    std::mutex mutex;
    std::condition_variable done;
    size_t answers = 0;
  };
  std::shared_ptr<State> state_;

 public:
  Box<T>& ok;
  Box<OVXError>& fail;
};

// The value type for an Outcome whose operation returns no result, as OnDone() needs something to
// put.
struct Nothing {};

inline std::vector<std::string> Uids(const std::vector<OVXUserId>& ids) {
  std::vector<std::string> uids;
  for (const OVXUserId& id : ids)
    uids.push_back(id.uid);
  return uids;
}

// Keeps the code of a failed token request and drops its message; for a kickout the message is
// kept.
class AuthRecorder : public OVXAuthListener {
 public:
  void OnConnectionStatusChanged(OVXConnectionStatus status) override { statuses.Put(status); }
  void OnGetAuthCodeFailed(int32_t code, const std::string& message) override { auth_failures.Put(code); }
  void OnKickout(const std::string& message) override { kickouts.Put(message); }
  Box<OVXConnectionStatus> statuses;
  Box<int32_t> auth_failures;
  Box<std::string> kickouts;
};

// Splits each batch into single messages, so the boxes count messages and not callbacks: one call
// with three messages adds three values, and an empty batch adds none. It implements two listener
// interfaces, and User registers the same object for both.
class MsgRecorder : public OVXMsgListener, public OVXMsgChangeListener {
 public:
  void OnAddedMessages(const std::vector<OVXNewMessage>& msgs) override {
    for (const OVXNewMessage& msg : msgs)
      added.Put(msg.msg);
  }
  void OnRemovedMessages(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& msg : msgs)
      removed.Put(msg);
  }
  void OnStoredMessages(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& msg : msgs)
      stored.Put(msg);
  }
  void OnMsgUnreadCountChanged(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& msg : msgs)
      unread_changed.Put(msg);
  }
  void OnMsgReadStatusChanged(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& msg : msgs)
      read_changed.Put(msg);
  }
  void OnMsgRecalled(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& msg : msgs)
      recalled.Put(msg);
  }
  void OnMsgStatusChanged(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& msg : msgs)
      status_changed.Put(msg);
  }
  Box<OVXMessage> added;
  Box<OVXMessage> removed;
  Box<OVXMessage> stored;
  Box<OVXMessage> unread_changed;
  Box<OVXMessage> read_changed;
  Box<OVXMessage> recalled;
  Box<OVXMessage> status_changed;
};

// Splits batches like MsgRecorder, one value for each conversation or cid.
class ConvRecorder : public OVXConvListListener, public OVXGroupChangeListener {
 public:
  void OnAddedConversations(const std::vector<OVXConversation>& convs) override {
    for (const OVXConversation& conv : convs)
      added.Put(conv);
  }
  void OnGroupMemberCountChanged(const std::vector<OVXConversation>& convs) override {
    for (const OVXConversation& conv : convs)
      member_count.Put(conv);
  }
  void OnGroupKicked(const std::vector<std::string>& cids) override {
    for (const std::string& cid : cids)
      kicked.Put(cid);
  }
  Box<OVXConversation> added;
  Box<OVXConversation> member_count;
  Box<std::string> kicked;
};

// Answers token requests at once, from the engine's own thread.
class TokenSource : public OVXAuthTokenCallback {
 public:
  void OnCallback(const OVXUserId& user, const std::shared_ptr<OVXAuthTokenGotCallback>& got) override {
    // Recorded before the answer is given, so a refused request is counted as well.
    asked.Put(user.uid);
    // Read at each request, so a test can switch between refusing and answering.
    if (fail_code != 0) {
      got->OnFailure(fail_code, "exchange refused");
    } else {
      // For uid "7" with no token set this gives "access-7" and "refresh-7"; a set access token
      // leaves the refresh token as it is.
      got->OnSuccess(OVXAuthToken{access_token.empty() ? "access-" + user.uid : access_token, "refresh-" + user.uid});
    }
  }
  int32_t fail_code = 0;
  std::string access_token;  // empty: "access-<uid>"
  Box<std::string> asked;
};

class User {
 public:
  // `server` is a server program's address ("tcp://127.0.0.1:<port>"); empty: the server of this process.
  explicit User(const std::string& uid, const std::string& data_path = std::string(),
                const std::string& server = std::string(), const std::string& access_token = std::string())
      : id{uid, "im.test"}, engine(CreateOVXEngine("4d2c81f")) {
    // The token, the callback, the data path and the server address are set before Start(), so the
    // engine has them from its start.
    tokens->access_token = access_token;
    std::shared_ptr<OVXSettingService> settings = engine->GetSettingService();
    settings->SetAuthTokenCallback(tokens);
    if (!data_path.empty())
      settings->SetDataPath(data_path);
    if (!server.empty())
      settings->SetLonglinkServerAddress(server);
    Outcome<Nothing> started;
    engine->Start(started.OnDone(), started.OnFail());
    started.Wait();
    Outcome<std::shared_ptr<OVXManager>> created;
    engine->CreateIMManager(id, {}, created.OnOk(), created.OnFail());
    created.Wait();
    manager = created.ok.last();
    auth = manager->GetAuthService();
    conv = manager->GetConvService();
    group = manager->GetGroupService();
    msg = manager->GetMsgService();
    // Listeners are added here and login is left to SignIn(), so the status changes of the login
    // are recorded.
    auth->AddListener(auth_events);
    msg->AddMsgListener(msg_events);
    msg->AddMsgChangeListener(msg_events);
    conv->AddConvListListener(conv_events);
    group->AddGroupChangeListener(conv_events);
  }

  // Returns false when the limit passes first. The status is looked for among all those recorded,
  // so a user who was authed earlier gets true without a new event.
  bool SignIn() {
    auth->Login();
    return auth_events->statuses.WaitUntil([](OVXConnectionStatus s) { return s == CS_AUTHED; });
  }

  // Waits until the manager's thread has run everything posted to it so far.
  void Barrier() {
    // The answer itself is not used; its arrival is what shows that the earlier work is done.
    Outcome<std::vector<OVXConversation>> done;
    conv->GetLocalConversations({}, done.OnOk(), done.OnFail());
    done.Wait();
  }

  // Works out the cid without asking the server: uids "9" and "10" give "9:10" from either side.
  // Both uids must be numbers, as stoll throws on other text.
  std::string SingleCid(const User& peer) const {
    return std::stoll(id.uid) < std::stoll(peer.id.uid) ? id.uid + ":" + peer.id.uid : peer.id.uid + ":" + id.uid;
  }

  OVXConversation OpenSingle(const User& peer) {
    OVXConvCreateSingleConvParam param;
    param.uids = {id, peer.id};
    Outcome<OVXConversation> created;
    conv->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
    created.Wait();
    // An empty conversation stands for a failed or unanswered call, so a test should check the cid
    // before using it.
    return created.ok.size() ? created.ok.last() : OVXConversation();
  }

  // Returns after the answer or the time limit, whether or not the message was sent; the caller
  // looks at `ok` and `fail`. The outcome belongs to `sends` and must not be deleted.
  Outcome<OVXMessage>* SendText(const std::string& cid, const std::string& text) {
    OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = CONTENT_TYPE_TEXT;
    record.content.text_content.text = text;
    sends.emplace_back(new Outcome<OVXMessage>());
    Outcome<OVXMessage>* outcome = sends.back().get();
    msg->SendMessage(record, nullptr, outcome->OnOk(), outcome->OnFail(), {});
    outcome->Wait();
    return outcome;
  }

  // Stores a text on this device only, as a note to self is; its local id, empty when it was not stored.
  std::string StoreLocalText(const std::string& cid, const std::string& text,
                             const OVXStringMap& local_extension = {}) {
    OVXMsgSendMessage note;
    note.cid = cid;
    note.content.content_type = CONTENT_TYPE_TEXT;
    note.content.text_content.text = text;
    note.local_extension = local_extension;
    Outcome<OVXMessage> stored;
    msg->SendMessageTolocal(note, stored.OnOk(), stored.OnFail());
    // Wait() is also true after a failure, so the size is checked before last() is used.
    return stored.Wait() && stored.ok.size() ? stored.ok.last().localid : std::string();
  }

  OVXUserId id;
  std::shared_ptr<TokenSource> tokens = std::make_shared<TokenSource>();
  std::shared_ptr<OVXEngine> engine;
  std::shared_ptr<OVXManager> manager;
  std::shared_ptr<OVXAuthService> auth;
  std::shared_ptr<OVXConvService> conv;
  std::shared_ptr<OVXGroupService> group;
  std::shared_ptr<OVXMsgService> msg;
  std::shared_ptr<AuthRecorder> auth_events = std::make_shared<AuthRecorder>();
  std::shared_ptr<MsgRecorder> msg_events = std::make_shared<MsgRecorder>();
  std::shared_ptr<ConvRecorder> conv_events = std::make_shared<ConvRecorder>();
  // Held by pointer so that outcomes handed out by SendText() stay in place when the vector grows;
  // they live as long as the user does.
  std::vector<std::unique_ptr<Outcome<OVXMessage>>> sends;
};

}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_TESTING_DAVIDI_TEST_USER_H_
