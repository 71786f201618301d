// The chat page's named events and calls as the JSAPI handlers deliver them to the pane's page widget, and the
// toolbar commands: which view-model action each reaches with what, the profile card and toasts, events of the
// wrong shape, calls left unanswered, the send-file menu and the local-file dialog.
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "biz/contact/current_user.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/testing/box_pictures.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/chat_view_test_support.h"

namespace {

using chat_view_testing::ChatPaneTest;
using chat_view_testing::Localized;
using client_zell::Variant;
using client_zell::VariantPtr;

// Raises chat page events at the pane and checks what comes out: actions recorded by the model as
// a code with a parameter, the text in the box, and toasts. Raise takes the whole route through
// the page widget and a CEF dictionary, so it can carry only a map. Tests that need a null, a
// value that is no map, or the very pointer they passed call cefHandlerEvent directly. The
// recorded actions pile up, so a test clears them just before the step whose actions it compares.
class ChatPageEventsTest : public ChatPaneTest {
 protected:
  // The event as a JSAPI handler hands it to the page's host.
  void Raise(const std::string& name, const Variant::Map& param) {
    ui_->cefWidget()->OnHandlerEvent(name, client_zell::VariantToLDict(Variant(param)));
  }
};

// Runs each row through the dictionary conversion and expects exactly one action from it. Quoting
// and its cancel share code 1012; the added "clear" set to true is what tells the cancel apart.
TEST_F(ChatPageEventsTest, NamedEventsReachTheirActions) {
  const Variant::Map message{{"cid", Variant("c1")}, {"mid", Variant("m1")}};
  Variant::Map forward = message;
  forward["type"] = Variant(3L);
  // Four rows share this map. Its boolean among the strings shows that value types survive the
  // trip through the CEF dictionary.
  const Variant::Map download{{"cid", Variant("c1")},
                              {"mid", Variant("m1")},
                              {"file_name", Variant("a.doc")},
                              {"url_download", Variant("https://files/a")},
                              {"is_encrypt", Variant(true)}};
  struct Case {
    const char* name;
    Variant::Map param;
    int action;
    Variant::Map expected;
  };
  const Case kCases[] = {
      {"reply_msg", message, 1012, message},
      {"clear_reply_msg", {{"cid", Variant("c1")}}, 1012, {{"cid", Variant("c1")}, {"clear", Variant(true)}}},
      {"forward_msg", forward, 1013, forward},
      {"copy_msg", message, 1014, message},
      {"save_image", download, 1020, download},
      {"download_file", download, 1021, download},
      {"open_image_viewer", download, 1022, download},
      {"open_video_viewer", download, 1024, download},
      {"open_create_zell_panel", {{"title", Variant("T")}}, 1026, {{"title", Variant("T")}}},
  };
  for (const Case& c : kCases) {
    model_->actions.clear();
    Raise(c.name, c.param);
    // The whole list is compared, so a second action fails too, and the index 0 below is known to
    // exist.
    ASSERT_EQ(model_->Codes(), std::vector<int>{c.action}) << c.name;
    const Variant::Map& got = model_->actions[0].second->asConstMap();
    // Equal sizes, with each expected key found below, leave no room for an extra key in what was
    // received.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (const auto& entry : c.expected) {
      ASSERT_TRUE(got.count(entry.first)) << c.name << " " << entry.first;
      const Variant& value = got.at(entry.first);
      // The expected value's type picks the getter. What is neither string nor boolean is read as
      // an integer, such as the 3 under "type" in the forward row.
      if (entry.second.isString())
        EXPECT_EQ(value.asConstString(), entry.second.asConstString()) << c.name;
      else if (entry.second.isBool())
        EXPECT_EQ(value.asBool(), entry.second.asBool()) << c.name;
      else
        EXPECT_EQ(value.asInt64(), entry.second.asInt64()) << c.name;
    }
  }
  // A name the pane does not know raises no action, even with a well-formed message map.
  model_->actions.clear();
  Raise("not_a_chat_event", message);
  EXPECT_TRUE(model_->actions.empty());
}

