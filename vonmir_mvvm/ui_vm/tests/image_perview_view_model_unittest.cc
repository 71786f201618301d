// The image viewer's view-model over the engine stand-in (Alice signed in, Bob and Carol beside her), the
// directory and the media server on the local gateway, the real "FileDialog" behind a scripted chooser and a
// recording contact picker; the sender cards of both viewers. The test thread is the UI thread and pumps its queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QString>

#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/pvnet/http_manager.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/image_perview_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/card_lookup_route.h"
#include "vonmir_mvvm/ui_vm/video_perview_view_model.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/file_dialog.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXMessage;

// Answers a save prompt at once with the prepared path and keeps the proposed name for the test to
// check. An empty answer stands for a user who cancels.
struct ScriptedChooser : FileChooser {
  QString saveFileName(const QString&, const QString& proposed, const QString& filter) override {
    proposals.push_back(proposed);
    filters.push_back(filter);
    return answer;
  }
  std::vector<QString> proposals;
  std::vector<QString> filters;
  QString answer;
};

// The viewer's view as far as the view-model sees it: what reached it as a toast or a property.
class ViewerView : public ui_testing::TestView {
 public:
  // Toasts come in through this override. The profile and error lists are filled by callbacks that
  // each test or SetUp binds on the model.
  void toast(VariantPtr value) override { toasts.push_back(value); }
  std::vector<VariantPtr> toasts;
  std::vector<VariantPtr> profiles;
  std::vector<VariantPtr> errors;
};

std::string Text(const VariantPtr& value, const char* key) {
  return value && value->isMap() && value->has(key) && value->at(key).isString() ? value->at(key).asConstString()
                                                                                 : "<none>";
}

// Gives -1 for whatever is not a 64-bit integer. The message types and user ids expected here are
// zero or more, so -1 can't pass for one of them.
int64_t Number(const VariantPtr& value, const char* key) {
  return value && value->isMap() && value->has(key) && value->at(key).isInt64() ? value->at(key).asInt64() : -1;
}

