// The shell's view-models on the real sign-in road: the about box's fixed check answer, the settings switches
// over real key-value stores (open and closed) with the order apply, property, store, the cache clearing's
// restart through the process seam, and the navigation bar's profile, log-out and dialog hand-overs.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "biz/application/general_config.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/db/key_value_store.h"
#include "testing/child_program.h"
#include "utility/path_helper.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/about_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/system_config_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/view_model_test_fixture.h"
#include "vonmir_mvvm/ui_vm/vertical_bar_view_model.h"
#include "vonmir_ui/testing/test_views.h"

namespace client_zell {
namespace vm_test {
namespace {

using biz::login_test::kDemoTenant;
using biz::login_test::kDemoUid;

// The refusal test walks these names to check that each switch still reads false after its bad
// calls.
const char* const kSwitches[] = {"message_voice", "message_notify", "auto_start", "auto_update"};

using ui_testing::RecordingDialog;

// The dialogs by name, and how often the container asked for a new one.
std::map<std::string, std::shared_ptr<RecordingDialog>>& Dialogs() {
  // A function-local static outlives the single test. The dialogs have to as well, because the
  // container makes each one once and later tests reach the same object through this map.
  static std::map<std::string, std::shared_ptr<RecordingDialog>> dialogs;
  return dialogs;
}
// Counts creator calls over the whole process. Unlike the dialogs' recorded inputs, it is not
// cleared in SetUp, so a count of 1 holds whichever tests ran before.
std::map<std::string, int>& Made() {
  static std::map<std::string, int> made;
  return made;
}

void RegisterDialogsOnce() {
  // The initializer of a local static runs once, so calling this from every SetUp registers the
  // creators a single time.
  static const bool registered = [] {
    for (const char* name : {"AboutDialog", "SystemConfigDialog", "ModifyPasswordDialog"}) {
      const std::string type = name;
      // The name is captured by value because the creator runs long after this loop iteration has
      // ended.
      DialogContainer::Instance().getObjectFactory().registerObjectCreator(type, [type] {
        ++Made()[type];
        auto dialog = std::make_shared<RecordingDialog>();
        Dialogs()[type] = dialog;
        return dialog;
      });
    }
    return true;
  }();
  (void)registered;
}

// Everything the seam was asked, in order; the start goes through to the real one.
class RecordingSeam : public utility::ProcessSeam {
 public:
  std::string ExecutablePath() override { return exe; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    steps.push_back("start");
    // The real start is needed so that the launcher script in the cache test actually runs and can
    // write down the arguments it received. The result handed back is the real one too.
    return utility::RealProcessSeam().StartDetached(argv);
  }
  // Only noted, since carrying it out would end the test process itself.
  void KillSelf() override { steps.push_back("kill"); }
  void Sleep(std::chrono::milliseconds duration) override {
    // Noted with its length and not waited for, so a two-second pause costs the test nothing and
    // shows up as "sleep 2000".
    steps.push_back("sleep " + std::to_string(duration.count()));
  }

  // Empty until a test sets it; the empty value plays the case in which the executable's path is
  // not known.
  std::string exe;
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> steps;
};

// Fixture for the view-models behind the shell. It replaces the hooks with recorders, so a test
// can compare what a view-model applied with what its property and store held at that moment.
// Dialogs live longer than a test, so their records are emptied before each one.
class ShellViewModelTest : public ViewModelTest {
 protected:
  void SetUp() override {
    ViewModelTest::SetUp();
    ViewModeCreator::Instance();
    RegisterDialogsOnce();
    // The dialogs stay the same objects from test to test, so inputs and callbacks left by an
    // earlier test would be counted in this one.
    for (auto& dialog : Dialogs()) {
      dialog.second->inputs.clear();
      dialog.second->callbacks.clear();
    }
    // The hooks capture this fixture, so they may stay installed only as long as it lives;
    // TearDown swaps them for default ones.
    SetShellViewModelHooks(RecordingHooks());
  }

  void TearDown() override {
    SetShellViewModelHooks(ShellViewModelHooks());
    // The seam a test installs is a local of its body, so the registered pointer must not be kept
    // past the test.
    utility::SetProcessSeamForTesting(nullptr);
    ViewModelTest::TearDown();
  }