// Compares pointers, not contents: the action must hold the same Variant that was handed in. Raise
// would not do here, since it builds a new value on the way.
TEST_F(ChatPageEventsTest, PassedOnParametersAreTheReceivedMapAndTheReadStatusOneGetsThePointer) {
  const char* kPassedOn[] = {"save_image", "download_file", "open_image_viewer", "open_video_viewer",
                             "open_create_zell_panel"};
  for (const char* name : kPassedOn) {
    model_->actions.clear();
    VariantPtr param = Map({{"cid", Variant("c")}});
    ui_->cefHandlerEvent(name, param);
    ASSERT_EQ(model_->actions.size(), 1u) << name;
    EXPECT_EQ(model_->actions[0].second, param) << name;
  }
  model_->actions.clear();
  VariantPtr param = Map({{"cid", Variant("c")}, {"mid", Variant("m")}});
  // This event's handler writes the cursor position into the received map before passing it on, so
  // the new keys show up in the test's own param. The cursor has to stay put between the call and
  // the checks.
  ui_->cefHandlerEvent("open_read_status_viewer", param);
  ASSERT_EQ(model_->Codes(), std::vector<int>{1025});
  EXPECT_EQ(model_->actions[0].second, param);
  EXPECT_EQ(param->at("popup_px").asInt64(), QCursor::pos().x());
  EXPECT_EQ(param->at("popup_py").asInt64(), QCursor::pos().y());
}

// The box starts with "old", and the exact match afterwards shows that the recalled text replaces
// what was there instead of being added to it.
TEST_F(ChatPageEventsTest, ReeditPutsTheTextAloneIntoTheBox) {
  Box()->appendContent(client_zell::ZVChatEdit::buildTextContent("old"));
  model_->actions.clear();
  Raise("reedit_msg", {{"message_content", Variant("recalled @u1 text")}});
  EXPECT_EQ(Box()->toPlainText().toStdString(), "recalled @u1 text");
  // No quote: no reply state.
  EXPECT_TRUE(model_->Of(1012).empty());
}

// Here the event also names a quoted message by cid and mid. They are ignored: the box gets the
// text, and no 1012 action brings the quote back.
TEST_F(ChatPageEventsTest, AReeditedReplyComesBackAsItsTextAlone) {
  Box()->appendContent(client_zell::ZVChatEdit::buildTextContent("old"));
  model_->actions.clear();
  Raise("reedit_msg",
        {{"message_content", Variant("@Bob see below")}, {"cid", Variant("c1")}, {"mid", Variant("quoted")}});
  EXPECT_EQ(Box()->toPlainText().toStdString(), "@Bob see below");
  EXPECT_TRUE(model_->Of(1012).empty());
}

// A uid opens a card only as a string of plain decimal digits with a value from 1 to the largest
// int64. The profile hook is swapped for one that records its arguments.
TEST_F(ChatPageEventsTest, OnlyAWholePositiveUserIdOpensAProfileCard) {
  struct Opened {
    int64_t px, py, uid, tenant_id, apply_id;
    bool from_contact;
  };
  std::vector<Opened> opened;
  client_zell::ShellViewModelHooks hooks = client_zell::GetShellViewModelHooks();
  // Starts as a copy of the current hooks, so that only the profile popup is replaced and the
  // others keep working.
  client_zell::ShellViewModelHooks recording = hooks;
  recording.show_profile_popup = [&opened](int64_t px, int64_t py, int64_t uid, int64_t tenant_id, int64_t apply_id,
                                           bool from_contact) {
    opened.push_back({px, py, uid, tenant_id, apply_id, from_contact});
  };
  client_zell::SetShellViewModelHooks(recording);
  struct Case {
    Variant uid;
    int64_t opens;  // 0: no card
  };
  // The limits are tried from both sides: 9223372036854775807 opens a card, while one more does
  // not fit an int64 and is refused, not clamped. A leading space or plus sign, which strtoll
  // would accept, is refused too, as is 10002 sent as a number.
  const Case kCases[] = {
      {Variant("10002"), 10002},
      {Variant("9223372036854775807"), 9223372036854775807LL},
      {Variant("0"), 0},
      {Variant("-5"), 0},
      {Variant("12a"), 0},
      {Variant(""), 0},
      {Variant(" 7"), 0},
      {Variant("+7"), 0},
      {Variant("9223372036854775808"), 0},
      {Variant("99999999999999999999"), 0},
      {Variant(10002L), 0},
  };
  for (const Case& c : kCases) {
    opened.clear();
    ui_->cefHandlerEvent("show_profile", Map({{"uid", c.uid}}));
    if (!c.opens) {
      EXPECT_TRUE(opened.empty()) << Variant(c.uid).dump();
      continue;
    }
    ASSERT_EQ(opened.size(), 1u) << Variant(c.uid).dump();
    EXPECT_EQ(opened[0].uid, c.opens);
    // The event carries only the uid. The position comes from the cursor, the tenant from the
    // current user, and the last two arguments are fixed at 0 and false.
    EXPECT_EQ(opened[0].px, QCursor::pos().x());
    EXPECT_EQ(opened[0].py, QCursor::pos().y());
    EXPECT_EQ(opened[0].tenant_id, biz::CurrentUser::GetTenantId());
    EXPECT_EQ(opened[0].apply_id, 0);
    EXPECT_FALSE(opened[0].from_contact);
  }
  // The recording hook refers to the local list above, which ends with this test, so the saved
  // hooks go back in.
  client_zell::SetShellViewModelHooks(hooks);
}