// Returns a shared, mutable map, so a test that keeps the pointer can read back what an action
// wrote into its own request.
VariantPtr Map(std::initializer_list<std::pair<const char*, Variant>> entries) {
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

// Builds the shape in which the picker returns each of its lists: a map whose "ids" entry holds an
// array of strings.
Variant Ids(std::initializer_list<const char*> ids) {
  Variant::Array list;
  for (const char* id : ids)
    list.push_back(Variant(id));
  return Variant(Variant::Map{{"ids", Variant(list)}});
}

// Read in binary so the bytes compare unchanged. A file that can't be opened reads as an empty
// string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cast holds because SetUpTestSuite registers a RecordingDialog under this name. Callers count
// on getting the same dialog each time: SetUp clears its lists and the tests read them later.
ui_testing::RecordingDialog* Picker() {
  return static_cast<ui_testing::RecordingDialog*>(DialogContainer::Instance().getObject("SelectContactsDialog", true));
}

// Adds a media server, texts, a chooser and a bound image viewer to the message fixture, which
// supplies the gateway, the test folder and the users. Each test drives the model by actions and
// reads the results from the view's lists, the picker's record, the chosen file or the gateway's
// request log.
class ImagePreviewViewModelTest : public biz::im_test::MessageFacadeTest {
 protected:
  // The file dialog is the real one, so the path from the model to the chooser runs in full. The
  // contact picker is replaced by a recorder, whose callbacks the tests call themselves.
  static void SetUpTestSuite() {
    auto& dialogs = DialogContainer::Instance().getObjectFactory();
    dialogs.registerObjectCreator("FileDialog", [] { return std::make_shared<FileDialog>(); });
    dialogs.registerObjectCreator("SelectContactsDialog",
                                  [] { return std::make_shared<ui_testing::RecordingDialog>(); });
  }

  // The base fixture has to come first, because everything below uses its folder and gateway. The
  // texts and the server settings are in place before the model exists and can ask for them.
  void SetUp() override {
    MessageFacadeTest::SetUp();
    AttachAliceMessages();
    std::filesystem::create_directories(dir_ + "/i18n");
    // Short texts of the test's own, so a toast or a window title can be compared without
    // depending on the shipped wording.
    std::ofstream(dir_ + "/i18n/zh_CN.json") << "{\"pc_image_download_success\":\"Saved\","
                                                "\"pc_image_download_failed\":\"Not saved\","
                                                "\"pc_conv_forward_message\":\"Forward\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));

    // The media server is the directory's gateway.
    std::shared_ptr<std::atomic<bool>> fails = media_fails_;
    // The handler holds its own reference to the flag, so it stays valid even if a request is
    // answered after the fixture has gone. The flag is atomic because a test flips it while the
    // gateway may be reading. The reply repeats the request path, which lets a test tell which
    // picture was fetched.
    gateway_->RoutePrefix("/xvmedia/", gateway::Check::kNone, [fails](const gateway::ReceivedRequest& request) {
      if (*fails)
        return gateway::Reply::Bytes("not found", 404);
      return gateway::Reply::Bytes("picture bytes of " + request.path);
    });
    std::ofstream(dir_ + "/media.ini") << "[com]\nenv=0\n[svr0]\norvo=" << gateway_->host()
                                       << "\norvoprot=443\ngateway=" << gateway_->host()
                                       << "\ngatewayak=" << biz::pvnet_test::kApiKey
                                       << "\ngatewaysk=" << biz::pvnet_test::kSecret << "\nfilesvr=" << gateway_->host()
                                       << "\nfileport=443\n";
    ASSERT_TRUE(
        biz::AppContext::Instance().server_information().InitByConfigFile(dir_ + "/media.ini", biz::DISTRIBUTION));
    std::filesystem::create_directories(dir_ + "/userdata");
    std::filesystem::create_directories(dir_ + "/chosen");
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/userdata"));
    biz::HttpManager::Instance().Initialize();

    // Set returns the chooser it replaces. TearDown has to put that one back, since chooser_ is a
    // member and dies with the fixture.
    previous_chooser_ = FileChooser::Set(&chooser_);
    // The picker outlives a single test, and entries left by an earlier one would satisfy the
    // waits for a new input too early.
    Picker()->inputs.clear();
    Picker()->callbacks.clear();
    model_ = std::make_shared<ImagePreviewViewModel>();
    view_ = std::make_shared<ViewerView>();
    view_->bind(model_);
    // The callbacks below take a bare pointer, so they don't keep the view alive; they must not
    // run once view_ is gone.
    ViewerView* view = view_.get();
    model_->bind("profile", [view](VariantPtr, VariantPtr value) { view->profiles.push_back(value); });
    model_->bind("error", [view](VariantPtr, VariantPtr value) { view->errors.push_back(value); });
    model_->activate();
  }

  // The model and the view go first, then Quiet lets answers still under way run out while the
  // gateway and the message service exist. Only then are the chooser, the media files and the data
  // path reset and the base fixture taken down.
  void TearDown() override {
    model_.reset();
    view_.reset();
    Quiet();
    FileChooser::Set(previous_chooser_);
    biz::MediaIdManager::Instance().ClearMediaFiles();
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath());
    MessageFacadeTest::TearDown();
  }

  // Two rounds, because a task run by the first flush may start background work that posts back to
  // the UI thread. Tests call this before claiming that nothing more arrived, where there is no
  // event to wait for.
  void Quiet() {
    Settle();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    Settle();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }

  // rfind with position 0 matches at the start only, so this is a prefix test, and its result adds
  // 0 or 1. The log keeps earlier requests, so callers compare the count before and after an
  // action.
  size_t MediaRequests() const {
    size_t count = 0;
    for (const gateway::ReceivedRequest& request : gateway_->requests())
      count += request.path.rfind("/xvmedia/", 0) == 0;
    return count;
  }

  // Type and size are fixed, so the sequence alone sets pictures apart. Tests use different
  // numbers, such as 4242 and 4444, so that a picture fetched for one case can't serve another.
  static std::string PictureId(uint64_t sequence) {
    biz::MediaId id;
    id.media_id_type = biz::IMAGE_PNG;
    id.sequence = sequence;
    id.width = 64;
    id.height = 48;
    return biz::MediaIdManager::TransferToMediaId(id);
  }

  ScriptedChooser chooser_;
  FileChooser* previous_chooser_ = nullptr;
  std::shared_ptr<ImagePreviewViewModel> model_;
  std::shared_ptr<ViewerView> view_;
  std::shared_ptr<std::atomic<bool>> media_fails_ = std::make_shared<std::atomic<bool>>(false);
};