  // Builds the recording hooks. There is none for auto_update, which is why the tests expect that
  // switch to leave applied_ empty.
  ShellViewModelHooks RecordingHooks() {
    ShellViewModelHooks hooks;
    hooks.enable_play_sound = [this](bool on) { Applied("voice", on); };
    hooks.enable_show_desktop_message = [this](bool on) { Applied("notify", on); };
    hooks.set_auto_start = [this](bool on) { Applied("start", on); };
    hooks.show_profile_popup = [this](int64_t px, int64_t py, int64_t uid, int64_t tenant, int64_t apply,
                                      bool from_contact) {
      // Keeps the arguments in call order, so one tuple comparison checks the point, the ids and
      // the flag together.
      profiles_.emplace_back(px, py, uid, tenant, apply, from_contact);
    };
    return hooks;
  }

  // What was applied, and what property and store held at that moment: the setters apply first.
  void Applied(const std::string& what, bool on) {
    // A finished entry reads for example "voice=1 property=false stored=0": switch on was applied
    // while property and store still said off.
    std::string seen = what + "=" + (on ? "1" : "0");
    // Without a view-model in settings_ there is no property to read, and the entry stops after
    // "voice=1". Tests that check the order must therefore keep their instance in settings_ and
    // not in a local.
    if (settings_) {
      // Maps the hook's short name to the property key, which is also the store key. Whatever is
      // neither voice nor notify counts as auto_start.
      const std::string key = what == "voice" ? "message_voice" : what == "notify" ? "message_notify" : "auto_start";
      // auto_start lives in the global store, the other switches in the per-user one. The cast
      // gives both branches of the conditional the common base type.
      biz::Storage& store =
          what == "start" ? static_cast<biz::Storage&>(biz::GlobalStorage::Instance()) : biz::UserStorage::Instance();
      // The default false makes a missing item, or a closed store, show up as "stored=0".
      seen +=
          " property=" + Json(settings_->getProperty(key)) + " stored=" + (store.GetBoolItem(key, false) ? "1" : "0");
    }
    applied_.push_back(seen);
  }

  void OpenUserStore() {
    // A fatal assertion leaves only this helper, not the test that called it, and it needs a
    // function returning void. Tests call it again to reopen the store after Clear has closed it.
    ASSERT_TRUE(biz::UserStorage::Instance().Init(base::FilePath(Path("UserStorage")), "user-store-key"));
  }

  // Creates through the factory by registered name, and so returns the base pointer; callers that
  // need the concrete type cast it down and check the result.
  static ViewModelPtr Make(const std::string& name) { return ViewModeFactory::Instance().createObject(name); }

