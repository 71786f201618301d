// SignedInPageTest for the message family: the message facade runs, and B (10002) has a single conversation
// with A (10001), whose client the pages belong to.
//
//   const OVXMessage text = Sent(*user_b_, "hello");      -> once A's engine has it
//   const OVXMessage image = SentRecord(*user_b_, record);  -> any content, once A's engine has it
//
// RecordingOpener: the desktop's opener `corvel_shell`, a script beside the program's stand-in path, and each
// start the process seam is asked for; RecordingPivot: the chat view-model as the JSAPI pivot reaches it.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_MESSAGE_PAGE_TEST_SUPPORT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_MESSAGE_PAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "biz/im/im_message.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/process_seam.h"
#include "vonmir_jsapi_handlers/browser/tests/json_golden.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"
#include "vonmir_jsapi_handlers/browser/tests/signed_in_page_test_support.h"

namespace family_testing {

inline std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// While it lives, the running program seems to sit in a folder of its own beside a `corvel_shell` that
// writes its argument count and first argument as one line when it starts, and another line when it ends; a
// held one ends only once released (or after two minutes), as a desktop that is slow to open. A missing one is
// not there at all: nothing can open anything.
class RecordingOpener : public utility::ProcessSeam {
 public:
  enum Pace { kAtOnce, kHeld, kMissing };

  explicit RecordingOpener(Pace pace = kAtOnce) {
    char pattern[] = "/tmp/message_opener_XXXXXX";
    EXPECT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    const std::string opener = dir_ + "/corvel_shell";
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$1\" >> '" << dir_ << "/started'\n";
    if (pace == kHeld) {
      script << "i=0\nwhile [ ! -e '" << dir_ << "/release' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n";
    }
    script << "printf '%s %s\\n' \"$#\" \"$1\" >> '" << dir_ << "/ended'\n";
    script.close();
    EXPECT_EQ(0, chmod(opener.c_str(), 0700));
    if (pace == kMissing) {
      EXPECT_EQ(0, unlink(opener.c_str()));
    }
    previous_ = utility::SetProcessSeamForTesting(this);
  }
  ~RecordingOpener() override {
    // The pages ask the file thread to start openers: what the test asked for there ends before the seam goes, and
    // the swap waits for any other call through it.
    EXPECT_TRUE(biz_testing::FlushFileThread());
    utility::SetProcessSeamForTesting(previous_);
    Release();
    // A started opener may still be writing its last line: the folder goes once every one has ended.
    size_t launched;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      launched = launched_;
    }
    EXPECT_TRUE(WaitUntilEnded(launched)) << Ended() << " of " << launched << " openers ended";
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  // What each start was handed, decoded, as the seam was asked; "argc=N" for a start without exactly one argument.
  std::vector<std::string> Opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> opened;
    for (const std::vector<std::string>& argv : started_) {
      std::string decoded;
      if (argv.size() != 2 || !base::Base64Decode(argv[1], &decoded))
        decoded = "argc=" + std::to_string(argv.size() - 1);
      opened.push_back(decoded);
    }
    return opened;
  }
  // The same as the programs themselves got it, once `count` of them have run.
  std::vector<std::string> Ran(size_t count) const {
    std::vector<std::string> ran;
    EXPECT_TRUE(biz_testing::WaitUntil([&] { return (ran = Read("started")).size() >= count; }, kProgramLimit));
    return ran;
  }
  // How many of the programs have ended.
  size_t Ended() const { return Read("ended").size(); }
  bool WaitUntilEnded(size_t count) const {
    return biz_testing::WaitUntil([&] { return Ended() >= count; }, kProgramLimit);
  }
  void Release() { std::ofstream(dir_ + "/release") << "go"; }

  std::string ExecutablePath() override { return dir_ + "/vonmirgov"; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_.push_back(argv);
    }
    if (!utility::RealProcessSeam().StartDetached(argv))
      return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (argv[0] == dir_ + "/corvel_shell")
      ++launched_;
    return true;
  }
  void KillSelf() override { ADD_FAILURE() << "KillSelf"; }
  void Sleep(std::chrono::milliseconds duration) override { utility::RealProcessSeam().Sleep(duration); }

 private:
  static constexpr std::chrono::seconds kProgramLimit{60};

  // The lines a file of the opener's folder holds, each "count argument" decoded as Opened() does.
  std::vector<std::string> Read(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream text(obj_to_dict_testing::ReadFile(dir_ + "/" + name));
    std::string count;
    std::string argument;
    while (text >> count) {
      std::getline(text, argument);
      std::string decoded;
      if (count != "1" || argument.size() < 2 || !base::Base64Decode(argument.substr(1), &decoded))
        decoded = "argc=" + count + argument;
      lines.push_back(decoded);
    }
    return lines;
  }

  std::string dir_;
  utility::ProcessSeam* previous_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> started_;
  size_t launched_ = 0;  // openers that ran
};