// A path is copied and a media id is downloaded, but both propose a name first and end in the same
// toasts. The cases cross the source with a given name, an empty name and a cancelled prompt.
TEST_F(ImagePreviewViewModelTest, SaveCopiesOrDownloadsAndToastsWhatHappened) {
  const std::string picture = dir_ + "/a.png";
  std::ofstream(picture) << "local picture";
  const std::string remote = PictureId(4242);
  // Without a given name the proposal is the last part of the picture's "origin" address: an
  // address ending in "/xvmedia/a/b" would propose "b".
  const std::string origin_url = biz::MediaIdManager::MediaIdToUrl(remote, "origin");
  const std::string origin_name = origin_url.substr(origin_url.rfind('/') + 1);
  struct Case {
    const char* label;
    std::string file_real_path;
    std::string file_name;
    bool cancel;
    std::string proposed;  // the name the chooser was offered
    int toast;             // messageType, -1 for none
    // Empty means that just the start of the file is checked.
    std::string content;   // of the chosen file afterwards; it held "before"
  };
  const Case cases[] = {
      {"local, no name", picture, "", false, "a.png", 0, "local picture"},
      {"local, a name", picture, "given.png", false, "given.png", 0, "local picture"},
      {"local, cancelled", picture, "", true, "a.png", -1, "before"},
      // The chosen file keeps what it held: an emptied file would read as a saved picture gone wrong.
      {"missing source", dir_ + "/gone.png", "", false, "gone.png", 1, "before"},
      {"media id, no name", remote, "", false, origin_name, 0,
       "picture bytes of " + origin_url.substr(origin_url.find("/xvmedia/"))},
      {"media id, a name", remote, "given.png", false, "given.png", 0, ""},
      // Nothing is downloaded for a cancelled save: this picture was never fetched.
      {"media id, cancelled", PictureId(4444), "given.png", true, "given.png", -1, "before"},
  };
  // Checks the derived name before the cases rely on it: an empty one would make the proposal
  // check meaningless.
  ASSERT_FALSE(origin_name.empty());
  ASSERT_EQ(std::string::npos, origin_name.find('/'));
  int n = 0;
  for (const Case& c : cases) {
    view_->toasts.clear();
    chooser_.proposals.clear();
    // Each case writes to its own file, out-1.png, out-2.png and so on, so bytes saved by one case
    // can't be taken for the result of the next.
    const std::string chosen = dir_ + "/chosen/out-" + std::to_string(++n) + ".png";
    std::ofstream(chosen) << "before";
    chooser_.answer = c.cancel ? QString() : QString::fromStdString(chosen);
    auto args = Map({{"file_name", Variant(c.file_name)}, {"file_real_path", Variant(c.file_real_path)}});

    // Taken before the action, so a cancelled save can show that it added no request.
    const size_t fetched = MediaRequests();
    model_->action(image_preview_view_model::kActionSaveImage, args);

    ASSERT_EQ(1u, chooser_.proposals.size()) << c.label;
    // The chooser may be offered a full path. dirName gives the last part of it, so "/x/a.png"
    // compares as "a.png".
    EXPECT_EQ(QDir(chooser_.proposals[0]).dirName().toStdString(), c.proposed) << c.label;
    // The action writes the proposed name back into the request it was given: in the first case
    // "file_name" goes in empty and reads "a.png" here.
    EXPECT_EQ(c.proposed, Text(args, "file_name")) << c.label;
    if (c.toast < 0) {
      // No toast means no event to wait for, so the queues are drained first and the lists checked
      // afterwards.
      Quiet();
      EXPECT_TRUE(view_->toasts.empty()) << c.label;
      EXPECT_EQ(fetched, MediaRequests()) << c.label;
    } else {
      // Waits for the first toast, then drains, so that a second one would already be there when
      // the count is checked.
      ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !view_->toasts.empty(); })) << c.label;
      Quiet();
      ASSERT_EQ(1u, view_->toasts.size()) << c.label;
      EXPECT_EQ(c.toast, Number(view_->toasts[0], "messageType")) << c.label;
      EXPECT_EQ(c.toast == 0 ? "Saved" : "Not saved", Text(view_->toasts[0], "message")) << c.label;
      EXPECT_EQ("", Text(view_->toasts[0], "toast_rout_path")) << c.label;
    }
    if (!c.content.empty())
      EXPECT_EQ(c.content, ReadAll(chosen)) << c.label;
    else
      EXPECT_EQ(0u, ReadAll(chosen).find("picture bytes of /xvmedia/")) << c.label;
  }
}