// The page's "type" reaches the main window under the key "messageType"; "message" keeps its name.
TEST_F(ChatPageEventsTest, ToastsGoToTheMainWindow) {
  Raise("show_toast", {{"message", Variant("saved")}, {"type", Variant(0L)}});
  ASSERT_EQ(Toasts().size(), 1u);
  EXPECT_EQ(Toasts()[0]->at("message").asConstString(), "saved");
  EXPECT_EQ(Toasts()[0]->at("messageType").asInt64(), 0);
}

TEST_F(ChatPageEventsTest, EventsOfTheWrongShapeDoNothing) {
  const char* kNames[] = {"reply_msg",
                          "clear_reply_msg",
                          "reedit_msg",
                          "forward_msg",
                          "copy_msg",
                          "show_profile",
                          "show_toast",
                          "open_read_status_viewer",
                          "save_image",
                          "download_file",
                          "open_image_viewer",
                          "open_video_viewer",
                          "open_create_zell_panel"};
  // A null, a string, a number, an empty array, and a map whose keys are right but whose values
  // have the wrong types, such as a numeric cid and a textual type.
  const VariantPtr kShapes[] = {nullptr, Value(Variant("text")), Value(Variant(5L)), Value(Variant(Variant::Array{})),
                                Map({{"cid", Variant(1L)},
                                     {"mid", Variant(false)},
                                     {"type", Variant("3")},
                                     {"uid", Variant(7.5)},
                                     {"message", Variant(2L)},
                                     {"message_content", Variant(Variant::Array{})}})};
  const std::set<std::string> kTakeAnyMap = {"save_image", "download_file", "open_image_viewer", "open_video_viewer",
                                             "open_create_zell_panel"};
  // Text put in beforehand shows that a malformed reedit event does not empty the box before it is
  // turned down.
  Box()->appendContent(client_zell::ZVChatEdit::buildTextContent("kept"));
  model_->actions.clear();
  for (const char* name : kNames) {
    for (size_t i = 0; i < sizeof(kShapes) / sizeof(kShapes[0]); ++i) {
      // The passed-on events take any map: the view-model reads their keys.
      if (kTakeAnyMap.count(name) && kShapes[i] && kShapes[i]->isMap())
        continue;
      // Called directly because Raise cannot carry a null or a non-map. With 13 names, 5 shapes
      // and 5 skipped pairs, this runs 60 times.
      ui_->cefHandlerEvent(name, kShapes[i]);
    }
  }
  EXPECT_TRUE(model_->actions.empty());
  EXPECT_TRUE(Toasts().empty());
  EXPECT_EQ(Box()->toPlainText().toStdString(), "kept");
}

