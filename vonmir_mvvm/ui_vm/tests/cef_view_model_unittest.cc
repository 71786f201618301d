// The page view-model between recording dialogs, a recording main window and a recording hosting view: its
// registration with the JSAPI pivot, the pivot events it serves and their answers, and its message box and
// toasts from the UI thread and from a worker.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"
#include "vonmir_mvvm/ui_vm/cef_view_model.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_ui/testing/test_views.h"

namespace client_zell {
namespace {

using vm_test::MapOf;

using vonmir_jsapi_pivot::JSApiPivotCore;

std::string Dump(const VariantPtr& value) {
  return value ? value->dump() : "<none>";
}

// A named dialog that keeps every opening (which call, its input, its callback) and every view event.
class OpenedDialog : public ui_testing::RecordingDialog {
 public:
  // Keeps the opening here without calling the base, while doModal leaves the input and the
  // callback to RecordingDialog and adds just the flag. Either way one opening must add one entry
  // to inputs, callbacks and modal, because the tests read the three with one index.
  void showDialog(VariantPtr args, AlertCallback done) override {
    inputs.push_back(args);
    callbacks.push_back(done);
    modal.push_back(false);
  }
  void doModal(VariantPtr args, AlertCallback done) override {
    RecordingDialog::doModal(args, done);
    modal.push_back(true);
  }
  // The map is kept by pointer, so a test can check that the very map the page sent arrived, not
  // an equal one.
  void notify(int event, VariantPtr args) override { events.emplace_back(event, args); }

  // modal[i] tells how the opening with inputs[i] and callbacks[i] was made: true for doModal,
  // false for showDialog.
  std::vector<bool> modal;
  std::vector<std::pair<int, VariantPtr>> events;
};

// SetUp registers an OpenedDialog creator under each of these names. A name that is used with Kept
// belongs in this list, since Kept casts without a check.
const char* const kDialogs[] = {"MsgBoxDialog", "WebModal", "SelectContactsDialog", "FileDialog"};

// The dialog kept under `name`, or null when none was made.
OpenedDialog* Kept(const char* name) {
  // The static_cast holds because the creators registered in SetUp make OpenedDialog objects. The
  // false asks for what the container already has, so looking does not create a dialog and a null
  // result proves that nothing was opened under that name.
  return static_cast<OpenedDialog*>(DialogContainer::Instance().getObject(name, name, false));
}

// Opens its protected part to the tests.
class PageViewModel : public CefViewModel {
 public:
  using CefViewModel::onErrorToast;
  using CefViewModel::onShowMessageBox;
  using CefViewModel::onSuccessToast;
};

// What reached the page: each success answer, and whether failure ever ran.
struct PageAnswers {
  // In the order the answers came. Several tests put a fresh PageAnswers in place before the next
  // event, so that the list then holds the answers to that event alone.
  std::vector<VariantPtr> successes;
  int failures = 0;
};

// The tests register the model with SetBrowser, send page events through the pivot with Raise, and
// then look at three places: the dialogs kept by the container, the events of the main window's or
// the host's view, and the answers collected in answers_. A dialog does not answer by itself; a
// test plays the user by calling the callback that the dialog kept.
class CefViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    // A function-local static runs the registration once for the whole process. The creators
    // outlast the container's clear() in TearDown, which drops the dialogs made, so later tests
    // get new dialogs from the same creators.
    static const bool registered = [] {
      for (const char* name : kDialogs)
        DialogContainer::Instance().getObjectFactory().registerObjectCreator(
            name, [] { return std::make_shared<OpenedDialog>(); });
      return true;
    }();
    (void)registered;
    // The controller is looked up by name and is not made for this fixture alone. Clearing the
    // view's events after create() lets the tests count from zero, whatever creation or an earlier
    // test left there.
    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    main_->view()->events.clear();
    host_ = std::make_shared<ui_testing::TestView>();
    model_ = std::make_shared<PageViewModel>();
    host_->bind(model_);
  }

  void TearDown() override {
    // Runs what a test left in the UI queue while the model and the fixture still exist; otherwise
    // those tasks would run during the next test. The container is cleared last, so that Kept()
    // starts out null and the index of openings starts at 0 again.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    model_.reset();
    DialogContainer::Instance().clear();
  }