// The first id is well formed and the server answers 404; the other two don't come from PictureId.
// All three must end in the failure toast, with the chosen file still holding "before", which is
// why one file can serve every round.
TEST_F(ImagePreviewViewModelTest, AFailedDownloadToastsAndLeavesTheChosenFile) {
  const std::string chosen = dir_ + "/chosen/out.png";
  std::ofstream(chosen) << "before";
  chooser_.answer = QString::fromStdString(chosen);
  *media_fails_ = true;
  for (const std::string& media_id : {PictureId(4343), std::string("@"), std::string("$not-a-media-id")}) {
    view_->toasts.clear();
    model_->action(image_preview_view_model::kActionSaveImage,
                   Map({{"file_name", Variant("x.png")}, {"file_real_path", Variant(media_id)}}));
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !view_->toasts.empty(); })) << media_id;
    EXPECT_EQ(1, Number(view_->toasts[0], "messageType")) << media_id;
    EXPECT_EQ("Not saved", Text(view_->toasts[0], "message")) << media_id;
    EXPECT_EQ("before", ReadAll(chosen)) << media_id;
  }
}

TEST_F(ImagePreviewViewModelTest, TheSendersCardArrivesAsProfileAndAFailureAsError) {
  model_->action(image_preview_view_model::kActionGetUserProfile,
                 Map({{"uid", Variant(static_cast<long>(10002))}, {"tenant_id", Variant(static_cast<long>(20001))}}));
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !view_->profiles.empty(); }));
  const VariantPtr profile = view_->profiles[0];
  EXPECT_EQ(10002, Number(profile, "uid"));
  EXPECT_EQ("同事 二", Text(profile, "nick"));
  // Only the presence of a string is required here; an empty avatar id would pass.
  EXPECT_NE("<none>", Text(profile, "avatar_media_id"));

  // User 99 is not in the directory. The failure comes as a map with "result" false and a reason,
  // and it neither adds a profile nor shows a toast.
  model_->action(image_preview_view_model::kActionGetUserProfile,
                 Map({{"uid", Variant(static_cast<long>(99))}, {"tenant_id", Variant(static_cast<long>(20001))}}));
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !view_->errors.empty(); }));
  ASSERT_TRUE(view_->errors[0]->isMap());
  EXPECT_FALSE(view_->errors[0]->at("result").asBool());
  EXPECT_NE("", Text(view_->errors[0], "reason"));
  EXPECT_EQ(1u, view_->profiles.size());
  EXPECT_TRUE(view_->toasts.empty());
}

// The reset drops the test's only reference while the lookup may still be under way, so its answer
// has to cope with a model that is gone. The live model's lookup then marks the point up to which
// answers have come in.
TEST_F(ImagePreviewViewModelTest, ACardForAViewModelThatHasGoneIsDropped) {
  auto late = std::make_shared<ImagePreviewViewModel>();
  late->action(image_preview_view_model::kActionGetUserProfile,
               Map({{"uid", Variant(static_cast<long>(10002))}, {"tenant_id", Variant(static_cast<long>(20001))}}));
  late.reset();
  // A later request of the live view-model is answered after the dropped one.
  model_->action(image_preview_view_model::kActionGetUserProfile,
                 Map({{"uid", Variant(static_cast<long>(10002))}, {"tenant_id", Variant(static_cast<long>(20001))}}));
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !view_->profiles.empty(); }));
  Quiet();
  EXPECT_EQ(1u, view_->profiles.size());
}