// The log line may name the call and its parameter keys but not their values, as those can be
// private. The callback counts answers, and none may come.
TEST_F(ChatPageEventsTest, CallsAreLoggedByNameAndNeverAnswered) {
  int answers = 0;
  testing::internal::CaptureStderr();
  ui_->cefWidget()->OnCall(
      "get_secret",
      client_zell::VariantToLDict(Variant(Variant::Map{{"token", Variant("s3cr3t-value")}, {"cid", Variant("c")}})),
      [&answers](CefRefPtr<CefDictionaryValue>) { ++answers; });
  // Gives a late answer or log line the chance to arrive before the capture ends and the count is
  // read.
  web_view_testing::Settle();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answers, 0);
  // The keys are listed in sorted order, so cid comes before token although token was given first.
  EXPECT_NE(log.find("cefHandlerCall event_name get_secret, param : {cid,token}"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cr3t-value"), std::string::npos);
  EXPECT_TRUE(model_->Of(1008).empty());
}

TEST_F(ChatPageEventsTest, ToolbarCommandsBecomeTheirActions) {
  model_->actions.clear();
  QTest::mouseClick(Child<QToolButton>("toolButton_emoji"), Qt::LeftButton);
  ASSERT_EQ(model_->Codes(), std::vector<int>{1004});
  const QPoint anchor = ui_->topBar()->mapToGlobal(ui_->topBar()->pos());
  EXPECT_EQ(model_->actions[0].second->at("popup_px").asInt64(), anchor.x());
  EXPECT_EQ(model_->actions[0].second->at("popup_py").asInt64(), anchor.y());

  model_->actions.clear();
  QTest::mouseClick(Child<QToolButton>("toolButton_conf"), Qt::LeftButton);
  ui_->sendLikes();
  ui_->sendZell();
  ui_->sendDocFile();
  // Calls the button's click slot by name, without sending a mouse event.
  QMetaObject::invokeMethod(Child<QToolButton>("toolButton_richText"), "click");
  // The codes stand in the order of the five calls above: conference button, likes, zell, document
  // file, rich text. None of these actions carries a parameter.
  EXPECT_EQ(model_->Codes(), (std::vector<int>{1011, 1029, 1031, 1010, 1034}));
  for (const auto& action : model_->actions)
    EXPECT_EQ(action.second, nullptr);
}

TEST_F(ChatPageEventsTest, TheSendFileMenuIsBuiltOnceAndOffersLocalAndCloudFiles) {
  for (int click = 0; click < 2; ++click) {
    // Queued before the menu is shown, because a popup that runs its own event loop holds the call
    // until something closes it.
    QTimer::singleShot(0, [] {
      if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    });
    ui_->showSendFileMenu();
  }
  // Still one menu after two showings: the second reuses the first instead of adding another
  // child.
  EXPECT_EQ(ui_->findChildren<QMenu*>().size(), 1);
  QMenu* menu = ui_->sendFileMenu();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text().toStdString(), Localized("pc_conv_toolbar_button_local_file_tooltip"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text().toStdString(), Localized("pc_conv_toolbar_button_qb_file_tooltip"));
  model_->actions.clear();
  // The cloud entry raises 1010, the same action as sendDocFile in the toolbar test.
  actions[2]->trigger();
  EXPECT_EQ(model_->Codes(), std::vector<int>{1010});
}

TEST_F(ChatPageEventsTest, ChosenImagesWaitInTheBoxAndTheOtherFilesGoAtOnce) {
  const std::string folder = std::string(VONMIR_SOURCE_DIR) + "/vonmir_ui/ui/tests/testdata/chat_view";
  QString caption;
  QStringList filters;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QWidget* parent = nullptr;
  bool accept = true;
  client_zell::FileDialogRunner previous = client_zell::SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
    caption = dialog.windowTitle();
    parent = dialog.parentWidget();
    filters = dialog.nameFilters();
    mode = dialog.fileMode();
    // The flag is captured by reference, so setting it to false further down makes the same runner
    // cancel the second dialog.
    if (!accept)
      return int(QDialog::Rejected);
    dialog.setDirectory(QString::fromStdString(folder));
    // Several files go in as one string of quoted names, the form the dialog's file name field
    // uses for a multiple choice.
    dialog.selectFile("\"red.png\" \"note.txt\" \"blue.png\"");
    return int(QDialog::Accepted);
  });
  Box()->clearContent();
  model_->actions.clear();
  QTest::mouseClick(Child<QToolButton>("toolButton_file"), Qt::LeftButton);
  // The box looks at each file in the decoder's lane.
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_EQ(caption.toStdString(), Localized("pc_conv_toolbar_dialog_send_file"));
  EXPECT_EQ(filters, QStringList{"Files (*.* *)"});
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  // It has no parent window.
  EXPECT_EQ(nullptr, parent);
  // One 1009 action carries an array of the files to send, here with a single entry; the pictures
  // raise no action of their own.
  ASSERT_EQ(model_->Codes(), std::vector<int>{1009});
  std::vector<std::string> sent;
  for (const Variant& file : model_->actions[0].second->asConstArray()) {
    sent.push_back(file.at("path").asConstString());
    // The box told it a file: it goes as one, whatever its name says.
    EXPECT_FALSE(file.at("picture").asBool());
  }
  EXPECT_EQ(sent, std::vector<std::string>{TestFile("note.txt")});
  VariantPtr items = Box()->content();
  ASSERT_EQ(items->asConstArray().size(), 2u);
  EXPECT_EQ(items->asConstArray()[0].at("image_path").asConstString(), TestFile("red.png"));
  EXPECT_EQ(items->asConstArray()[1].at("image_path").asConstString(), TestFile("blue.png"));

  // A cancelled dialog sends nothing.
  accept = false;
  model_->actions.clear();
  ui_->sendFile();
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_TRUE(model_->Codes().empty());
  // The runner refers to locals of this test, so the previous one is put back before they go.
  client_zell::SetFileDialogRunnerForTesting(previous);
}

}  // namespace