  // Registers the model under `id`; the standard output it wrote.
  std::string SetBrowser(VariantPtr id, bool* handled = nullptr) {
    // Google Test allows one capture of the standard output at a time, so the capture started here
    // has to end before Raise or another SetBrowser begins its own. That is why no path returns
    // between the two calls.
    testing::internal::CaptureStdout();
    const bool result = model_->actionImpl(base_view_mode::kActionSetBrowserID, std::move(id));
    if (handled)
      *handled = result;
    return testing::internal::GetCapturedStdout();
  }

  // Raises `event` for browser `id` as a JSAPI handler does; the standard output of its dispatch.
  std::string Raise(int event, VariantPtr args, int id = 7) {
    testing::internal::CaptureStdout();
    // The callbacks hold the address of the fixture's member, not a copy. A dialog's callback
    // called long after Raise has returned still adds its answer to answers_, and assigning a
    // fresh PageAnswers between cases leaves the address valid.
    PageAnswers* answers = &answers_;
    JSApiPivotCore::Instance().NotifyEvent(
        event, std::move(args), id, 0, [answers](VariantPtr value) { answers->successes.push_back(value); },
        [answers](int, const std::string&) { ++answers->failures; });
    // Flushed before the capture ends, so that lines written by tasks the dispatch put on the UI
    // thread are part of the returned text.
    EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
    return OwnLines(testing::internal::GetCapturedStdout());
  }

  // Leaves out the pivot registry's own lines.
  static std::string OwnLines(const std::string& out) {
    // rfind with position 0 matches at the start of the line alone, so a line that merely mentions
    // the registry further on is kept. The newline that getline removed is put back; no own lines
    // give "", which the tests read as "nobody received the event".
    std::istringstream lines(out);
    std::string line;
    std::string own;
    while (std::getline(lines, line)) {
      if (line.rfind("JSApiPivotCore", 0) != 0)
        own += line + "\n";
    }
    return own;
  }

  // Comparing the whole list checks the number, the order and the content of the answers at once.
  std::vector<std::string> Answers() const {
    std::vector<std::string> dumps;
    for (const VariantPtr& value : answers_.successes)
      dumps.push_back(Dump(value));
    return dumps;
  }

  // Not owned: the fixture uses the controller but does not delete it.
  ui_testing::TestController* main_ = nullptr;
  std::shared_ptr<ui_testing::TestView> host_;
  std::shared_ptr<PageViewModel> model_;
  PageAnswers answers_;
};

// Walks one model through the ids 7, 8, none and 0. The toast event 39 is the probe: it is raised
// after each step, and the line it logs shows whether the model was reached.
TEST_F(CefViewModelTest, TheBrowserIdRegistersUnregistersAndMovesTheModel) {
  bool handled = false;
  EXPECT_EQ("CefViewModel::onSetBrowserID: 7\n", SetBrowser(std::make_shared<Variant>(7L), &handled));
  EXPECT_TRUE(handled);
  EXPECT_EQ(7, model_->getBrowserId());
  EXPECT_EQ("CefViewModel::onEvent 39\n", Raise(39, MapOf({{"type", Variant(1L)}, {"content", Variant("hi")}})));

  // A new id leaves nothing under the old one.
  EXPECT_EQ("CefViewModel::onSetBrowserID: 8\n", SetBrowser(std::make_shared<Variant>(8L)));
  EXPECT_EQ("", Raise(39, MapOf({{"content", Variant("to 7")}}), 7));
  EXPECT_EQ("CefViewModel::onEvent 39\n", Raise(39, MapOf({{"content", Variant("to 8")}}), 8));

  // An empty value unregisters without a line; the id stays.
  EXPECT_EQ("", SetBrowser(nullptr, &handled));
  EXPECT_TRUE(handled);
  EXPECT_EQ(8, model_->getBrowserId());
  EXPECT_EQ("", Raise(39, MapOf({{"content", Variant("dropped")}}), 8));

  // 0 registers nothing.
  EXPECT_EQ("CefViewModel::onSetBrowserID: 0\n", SetBrowser(std::make_shared<Variant>(0L)));
  EXPECT_EQ(0, model_->getBrowserId());
  EXPECT_EQ("", Raise(39, MapOf({{"content", Variant("nobody")}}), 0));

  // Five toast events were raised and two got through: "hi" for id 7 and "to 8" for id 8. "to 7"
  // came after the move, "dropped" after the unregistering, and "nobody" went to id 0. The second
  // toast had no "type", hence messageType 0.
  const std::vector<std::pair<int, VariantPtr>>& toasts = main_->view()->events;
  ASSERT_EQ(2u, toasts.size());
  EXPECT_EQ(base_event::kViewEventShowToast, toasts[0].first);
  EXPECT_EQ("{message:hi; messageType:1; }", Dump(toasts[0].second));
  EXPECT_EQ("{message:to 8; messageType:0; }", Dump(toasts[1].second));
  EXPECT_TRUE(answers_.successes.empty());
  EXPECT_EQ(0, answers_.failures);

  // Any other action does nothing.
  EXPECT_FALSE(model_->actionImpl(base_event::kViewEventCloseWindow, std::make_shared<Variant>(9L)));
  EXPECT_EQ(0, model_->getBrowserId());
}