// Both viewers ask for the sender's card as the user moves from item to item: the first sender's answer, a card
// or a failure, comes after the second's, and a card that names someone else than asked comes too. Only the
// card asked for last is set.
TEST_F(ImagePreviewViewModelTest, BothViewersSetOnlyTheCardOfTheSenderAskedForLast) {
  // The first lookup is held back, the second is answered at once, and a lookup for the third
  // returns a card that names the first user.
  constexpr int64_t kFirst = 10002;
  constexpr int64_t kSecond = 10001;
  constexpr int64_t kOther = 10003;
  const struct {
    const char* viewer;
    // A maker instead of a model, so each of the four runs, two viewers by two outcomes, starts
    // with no earlier lookup.
    std::function<ViewModelPtr()> make;
  } viewers[] = {
      {"image", [] { return std::make_shared<ImagePreviewViewModel>(); }},
      {"video", [] { return std::make_shared<VideoPreviewViewModel>(); }},
  };
  for (const auto& v : viewers) {
    for (bool first_fails : {false, true}) {
      SCOPED_TRACE(std::string(v.viewer) + (first_fails ? ", the first lookup fails" : ", the first card"));
      vm_test::RouteCardLookup(*gateway_, [first_fails](int64_t asked) {
        if (asked == kOther)
          return vm_test::CardReply(kFirst, "someone else");
        gateway::Reply reply = asked == kFirst && first_fails
                                   ? gateway::Reply::Json(gateway::ServiceError(40004, "user not found"))
                                   : vm_test::CardReply(asked, asked == kFirst ? "first" : "second");
        // Only the first user's reply waits for ReleaseAll. This fixes the order of the answers,
        // which would otherwise depend on timing.
        reply.hold = asked == kFirst;
        return reply;
      });
      ViewModelPtr model = v.make();
      auto view = std::make_shared<ViewerView>();
      view->bind(model);
      ViewerView* seen = view.get();
      model->bind("profile", [seen](VariantPtr, VariantPtr value) { seen->profiles.push_back(value); });
      model->bind("error", [seen](VariantPtr, VariantPtr value) { seen->errors.push_back(value); });
      model->activate();
      auto ask = [&model](int64_t uid) {
        // One literal action number serves both viewers, so both must keep the same number for
        // this lookup.
        model->action(1004, Map({{"uid", Variant(static_cast<long>(uid))}, {"tenant_id", Variant(20001L)}}));
      };
      // The log already holds requests of earlier runs, so the wait below counts from here.
      const size_t asked = gateway_->requests().size();
      ask(kFirst);
      // The first lookup must have reached the gateway before the second is asked, or the two
      // could arrive the other way round.
      ASSERT_TRUE(gateway_->WaitForRequests(asked + 1, std::chrono::seconds(30)));
      ask(kSecond);
      ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !seen->profiles.empty(); }));
      // By now the second card is set. The late first answer goes out and everything is drained
      // before and after the wait for HTTP, since a finished request may still have a task for the
      // UI thread.
      gateway_->ReleaseAll();
      Quiet();
      ASSERT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
      Quiet();
      // Traced: 10002 is asked and held, 10001 is asked and set, then the answer for 10002 arrives
      // and is dropped. In the runs where it is a failure, it must not show up as an error either.
      ASSERT_EQ(1u, seen->profiles.size());
      EXPECT_EQ(kSecond, Number(seen->profiles[0], "uid"));
      EXPECT_EQ("second", Text(seen->profiles[0], "nick"));
      EXPECT_TRUE(seen->errors.empty());

      // 10003 is the latest request, yet the card names 10002. Being the answer to the last lookup
      // is not enough: the user id in the card has to match, so the count stays at one.
      ask(kOther);
      Quiet();
      ASSERT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
      Quiet();
      EXPECT_EQ(1u, seen->profiles.size());
    }
  }
}