  // The instance whose property Applied reads while a hook runs, hence a member and not a local.
  std::shared_ptr<SystemConfigViewModel> settings_;
  std::vector<std::string> applied_;
  std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, bool>> profiles_;
};

// ---------------------------------------------------------------------------------------------------------------
// About

TEST_F(ShellViewModelTest, AboutFiresEmptyAtActivationThenTheFixedRecordOnEveryCheck) {
  ViewModelPtr about = Make("AboutViewModel");
  ASSERT_TRUE(std::dynamic_pointer_cast<AboutViewModel>(about));
  // Inactive: the check stores its record, no handler runs.
  ASSERT_TRUE(about->actionImpl(about_view_mode::kActionCheckVersion, nullptr));
  // The record can be read as a property although nobody watches yet.
  EXPECT_EQ("{\"version\":\"test\"}", Json(about->getProperty("check_version")));

  PropertyRecorder recorder;
  recorder.Watch(about, {"check_version"});
  ASSERT_EQ(1u, recorder.Count("check_version")) << "activation publishes the empty value once";
  // The record stored before the watch is not handed on: what the first handler call brings is
  // null, not the version.
  EXPECT_EQ(nullptr, recorder.Last("check_version"));

  // Equal records, each a new one: the view hears every check.
  for (size_t round = 2; round <= 3; ++round) {
    // The version "x" passed in has no effect; the published record still says "test".
    EXPECT_TRUE(about->actionImpl(about_view_mode::kActionCheckVersion, MapOf({{"version", Variant("x")}})));
    EXPECT_EQ(round, recorder.Count("check_version"));
    EXPECT_EQ("{\"version\":\"test\"}", recorder.LastJson("check_version"));
  }
  EXPECT_FALSE(about->actionImpl(about_view_mode::kActionCheckVersion + 1, nullptr));
  // One call from activation plus two checks make three, so the refused action fired nothing.
  EXPECT_EQ(3u, recorder.size());
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

TEST_F(ShellViewModelTest, SettingsReadTheStoresOnceAtConstructionWithDefaultFalse) {
  // Signed out: the per-user store is closed, the global one says "1" for auto_start only.
  ASSERT_TRUE(biz::GlobalStorage::Instance().SetBoolItem("auto_start", true));
  // With the per-user store closed, three of the four switches can only take the default false;
  // auto_start alone comes out true, from the global store.
  auto signed_out = std::dynamic_pointer_cast<SystemConfigViewModel>(Make("SystemConfigViewModel"));
  ASSERT_TRUE(signed_out);
  EXPECT_EQ("false", Json(signed_out->getProperty("message_voice")));
  EXPECT_EQ("false", Json(signed_out->getProperty("message_notify")));
  EXPECT_EQ("true", Json(signed_out->getProperty("auto_start")));
  EXPECT_EQ("false", Json(signed_out->getProperty("auto_update")));

  OpenUserStore();
  ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem("message_voice", true));
  ASSERT_TRUE(biz::UserStorage::Instance().SetStringItem("message_notify", "true"));  // only "1" is true
  ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem("auto_update", true));
  // A second instance is needed because the values are read during construction, and signed_out
  // was built before the store opened.
  auto signed_in = std::make_shared<SystemConfigViewModel>();
  EXPECT_EQ("true", Json(signed_in->getProperty("message_voice")));
  EXPECT_EQ("false", Json(signed_in->getProperty("message_notify")));
  EXPECT_EQ("true", Json(signed_in->getProperty("auto_update")));
  // A change made elsewhere is not seen by an existing instance.
  ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem("message_voice", false));
  // The store now says false, yet the property keeps the true it read when it was built.
  EXPECT_EQ("true", Json(signed_in->getProperty("message_voice")));
}

TEST_F(ShellViewModelTest, SettingsApplyThenSetThePropertyThenStoreOnAnOpenStore) {
  OpenUserStore();
  // Assigned before any action, so that Applied finds the instance and records property and store
  // as well.
  settings_ = std::make_shared<SystemConfigViewModel>();
  PropertyRecorder recorder;
  recorder.Watch(settings_, {"message_voice", "message_notify", "auto_start", "auto_update"});
  struct Case {
    int action;
    const char* key;
    biz::Storage* store;
    const char* applied;  // empty: nothing to apply
  };
  // Each row ties an action to its key, the store that must receive it and the hook name expected
  // in the record.
  const Case cases[] = {
      {system_config_view_mode::kActionMsgVoice, "message_voice", &biz::UserStorage::Instance(), "voice"},
      {system_config_view_mode::kActionMsgNotify, "message_notify", &biz::UserStorage::Instance(), "notify"},
      {system_config_view_mode::kActionAutoStart, "auto_start", &biz::GlobalStorage::Instance(), "start"},
      {system_config_view_mode::kActionAutoUpdate, "auto_update", &biz::UserStorage::Instance(), ""},
  };
  for (const Case& one : cases) {
    // On comes first because the switches start off, so both steps are real changes. For voice
    // they record "voice=1 property=false stored=0" and then "voice=0 property=true stored=1".
    for (bool on : {true, false}) {
      SCOPED_TRACE(std::string(one.key) + (on ? " on" : " off"));
      applied_.clear();
      EXPECT_TRUE(settings_->actionImpl(one.action, std::make_shared<Variant>(on)));
      EXPECT_EQ(on ? "true" : "false", Json(settings_->getProperty(one.key)));
      // The default is the opposite of the expected value, so an item that was never written fails
      // here instead of passing by luck.
      EXPECT_EQ(on, one.store->GetBoolItem(one.key, !on));
      // Checks the stored text itself, "1" or "0", which is what a later construction reads back.
      EXPECT_EQ(on ? "1" : "0", one.store->GetStringItem(one.key));
      // Tests the first character, which is the terminating zero for a switch that has no hook.
      if (*one.applied) {
        // At the moment of applying, property and store still held the previous state.
        const std::string before = on ? "false" : "true";
        ASSERT_EQ(1u, applied_.size());
        EXPECT_EQ(
            std::string(one.applied) + "=" + (on ? "1" : "0") + " property=" + before + " stored=" + (on ? "0" : "1"),
            applied_[0]);
      } else {
        EXPECT_TRUE(applied_.empty());
      }
    }
  }
  // Covers the watch itself and the eight settings made since. A view that changes a switch gets
  // no echo of its own change.
  EXPECT_EQ(0u, recorder.size()) << "switches are set without firing";
}

// A switch the store does not take (the per-user store closed, as before sign-in or once it failed) is applied
// and then goes back to what it was, as a restart would find it, and the setter reports false.
TEST_F(ShellViewModelTest, SettingsTheStoreDoesNotTakeGoBackAndReportFalse) {
  struct Case {
    int action;
    const char* key;
    const char* applied;  // empty: nothing to apply
    bool was;
  };
  // Voice is tried from both starting states, so the way back is checked once towards off and once
  // towards on.
  const Case cases[] = {
      {system_config_view_mode::kActionMsgVoice, "message_voice", "voice", false},
      {system_config_view_mode::kActionMsgVoice, "message_voice", "voice", true},
      {system_config_view_mode::kActionMsgNotify, "message_notify", "notify", true},
      {system_config_view_mode::kActionAutoUpdate, "auto_update", "", false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(std::string(one.key) + (one.was ? " was on" : " was off"));
    // The previous round closed the store, and it must be open again to take this round's starting
    // value.
    OpenUserStore();
    ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem(one.key, one.was));
    settings_ = std::make_shared<SystemConfigViewModel>();
    // The order matters: the view-model has to read the starting value while the store is open,
    // and only then is it closed, so that the coming write is refused.
    biz::UserStorage::Instance().Clear();
    applied_.clear();
    EXPECT_FALSE(settings_->actionImpl(one.action, std::make_shared<Variant>(!one.was)));
    EXPECT_EQ(one.was ? "true" : "false", Json(settings_->getProperty(one.key)));
    if (*one.applied) {
      // The closed store reads as the default.
      const std::string on = std::string(one.applied) + "=1 property=", off = std::string(one.applied) + "=0 property=";
      // Two calls are expected, the change and its undoing. Starting from on, voice gives "voice=0
      // property=true stored=0" and then "voice=1 property=false stored=0". The second entry shows
      // that the hook is called again before the property is put back, since the property still
      // holds the refused value.
      EXPECT_EQ(one.was ? (std::vector<std::string>{off + "true stored=0", on + "false stored=0"})
                        : (std::vector<std::string>{on + "false stored=0", off + "true stored=0"}),
                applied_);
    } else {
      EXPECT_TRUE(applied_.empty());
    }
    // Dropped so that Applied has no instance from this round to look at while the next one is set
    // up.
    settings_.reset();
  }
  // The global store is open before anyone signs in.
  settings_ = std::make_shared<SystemConfigViewModel>();
  // The per-user store is still closed from the last round, but auto_start does not depend on it
  // and is accepted.
  EXPECT_TRUE(settings_->actionImpl(system_config_view_mode::kActionAutoStart, std::make_shared<Variant>(false)));
  EXPECT_EQ("0", biz::GlobalStorage::Instance().GetStringItem("auto_start"));
}

TEST_F(ShellViewModelTest, SettingsRefuseOtherActionsAndValuesThatAreNotBooleans) {
  OpenUserStore();
  settings_ = std::make_shared<SystemConfigViewModel>();
  // A null pointer, the text "1" and the number 1 are all refused: only a real boolean counts,
  // with no conversion. The inner loop relies on the four switch actions having consecutive
  // numbers. Clearing the cache is left out because it takes no value and accepts null.
  for (const VariantPtr& value : {VariantPtr(), std::make_shared<Variant>("1"), std::make_shared<Variant>(1L)})
    for (int action = system_config_view_mode::kActionMsgVoice; action <= system_config_view_mode::kActionAutoUpdate;
         ++action)
      EXPECT_FALSE(settings_->actionImpl(action, value));
  // One below the first action and one above the last, each with a valid boolean, so that only the
  // action number can be the reason for the refusal.
  EXPECT_FALSE(settings_->actionImpl(system_config_view_mode::kActionMsgVoice - 1, std::make_shared<Variant>(true)));
  EXPECT_FALSE(settings_->actionImpl(system_config_view_mode::kActionClearCache + 1, std::make_shared<Variant>(true)));
  // The value is checked before the hook is called, so a refused request has no outward effect to
  // undo.
  EXPECT_TRUE(applied_.empty());
  for (const char* key : kSwitches)
    EXPECT_EQ("false", Json(settings_->getProperty(key))) << key;
  // The store is open here, so the absent item means that no write was tried, not even one of "0".
  EXPECT_FALSE(biz::UserStorage::Instance().HasItem("message_voice"));
}

TEST_F(ShellViewModelTest, ClearCacheStartsTheCleanerByArgumentVectorThenWaitsAndKills) {
  const std::string ini = Path("general.ini");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // configuration is loaded. The packageName value comes back below as "--dir=alpha".
  std::ofstream(ini) << "[com]\npackageName=alpha\n";
  ASSERT_TRUE(biz::GeneralConfig::Instance().LoadLocalConfig(ini, biz::DISTRIBUTION));
  // The launcher stand-in writes what it got, one argument a line, under a path with a blank.
  std::filesystem::create_directories(Path("opt dir"));
  // The blank would split the path in two if the command went through a shell as one string; as an
  // argument vector it stays one element.
  const std::string exe = Path("opt dir/vonmir launcher");
  const std::string out = Path("argv.txt");
  // The script writes to a temporary name and then renames it, so once the output file exists it
  // is complete. The stream is closed again at the end of the statement, before the script is run.
  std::ofstream(exe) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
                     << "'\n";
  // A newly written file is not executable, and the real start could not run it.
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  RecordingSeam seam;
  seam.exe = exe;
  utility::SetProcessSeamForTesting(&seam);

  settings_ = std::make_shared<SystemConfigViewModel>();
  EXPECT_TRUE(settings_->actionImpl(system_config_view_mode::kActionClearCache, nullptr));
  // The cleaner must be started before the process ends itself, with the two-second pause between
  // the two.
  EXPECT_EQ((std::vector<std::string>{"start", "sleep 2000", "kill"}), seam.steps);
  ASSERT_EQ(1u, seam.started.size());
  // The first element is the program path itself; the arguments follow, one element each.
  EXPECT_EQ((std::vector<std::string>{exe, "--type=cleaner", "--clean-cache", "--dir=alpha", "--restart"}),
            seam.started[0]);
  // The child runs detached and nobody waits for its exit, so its output file is the sign that it
  // ran.
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return std::filesystem::exists(out); }));
  // In the script "$@" leaves out the program path, so the five elements above become four lines
  // here.
  EXPECT_EQ("--type=cleaner\n--clean-cache\n--dir=alpha\n--restart\n", testing_child::ReadWhole(out));

  // Without the executable's path nothing starts, and the process still ends.
  RecordingSeam blind;
  // The same view-model then uses the new seam, so the seam is looked up at each action and not
  // kept from construction.
  utility::SetProcessSeamForTesting(&blind);
  EXPECT_TRUE(settings_->actionImpl(system_config_view_mode::kActionClearCache, nullptr));
  // No "start" step appears, but the pause and the kill still follow in the same order.
  EXPECT_EQ((std::vector<std::string>{"sleep 2000", "kill"}), blind.steps);
  // GeneralConfig is a singleton and lives on after this test, so a file without packageName is
  // loaded before leaving.
  std::ofstream(ini, std::ios::trunc) << "[com]\n";
  ASSERT_TRUE(biz::GeneralConfig::Instance().LoadLocalConfig(ini, biz::DISTRIBUTION));
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation bar