TEST_F(CefViewModelTest, TheDestroyedModelLeavesNoRegistration) {
  SetBrowser(std::make_shared<Variant>(7L));
  // The host was bound to the model, so both references are dropped before the event is raised. An
  // entry left in the pivot under id 7 would show up as a logged line or a toast.
  model_.reset();
  host_.reset();
  EXPECT_EQ("", Raise(39, MapOf({{"content", Variant("gone")}})));
  EXPECT_TRUE(main_->view()->events.empty());
}

// The box reports the index of the button, while the page is told 1 for the left button and 0 for
// everything else. Index 0 gives result 1 and index 1 gives 0; a closed box (null), a map without
// the index and an index given as the text "0" count as not confirmed and give 0 too.
TEST_F(CefViewModelTest, TheMessageBoxAnswersWhichButtonClosedIt) {
  SetBrowser(std::make_shared<Variant>(7L));
  struct Case {
    const char* label;
    VariantPtr result;
    const char* answer;
  } cases[] = {
      {"left button", MapOf({{"buttonIndex", Variant(0L)}}), "{result:1; }"},
      {"right button", MapOf({{"buttonIndex", Variant(1L)}}), "{result:0; }"},
      {"closed", nullptr, "{result:0; }"},
      {"no index", MapOf({}), "{result:0; }"},
      {"index as text", MapOf({{"buttonIndex", Variant("0")}}), "{result:0; }"},
  };
  // The container hands out the same box for each case, so its lists grow through the loop and
  // `opened` is the index of the current case's opening.
  size_t opened = 0;
  for (const Case& c : cases) {
    answers_ = PageAnswers();
    // Width 600 and style "x" are there to be overwritten: the dump below has 430 and "normal", an
    // added height of 240, and the page's content unchanged.
    VariantPtr args = MapOf({{"content", Variant("Sure?")}, {"width", Variant(600L)}, {"style", Variant("x")}});
    EXPECT_EQ("CefViewModel::onEvent 21\n", Raise(21, args)) << c.label;
    OpenedDialog* box = Kept("MsgBoxDialog");
    ASSERT_NE(nullptr, box) << c.label;
    ASSERT_EQ(opened + 1, box->inputs.size()) << c.label;
    EXPECT_TRUE(box->modal[opened]) << c.label;
    // The page's own map, with the box's fixed keys written into it.
    EXPECT_EQ(args, box->inputs[opened]) << c.label;
    EXPECT_EQ("{content:Sure?; height:240; style:normal; width:430; }", Dump(args)) << c.label;
    // Opening the box must not answer yet. The answer comes when the kept callback runs, which is
    // the next step.
    EXPECT_TRUE(answers_.successes.empty()) << c.label;
    box->callbacks[opened](c.result);
    EXPECT_EQ(std::vector<std::string>{c.answer}, Answers()) << c.label;
    // The dump would look the same for the text "1", so the type is checked here: the page gets an
    // integer.
    EXPECT_TRUE((*answers_.successes[0])["result"].isInt64()) << c.label;
    EXPECT_EQ(0, answers_.failures) << c.label;
    ++opened;
  }
  // A page that sent no map still gets its box.
  answers_ = PageAnswers();
  // With null there is no map of the page to write into, so the model supplies one holding just
  // the three fixed keys.
  Raise(21, nullptr);
  EXPECT_EQ("{height:240; style:normal; width:430; }", Dump(Kept("MsgBoxDialog")->inputs.back()));
}