// The view-model of one page as the pivot reaches it: records each event and answers it from a later task on
// the UI thread, as the chat's view-model does once the business layer has answered.
class RecordingPivot : public vonmir_jsapi_pivot::JSApiPivotBase {
 public:
  enum class Answer { kSuccess, kFailure };

  RecordingPivot(int browser_id, Answer answer) : answer_(answer) {
    setBrowserId(browser_id);
    vonmir_jsapi_pivot::JSApiPivotCore::Instance().addObject(this);
  }
  ~RecordingPivot() override { vonmir_jsapi_pivot::JSApiPivotCore::Instance().removeObject(this); }

  // "event browser-id thread-id key=value,..." with the map's keys in order.
  void onEvent(int event, client_zell::VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
               vonmir_jsapi_pivot::SuccessCallBack success, vonmir_jsapi_pivot::FailureCallBack failure) override {
    std::string line = std::to_string(event) + " " + std::to_string(browser_id) + " " + std::to_string(thread_id) + " ";
    if (args && args->isMap()) {
      for (const auto& entry : args->asConstMap())
        line += entry.first + "=" + (entry.second.isString() ? entry.second.asConstString() : "?") + ",";
    }
    events.push_back(line);
    const Answer answer = answer_;
    CefPostTask(TID_UI, [answer, success, failure] {
      if (answer == Answer::kSuccess)
        success(std::make_shared<client_zell::Variant>(client_zell::Variant::Map()));
      else
        failure(7, "message not stored");
    });
  }

  std::vector<std::string> events;

 private:
  Answer answer_;
};

class MessageFamilyTest : public SignedInPageTest {
 protected:
  using OVXMessage = ostrel::yorb::OVXMessage;
  using User = ostrel::yorb::test_support::User;

  void SetUp() override {
    SignedInPageTest::SetUp();
    if (HasFatalFailure())
      return;
    biz::IMMessage::Instance().Initialize();
    cid_ = user_b_->OpenSingle(*user_a_).cid;
    ASSERT_FALSE(cid_.empty());
  }
  void TearDown() override {
    biz::IMMessage::Instance().UnInitialize();
    SignedInPageTest::TearDown();
    if (!scratch_.empty()) {
      EXPECT_EQ(0, system(("rm -rf '" + scratch_ + "'").c_str()));
    }
  }

  // A folder of the test's own, made on first use and removed with the test.
  const std::string& Scratch() {
    if (scratch_.empty()) {
      char pattern[] = "/tmp/message_family_XXXXXX";
      EXPECT_NE(nullptr, mkdtemp(pattern));
      scratch_ = pattern;
    }
    return scratch_;
  }

  // A text from `sender`, once A's engine has it.
  OVXMessage Sent(User& sender, const std::string& text) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid_;
    record.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    record.content.text_content.text = text;
    return SentRecord(sender, record);
  }

  // The message `record` makes, sent by `sender`, once A's engine has it.
  OVXMessage SentRecord(User& sender, const ostrel::yorb::OVXMsgSendMessage& record) {
    ostrel::yorb::test_support::Outcome<OVXMessage> sent;
    sender.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    EXPECT_EQ(1u, sent.ok.size()) << record.content.content_type;
    if (sent.ok.size() == 0)
      return OVXMessage();
    const OVXMessage msg = sent.ok.last();
    if (&sender != user_a_.get()) {
      EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == msg.mid; }));
    }
    return msg;
  }

  // A call that is taken and never answered, and the one event it sends the page's host (empty: none).
  struct HostEventCase {
    const char* api;
    std::string arguments;
    std::string event;
  };
  // Each event reaches the host only after the dispatcher has returned; a call without one is still taken.
  void ExpectHostEvents(CefRefPtr<CefBrowser> page, const std::vector<HostEventCase>& cases) {
    for (const HostEventCase& c : cases) {
      SCOPED_TRACE(std::string(c.api) + "(" + c.arguments + ")");
      host(page)->events.clear();
      TakeOutput();
      bool dispatched_first = false;
      host(page)->on_event = [&](const std::string&) {
        dispatched_first = TakeOutput().find("handled [sucessed]") != std::string::npos;
      };
      EXPECT_EQ(Pending(page, std::string("message.") + c.api, c.arguments), std::vector<std::string>{});
      if (c.event.empty()) {
        EXPECT_TRUE(host(page)->events.empty());
        EXPECT_NE(TakeOutput().find("handled [sucessed]"), std::string::npos);
      } else {
        EXPECT_EQ(host(page)->events, std::vector<std::string>{c.event});
        EXPECT_TRUE(dispatched_first);
      }
    }
    host(page)->on_event = nullptr;
    host(page)->events.clear();
  }

  std::string cid_;

 private:
  std::string scratch_;
};

}  // namespace family_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_MESSAGE_PAGE_TEST_SUPPORT_H_