class VerticalBarViewModelTest : public ShellViewModelTest {
 protected:
  // Signs in after the shell fixture is ready and then empties the avatar id, so that a later
  // non-empty id can only come from the profile answer under test.
  void SetUp() override {
    ShellViewModelTest::SetUp();
    SignInByPassword(false);
    biz::CurrentUser::Instance().setAvatarMediaId("");
  }

  // The signed-in user's profile as the contact cache holds it; with a mobile number it is complete.
  static void CacheOwnProfile(const std::string& nick, const std::string& media_id) {
    auto profile = std::make_shared<biz::UserProfile>();
    // The uid must be that of the signed-in user, as the navigation bar asks for its own profile.
    profile->set_uid(kDemoUid);
    profile->set_nick(nick);
    profile->set_avatar_media_id(media_id);
    profile->set_mobile("13800000000");
    biz::ContactManager::Instance().CacheUserProfiles({profile});
  }

  // Gives null if the factory made nothing or another type.
  static std::shared_ptr<VerticalBarViewModel> Bar() {
    return std::dynamic_pointer_cast<VerticalBarViewModel>(Make("VerticalBarViewModel"));
  }
};

TEST_F(VerticalBarViewModelTest, UserInfoArrivesOnTheUiThreadAndKeepsTheAvatarInTheCurrentUser) {
  CacheOwnProfile("Demo 用户", "@lADPmedia42");
  auto bar = Bar();
  ASSERT_TRUE(bar);
  PropertyRecorder recorder;
  // Watching starts before the request, so an answer delivered at once would be seen and would
  // fail the zero count below.
  recorder.Watch(bar, {"user_info"});
  ASSERT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionUpdateUserInfo, nullptr));
  EXPECT_EQ(0u, recorder.size()) << "the answer comes later, through the UI queue";
  ASSERT_TRUE(UntilFired(recorder, "user_info"));
  // The avatar's media id becomes title_media_id and the nick becomes title_text.
  EXPECT_EQ("{\"title_media_id\":\"@lADPmedia42\",\"title_text\":\"Demo 用户\"}", recorder.LastJson("user_info"));
  EXPECT_EQ("@lADPmedia42", biz::CurrentUser::Instance().avatarMediaId());
}