// Event 22 opens the dialog without input and hands it the page's map in a reload event right
// after; event 23 sends the closing map to the same dialog. Closing neither opens the dialog again
// (one input) nor answers the page (still one answer, the one from the dialog's callback).
TEST_F(CefViewModelTest, TheWebDialogOpensLoadsAndClosesForThePage) {
  SetBrowser(std::make_shared<Variant>(7L));
  VariantPtr page = MapOf({{"url", Variant("https://example.test/form")}});
  EXPECT_EQ("CefViewModel::onEvent 22\n", Raise(22, page));
  OpenedDialog* modal = Kept("WebModal");
  ASSERT_NE(nullptr, modal);
  ASSERT_EQ(1u, modal->inputs.size());
  EXPECT_FALSE(modal->modal[0]);
  EXPECT_EQ(nullptr, modal->inputs[0]);
  ASSERT_EQ(1u, modal->events.size());
  EXPECT_EQ(base_event::kViewEventReloadWindow, modal->events[0].first);
  EXPECT_EQ(page, modal->events[0].second);
  EXPECT_TRUE(answers_.successes.empty());
  // The dialog answers the page through the callback it keeps.
  modal->callbacks[0](MapOf({{"a", Variant(1L)}}));
  EXPECT_EQ(std::vector<std::string>{"{a:1; }"}, Answers());

  VariantPtr closing = MapOf({{"why", Variant("done")}});
  EXPECT_EQ("CefViewModel::onEvent 23\n", Raise(23, closing));
  ASSERT_EQ(2u, modal->events.size());
  EXPECT_EQ(base_event::kViewEventCloseWindow, modal->events[1].first);
  EXPECT_EQ(closing, modal->events[1].second);
  EXPECT_EQ(1u, modal->inputs.size());
  EXPECT_EQ(1u, answers_.successes.size());
}

// A selection is wrapped under "result". A closed picker (null) is reported through the success
// callback as code 1 with a message, so the failure count stays 0. Both openings use the same
// picker, hence callbacks[0] and callbacks[1], and answers_ is not reset between them.
TEST_F(CefViewModelTest, TheContactPickerAnswersItsSelectionOrItsClosing) {
  SetBrowser(std::make_shared<Variant>(7L));
  VariantPtr args = MapOf({{"url", Variant("picker")}});
  Raise(24, args);
  OpenedDialog* picker = Kept("SelectContactsDialog");
  ASSERT_NE(nullptr, picker);
  ASSERT_EQ(1u, picker->inputs.size());
  EXPECT_TRUE(picker->modal[0]);
  EXPECT_EQ(args, picker->inputs[0]);
  picker->callbacks[0](MapOf({{"uids", Variant("10002")}}));
  Raise(24, args);
  picker->callbacks[1](nullptr);
  EXPECT_EQ((std::vector<std::string>{"{result:{uids:10002; }; }", "{code:1; message:user closed window; }"}),
            Answers());
  EXPECT_EQ(0, answers_.failures);
}

// The dialog's map goes back to the page as it is, not wrapped under "result" as the contact
// picker's is.
TEST_F(CefViewModelTest, EveryFileDialogEventOpensTheFileDialogAlike) {
  SetBrowser(std::make_shared<Variant>(7L));
  size_t opened = 0;
  for (int event : {27, 37, 38}) {
    answers_ = PageAnswers();
    VariantPtr args = MapOf({{"open_mode", Variant("save")}, {"file_name", Variant("a.txt")}});
    Raise(event, args);
    OpenedDialog* files = Kept("FileDialog");
    ASSERT_NE(nullptr, files) << event;
    ASSERT_EQ(opened + 1, files->inputs.size()) << event;
    EXPECT_TRUE(files->modal[opened]) << event;
    // The event id is not passed on: the mode comes from the page's map alone.
    EXPECT_EQ("{file_name:a.txt; open_mode:save; }", Dump(files->inputs[opened])) << event;
    files->callbacks[opened](MapOf({{"result", Variant(true)}, {"path", Variant("/tmp/a.txt")}}));
    EXPECT_EQ(std::vector<std::string>{"{path:/tmp/a.txt; result:true; }"}, Answers()) << event;
    ++opened;
  }
}

