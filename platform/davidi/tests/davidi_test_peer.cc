// A second engine in a process of its own, for the tests that need two processes: it signs in to a server
// program, prints what its listeners hear (one line each, with the name of the thread it came on) and runs the
// commands it reads, one a line:
//   open UID            "opened CID"
//   text CID TEXT       "sent MID"
//   read CID MID        marks the message read (its receipt goes to the sender)
//   sync                "synced" once the manager's thread ran what came before (and saved its store)
//   local CID           "local LOCALID MID STATUS TEXT" for each message this device stores, then "listed"
//   draft CID           "draft TEXT"
//   stall draft CID TEXT, stall text CID TEXT, stall delete CID LOCALID
//                       saves a draft, sends a text or deletes a stored message; on its answer prints "answered"
//                       and holds the engine's thread for good (the test kills the process there)
// Printed: "authed", "refused CODE", "added CID MID TYPE MEDIA_ID TEXT THREAD", "recalled CID MID THREAD",
// "unread CID MID COUNT THREAD". Texts and ids carry no spaces; "-" stands for an empty one.
//   davidi_test_peer UID SERVER TOKEN DATA_DIR
#include <unistd.h>

#include <pthread.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/davidi/testing/davidi_test_user.h"

namespace {

using namespace ostrel::yorb;
using namespace ostrel::yorb::test_support;

std::mutex g_print_mutex;

void Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_print_mutex);
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

std::string ThreadName() {
  char name[32] = {0};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

std::string OrDash(const std::string& text) {
  return text.empty() ? "-" : text;
}

class Printer : public MsgRecorder {
 public:
  void OnAddedMessages(const std::vector<OVXNewMessage>& msgs) override {
    for (const OVXNewMessage& added : msgs) {
      const OVXMessage& m = added.msg;
      Print("added " + m.cid + " " + OrDash(m.mid) + " " + std::to_string(m.content.content_type) + " " +
            OrDash(m.content.image_content.media_id) + " " + OrDash(m.content.text_content.text) + " " + ThreadName());
    }
  }
  void OnMsgRecalled(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& m : msgs)
      Print("recalled " + m.cid + " " + m.mid + " " + ThreadName());
  }
  void OnMsgUnreadCountChanged(const std::vector<OVXMessage>& msgs) override {
    for (const OVXMessage& m : msgs)
      Print("unread " + m.cid + " " + m.mid + " " + std::to_string(m.unread_count) + " " + ThreadName());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s UID SERVER TOKEN DATA_DIR\n", argv[0]);
    return 2;
  }
  User user(argv[1], argv[4], argv[2], argv[3]);
  auto printer = std::make_shared<Printer>();
  user.msg->AddMsgListener(printer);
  user.msg->AddMsgChangeListener(printer);
  user.auth->Login();
  user.auth_events->statuses.WaitUntil([](OVXConnectionStatus s) { return s == CS_AUTHED || s == CS_UNCONNECTED; });
  if (user.auth_events->statuses.size() == 0 || user.auth_events->statuses.last() != CS_AUTHED) {
    int32_t code = user.auth_events->auth_failures.size() ? user.auth_events->auth_failures.last() : 0;
    Print("refused " + std::to_string(code));
    return 1;
  }
  Print("authed");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, a, b;
    words >> command >> a >> b;
    if (command == "open") {
      OVXConvCreateSingleConvParam param;
      param.uids = {user.id, OVXUserId{a, user.id.domain}};
      Outcome<OVXConversation> created;
      user.conv->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
      Print(created.Wait() && created.ok.size() ? "opened " + created.ok.last().cid : "failed");
    } else if (command == "text") {
      Outcome<OVXMessage>* sent = user.SendText(a, b);
      Print(sent->ok.size() ? "sent " + sent->ok.last().mid : "failed");
    } else if (command == "read") {
      user.msg->UpdateMessageToRead(a, {b});
    } else if (command == "sync") {
      user.Barrier();
      Print("synced");
    } else if (command == "local") {
      Outcome<std::vector<OVXMessage>> page;
      std::function<void(const std::vector<OVXMessage>&)> ok = page.OnOk();
      user.msg->ListPreviousLocalMsgs(
          a, -1, 100, [ok](const std::vector<OVXMessage>& msgs, bool) { ok(msgs); }, page.OnFail());
      page.Wait();
      for (const OVXMessage& m : page.ok.size() ? page.ok.last() : std::vector<OVXMessage>()) {
        Print("local " + m.localid + " " + OrDash(m.mid) + " " + std::to_string(m.status) + " " +
              OrDash(m.content.text_content.text));
      }
      Print("listed");
    } else if (command == "draft") {
      Outcome<std::vector<OVXConversation>> convs;
      user.conv->GetLocalConversations({a}, convs.OnOk(), convs.OnFail());
      convs.Wait();
      Print("draft " + OrDash(convs.ok.size() && convs.ok.last().size() ? convs.ok.last()[0].draft : ""));
    } else if (command == "stall") {
      std::string text;
      words >> text;
      const auto stall = [] {
        Print("answered");
        for (;;)
          pause();
      };
      const auto failed = [](const OVXError& error) { Print("failed " + std::to_string(error.code)); };
      if (a == "draft") {
        user.conv->UpdateDraftMessage(b, text, stall, failed);
      } else if (a == "delete") {
        user.msg->DeleteLocalMessage(b, {text}, stall, failed);
      } else {
        OVXMsgSendMessage record;
        record.cid = b;
        record.content.content_type = CONTENT_TYPE_TEXT;
        record.content.text_content.text = text;
        user.msg->SendMessage(record, nullptr, [stall](const OVXMessage&) { stall(); }, failed, {});
      }
    }
  }
  return 0;
}