TEST_F(VerticalBarViewModelTest, AProfileAnswerAfterTheViewModelWentChangesNothing) {
  CacheOwnProfile("Demo", "@gone");
  auto bar = Bar();
  // Watches the lifetime without prolonging it.
  const std::weak_ptr<VerticalBarViewModel> weak = bar;
  ASSERT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionUpdateUserInfo, nullptr));
  bar.reset();
  // Expiring while the request is still on its way shows that the pending answer holds no owning
  // reference to the bar.
  ASSERT_TRUE(weak.expired());
  Settle();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // Had the late answer been used, the avatar id would now be "@gone".
  EXPECT_EQ("", biz::CurrentUser::Instance().avatarMediaId());

  // The control: the same answer to a bar that stays lands within the same wait, so the one above came too.
  auto kept = Bar();
  PropertyRecorder recorder;
  recorder.Watch(kept, {"user_info"});
  ASSERT_TRUE(kept->actionImpl(vertical_bar_view_mode::kActionUpdateUserInfo, nullptr));
  Settle();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(1u, recorder.Count("user_info"));
  EXPECT_EQ("@gone", biz::CurrentUser::Instance().avatarMediaId());
}

TEST_F(VerticalBarViewModelTest, DialogsOpenByNameOnceEachWithTheirValues) {
  auto bar = Bar();
  const VariantPtr account = MapOf({{"account", Variant("demo")}});
  EXPECT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionShowAbout, nullptr));
  // A second opening with a map of its own: the passed version "x" is replaced by the client's
  // current version.
  EXPECT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionShowAbout, MapOf({{"version", Variant("x")}})));
  // The settings dialog takes no values, so the map given here is dropped and the dialog receives
  // null.
  EXPECT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionShowSystemConfig, MapOf({{"x", Variant(true)}})));
  EXPECT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionModifyPassword, account));

  const std::string version = "{\"version\":\"" + utility::PathHelper::GetCurrentVersion() + "\"}";
  ASSERT_EQ(2u, Dialogs()["AboutDialog"]->inputs.size());
  EXPECT_EQ(version, Json(Dialogs()["AboutDialog"]->inputs[0]));
  EXPECT_EQ(version, Json(Dialogs()["AboutDialog"]->inputs[1]));
  // Compares pointers, not contents: the two records are equal in text, but each opening builds a
  // new one.
  EXPECT_NE(Dialogs()["AboutDialog"]->inputs[0], Dialogs()["AboutDialog"]->inputs[1]);
  ASSERT_EQ(1u, Dialogs()["SystemConfigDialog"]->inputs.size());
  EXPECT_EQ(nullptr, Dialogs()["SystemConfigDialog"]->inputs[0]);
  ASSERT_EQ(1u, Dialogs()["ModifyPasswordDialog"]->inputs.size());
  // Pointer equality again, this time to show that the caller's map is handed through as it is.
  EXPECT_EQ(account, Dialogs()["ModifyPasswordDialog"]->inputs[0]);
  for (auto& made : Made())
    EXPECT_EQ(1, made.second) << made.first << " is made once and kept";
  for (auto& dialog : Dialogs())
    for (const AlertCallback& callback : dialog.second->callbacks)
      EXPECT_FALSE(callback) << dialog.first << " answers nobody";
}