// Events 17 and 18 do look for a dialog, "DocViewDialog", but SetUp registers no creator of that
// name, so they end with a second line saying so. The checks after the loop show that none of
// these events opened a known dialog, answered the page or touched a view.
TEST_F(CefViewModelTest, OtherEventsOnlyLog) {
  SetBrowser(std::make_shared<Variant>(7L));
  struct Case {
    int event;
    const char* out;
  } cases[] = {
      {45, "CefViewModel::onEvent 45\n"},
      {5, "CefViewModel::onEvent 5\n"},
      {0, "CefViewModel::onEvent 0\n"},
      {17, "CefViewModel::onEvent 17\nDocHomeViewModel::DocFilePreview not find DocViewDialog\n"},
      {18, "CefViewModel::onEvent 18\nDocHomeViewModel::DocFilePreview not find DocViewDialog\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, Raise(c.event, MapOf({{"content", Variant("x")}}))) << c.event;
  EXPECT_TRUE(answers_.successes.empty());
  EXPECT_EQ(0, answers_.failures);
  for (const char* name : kDialogs)
    EXPECT_EQ(nullptr, Kept(name)) << name;
  EXPECT_TRUE(main_->view()->events.empty());
  EXPECT_TRUE(host_->events.empty());
}

// Values of the wrong type are not converted: the type "1" given as text is shown as 0, and the
// content 5 given as a number as empty text. A missing map gives the same toast.
TEST_F(CefViewModelTest, AToastWithMissingKeysShowsTheirEmptyValues) {
  SetBrowser(std::make_shared<Variant>(7L));
  Raise(39, nullptr);
  Raise(39, MapOf({{"type", Variant("1")}, {"content", Variant(5L)}}));
  const std::vector<std::pair<int, VariantPtr>>& toasts = main_->view()->events;
  ASSERT_EQ(2u, toasts.size());
  EXPECT_EQ("{message:; messageType:0; }", Dump(toasts[0].second));
  EXPECT_EQ("{message:; messageType:0; }", Dump(toasts[1].second));
}

// Event 4 goes to the host's view when the map has the key "reload_self", and otherwise to the
// panel. The key's presence decides: it is false here and the host still gets the event. A null
// map goes to the panel as null. Event 9 closes the host's view and drops the page's map.
TEST_F(CefViewModelTest, TheSidePageReloadsTheViewOrItsPanelAndClosesTheView) {
  SetBrowser(std::make_shared<Variant>(7L));
  // Without a "SidePanel" child nothing happens.
  Raise(4, MapOf({{"url", Variant("side")}}));
  EXPECT_TRUE(host_->events.empty());

  auto panel = std::make_shared<ui_testing::TestView>();
  host_->children["SidePanel"] = panel;
  VariantPtr self_reload = MapOf({{"reload_self", Variant(false)}, {"url", Variant("self")}});
  VariantPtr side = MapOf({{"url", Variant("side")}});
  Raise(4, self_reload);
  Raise(4, side);
  Raise(4, nullptr);
  Raise(9, MapOf({{"ignored", Variant(true)}}));

  ASSERT_EQ(2u, host_->events.size());
  EXPECT_EQ(base_event::kViewEventReloadWindow, host_->events[0].first);
  EXPECT_EQ(self_reload, host_->events[0].second);
  EXPECT_EQ(base_event::kViewEventCloseWindow, host_->events[1].first);
  EXPECT_EQ(nullptr, host_->events[1].second);
  ASSERT_EQ(2u, panel->events.size());
  EXPECT_EQ(base_event::kViewEventReloadWindow, panel->events[0].first);
  EXPECT_EQ(side, panel->events[0].second);
  EXPECT_EQ(nullptr, panel->events[1].second);
  EXPECT_TRUE(answers_.successes.empty());
}

// Calls the model directly, so no browser id is needed. Empty text opens nothing, not even the
// dialog object.
TEST_F(CefViewModelTest, TheMessageBoxShowsTheTextWithTheApplicationsTitle) {
  model_->onShowMessageBox("");
  EXPECT_EQ(nullptr, Kept("MsgBoxDialog"));

  model_->onShowMessageBox("Saved <b>twice</b>");
  // From a worker: shown once the UI thread has run it, with the text as it was at the call.
  std::string text = "From a worker";
  // join() makes sure the call has ended before `text` changes. This thread is the UI thread, so
  // the posted box cannot open before the flush below: one input before it, two after. Text kept
  // by reference would then read "changed".
  std::thread([this, &text] { model_->onShowMessageBox(text); }).join();
  text = "changed";
  OpenedDialog* box = Kept("MsgBoxDialog");
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(1u, box->inputs.size());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  ASSERT_EQ(2u, box->inputs.size());
  biz::I18NManager& texts = biz::I18NManager::Instance();
  for (size_t i = 0; i < 2; ++i) {
    const Variant& input = *box->inputs[i];
    EXPECT_EQ(i == 0 ? "Saved <b>twice</b>" : "From a worker", input.at("content").asConstString());
    EXPECT_EQ(texts.GetLocalizedString("pc_env_app_name"), input.at("window_title").asConstString());
    EXPECT_EQ(texts.GetLocalizedString("pc_common_ok"), input.at("left_btn_txt").asConstString());
    EXPECT_EQ(texts.GetLocalizedString("pc_common_cancel"), input.at("right_btn_txt").asConstString());
    EXPECT_EQ(0, input.at("type").asInt64());
    EXPECT_EQ("normal", input.at("style").asConstString());
    EXPECT_EQ(430, input.at("width").asInt64());
    EXPECT_EQ(180, input.at("height").asInt64());
    // The eight keys checked above are the whole input; a key added to the box has to be added
    // here. The height is 180, against 240 for a box opened by a page.
    EXPECT_EQ(8u, input.asConstMap().size());
    EXPECT_TRUE(box->modal[i]);
    // No callback is passed, since nobody waits for the answer to this box.
    EXPECT_FALSE(box->callbacks[i]);
  }
  // Without this, a title missing from the text table could match an equally empty title in the
  // box and the comparison above would prove nothing.
  EXPECT_NE("", texts.GetLocalizedString("pc_env_app_name"));
}

TEST_F(CefViewModelTest, ToastsDifferOnlyInTheirKindAndNeedAnActiveModel) {
  // A model of its own, with the view's side of "show_toast" recorded.
  model_ = std::make_shared<PageViewModel>();
  std::vector<std::string> shown;
  // Stands in for the view: it receives what the model sends under "show_toast".
  model_->bind("show_toast", [&shown](VariantPtr, VariantPtr value) { shown.push_back(Dump(value)); });
  model_->onSuccessToast("done");
  EXPECT_TRUE(shown.empty());
  model_->activate();
  model_->onSuccessToast("done");
  model_->onErrorToast("done");
  model_->onErrorToast("");
  std::thread([this] {
    model_->onSuccessToast("late");
    model_->onErrorToast("");
  }).join();
  // Flushed here rather than left to TearDown, because the binding writes to the local `shown`,
  // which is gone by then. Of the seven calls three are shown: the first came before activate(),
  // and the three with empty text are left out.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ((std::vector<std::string>{"{message:done; messageType:0; toast_rout_path:; }",
                                      "{message:done; messageType:1; toast_rout_path:; }",
                                      "{message:late; messageType:0; toast_rout_path:; }"}),
            shown);
}

TEST_F(CefViewModelTest, ATaskPostedForADestroyedModelDoesNothing) {
  model_ = std::make_shared<PageViewModel>();
  int shown = 0;
  model_->bind("show_toast", [&shown](VariantPtr, VariantPtr) { ++shown; });
  model_->activate();
  // The UI thread is this one: the worker's calls wait in its queue while the model goes.
  std::thread([this] {
    // Both calls only queue their work, and join() guarantees that it is queued before the model
    // is dropped. The flush then runs the tasks without a model: neither the toast binding nor the
    // message box may be reached.
    model_->onErrorToast("lost");
    model_->onShowMessageBox("lost");
  }).join();
  host_.reset();
  model_.reset();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(0, shown);
  EXPECT_EQ(nullptr, Kept("MsgBoxDialog"));
}

}  // namespace
}  // namespace client_zell