TEST_F(ImagePreviewViewModelTest, ForwardOpensThePickerOnTheNextTurnAndSendsToEachPick) {
  const std::string carol_cid = alice_->OpenSingle(*carol_).cid;
  const OVXMessage source = SentText(*bob_, "look at this");
  AliceCopy(source.mid);

  model_->action(image_preview_view_model::kActionForwardImage,
                 Map({{"cid", Variant(cid_)}, {"mid", Variant(source.mid)}}));
  // The test thread is the UI thread, so a task posted by the action can't have run yet. The
  // picker opens once the queue is pumped.
  EXPECT_TRUE(Picker()->inputs.empty());
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !Picker()->inputs.empty(); }));
  EXPECT_EQ("Forward", Text(Picker()->inputs[0], "window_title"));
  EXPECT_EQ(MakeForwordMessageSelectUserUrl(1, true), Text(Picker()->inputs[0], "url"));

  // Bob is picked as a user: the forward goes to the single chat of Alice and Bob.
  Picker()->callbacks[0](Map({{"cids", Ids({carol_cid.c_str()})}, {"uids", Ids({"1002", "bob"})}}));
  // Carol is picked as a conversation, so her id is used as it stands. "bob" among the user ids is
  // not a number and is skipped without stopping the others.
  EXPECT_TRUE(carol_->msg_events->added.WaitUntil(
      [&](const OVXMessage& m) { return m.cid == carol_cid && m.content.text_content.text == "look at this"; }));
  // The forward is a new message with an id of its own. Comparing it with the source id keeps
  // Bob's original, which has the same text, from passing for the forward.
  EXPECT_TRUE(bob_->msg_events->added.WaitUntil([&](const OVXMessage& m) {
    return m.cid == "1001:1002" && m.mid != source.mid && m.content.text_content.text == "look at this";
  }));
}

TEST_F(ImagePreviewViewModelTest, APickerClosedWithoutAChoiceForwardsNothing) {
  const OVXMessage source = SentText(*bob_, "not this");
  AliceCopy(source.mid);
  // Counted after the source message is in place, so a forward into the same conversation would be
  // the one thing to raise it.
  const size_t before = davidi_testing::LocalMessages(alice_->manager, cid_).size();
  model_->action(image_preview_view_model::kActionForwardImage,
                 Map({{"cid", Variant(cid_)}, {"mid", Variant(source.mid)}}));
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !Picker()->inputs.empty(); }));
  Picker()->callbacks[0](nullptr);
  // The same entry point the other way: a selection that is no map must be taken as no choice,
  // just like null.
  model_->ForwardMessage(cid_, source.mid, std::make_shared<Variant>(Variant("not a map")));
  Quiet();
  EXPECT_EQ(before, davidi_testing::LocalMessages(alice_->manager, cid_).size());
}

// Conversation ids are kept as they are and in their order. Each user id is paired with the own id
// 1001, the smaller number first: 5 gives "5:1001", although "1001" sorts before "5" as text, and
// 2000 gives "1001:2000". "x" is dropped, and so is "12a", which is not read as 12.
TEST(ImagePreviewForwardTargetsTest, ConversationsFirstThenSingleChatsOfWholeNumbers) {
  struct Case {
    const char* label;
    VariantPtr selection;
    std::vector<std::string> targets;
  };
  // From the third case on the selection has the wrong shape or nothing in it, and the result is
  // an empty list rather than a failure.
  const Case cases[] = {
      {"both lists",
       Map({{"cids", Ids({"g1", "1001:1003"})}, {"uids", Ids({"5", "x", "12a", "2000"})}}),
       {"g1", "1001:1003", "5:1001", "1001:2000"}},
      {"users only", Map({{"uids", Ids({"1002"})}}), {"1001:1002"}},
      {"ids not a list", Map({{"cids", Variant(Variant::Map{{"ids", Variant("g1")}})}}), {}},
      {"empty map", Map({}), {}},
      {"not a map", std::make_shared<Variant>(Variant("g1")), {}},
      {"null", nullptr, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.targets, ForwardTargets(c.selection, 1001)) << c.label;
}

TEST(ImagePreviewViewModelActionsTest, OnlyItsThreeActionsAreAnswered) {
  auto model = std::make_shared<ImagePreviewViewModel>();
  // 1003 and 1007 lie next to the lookup number 1004 used above. The request is null and the model
  // has no view, so an unknown number has to be turned down before either is needed.
  for (int action : {0, 1003, 1007, 1011})
    EXPECT_FALSE(model->actionImpl(action, nullptr)) << action;
}

}  // namespace
}  // namespace client_zell