TEST_F(VerticalBarViewModelTest, ProfileCardOpensAtThePointForTheSignedInUser) {
  auto bar = Bar();
  // The negative coordinate has to arrive unchanged.
  EXPECT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionShowProfile,
                              MapOf({{"px", Variant(640L)}, {"py", Variant(-12L)}})));
  ASSERT_EQ(1u, profiles_.size());
  // Only the point comes from the request; uid and tenant are those of the signed-in user, and the
  // last two arguments are fixed at 0 and false.
  EXPECT_EQ(std::make_tuple(int64_t{640}, int64_t{-12}, kDemoUid, kDemoTenant, int64_t{0}, false), profiles_[0]);
  // A request without its point opens nothing.
  EXPECT_FALSE(bar->actionImpl(vertical_bar_view_mode::kActionShowProfile, MapOf({{"px", Variant(1L)}})));
  // Still the one card from before, so the refused request did not reach the hook.
  EXPECT_EQ(1u, profiles_.size());
}

TEST_F(VerticalBarViewModelTest, ActionsWithoutHandlerAnswerFalseAndTheBackendDoesNothing) {
  auto bar = Bar();
  // Not the same action as kActionShowSystemConfig, which opens the settings dialog; this one is
  // refused and opens nothing.
  EXPECT_FALSE(bar->actionImpl(vertical_bar_view_mode::kActionSystemConfig, nullptr));
  // Answers true although no dialog or profile card follows, so a true result alone does not mean
  // that something was opened.
  EXPECT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionManageBackend, MapOf({{"x", Variant(1L)}})));
  EXPECT_FALSE(bar->actionImpl(vertical_bar_view_mode::kActionShowSystemConfig + 1, nullptr));
  EXPECT_FALSE(bar->actionImpl(vertical_bar_view_mode::kActionUpdateUserInfo - 1, nullptr));
  // Dialogs made by earlier tests may be in the map, but SetUp emptied their inputs, so any entry
  // now would come from the actions above.
  for (auto& dialog : Dialogs())
    EXPECT_TRUE(dialog.second->inputs.empty()) << dialog.first;
  EXPECT_TRUE(profiles_.empty());
}

TEST_F(VerticalBarViewModelTest, LogoutSignsOutAndTheClientReturnsToTheLoginScreen) {
  // The main window's chat pane: told first to keep what is typed in its box (event 1045).
  ui_testing::TestController* main = ui_testing::Controller("MainView");
  // The view has to exist before children can be hung into it.
  main->create(nullptr);
  auto messages = std::make_shared<ui_testing::TestView>();
  auto chat = std::make_shared<ui_testing::TestView>();
  // Rebuilds the nesting through which the chat pane is reached: main view, then IMView, then
  // ChatView. It must stand before the log-out, because the event is sent during that call.
  messages->children["ChatView"] = chat;
  main->view()->children["IMView"] = messages;
  auto bar = Bar();
  EXPECT_TRUE(bar->actionImpl(vertical_bar_view_mode::kActionLogout, nullptr));
  // Checked without waiting, so the chat pane has been told by the time the action returns.
  ASSERT_EQ(1u, chat->events.size());
  EXPECT_EQ(1045, chat->events[0].first);
  // The login screen comes up later on the UI thread, so this has to be waited for, unlike the
  // chat event.
  ASSERT_TRUE(UiUntil([this] { return shell_->Count("login") == 1; }));
  EXPECT_TRUE(shell_->AllOnUiThread());
  EXPECT_FALSE(biz::LoginService::Instance().islogined());
  // Takes the test's views out of the main view again, so that it does not keep them after the
  // test.
  main->view()->children.clear();
}

}  // namespace
}  // namespace vm_test
}  // namespace client_zell
