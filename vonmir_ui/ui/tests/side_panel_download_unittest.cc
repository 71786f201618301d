// The side panel and the schedule page saving a page's attachment: the page's "show_save_file_dialog" goes
// through a recording file dialog, and the file comes from the local gateway acting as media server (Alice's
// upload on the engine stand-in) into a folder with a non-Latin name; the success toast names the file; the page
// is never answered.
#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/im/tests/files/im_file_fixture.h"
#include "biz/testing/wait.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/schedule_view.h"
#include "vonmir_ui/ui/side_panel.h"
// Last: they bring GDK and Xlib, whose macros would break the Qt headers above.
#include "cefclient/browser/tests/test_page_view.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::Variant;
using client_zell::VariantPtr;

// Registers the recording creator on the first call, then asks the container for the dialog by
// name. The cast holds because that creator is what "FileDialog" is registered with here. Calls
// share one dialog, which is why a test can read back what the panel gave it.
ui_testing::RecordingDialog* FileDialog() {
  static const bool registered = client_zell::DialogContainer::Instance().getObjectFactory().registerObjectCreator(
      "FileDialog", [] { return std::make_shared<ui_testing::RecordingDialog>(); });
  (void)registered;
  return static_cast<ui_testing::RecordingDialog*>(
      client_zell::DialogContainer::Instance().getObject("FileDialog", "FileDialog", true));
}

class SidePanelDownloadTest : public biz::file_test::ImFileTest {
 protected:
  void SetUp() override {
    ImFileTest::SetUp();
    host_testing::EnsureQtApplication();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    // The dialog outlives a test, so earlier inputs and callbacks must go before index 0 can mean
    // this test's request.
    FileDialog()->inputs.clear();
    FileDialog()->callbacks.clear();
    // Each toast is kept as its type, a space and the message. The hook captures this, so TearDown
    // has to remove it before the fixture goes.
    client_zell::SetPageToastHook([this](const std::string& message, int type) {
      std::lock_guard<std::mutex> lock(mutex_);
      toasts_.push_back(std::to_string(type) + " " + message);
    });
    owner_widget_.reset(new QWidget());
    owner_ = std::make_shared<ui_testing::TestView>();
    owner_->widget = owner_widget_.get();
    panel_ = std::make_shared<client_zell::SidePanel>();
    panel_->View::create(std::weak_ptr<client_zell::View>(owner_), nullptr);
    ASSERT_TRUE(panel_->ui());
    schedule_ = std::make_shared<client_zell::ScheduleView>();
    schedule_->View::create(std::weak_ptr<client_zell::View>(owner_), nullptr);
    ASSERT_TRUE(schedule_->ui());
  }

  // The hook goes first, so that no late toast reaches a dying fixture. Both views are disposed of
  // before the owner's widget they were created in.
  void TearDown() override {
    client_zell::SetPageToastHook(nullptr);
    schedule_->dispose();
    schedule_.reset();
    panel_->dispose();
    panel_.reset();
    owner_widget_.reset();
    ImFileTest::TearDown();
  }

  // Returns a copy made under the lock, so a waiting test can poll it while the hook appends.
  std::vector<std::string> Toasts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return toasts_;
  }

  std::mutex mutex_;
  std::vector<std::string> toasts_;
  std::unique_ptr<QWidget> owner_widget_;
  std::shared_ptr<ui_testing::TestView> owner_;
  std::shared_ptr<client_zell::SidePanel> panel_;
  std::shared_ptr<client_zell::ScheduleView> schedule_;
};

TEST_F(SidePanelDownloadTest, ANonLatinAttachmentIsSavedWhereTheUserChoseAndNamedInTheToast) {
  const std::string media_id = PlainUpload("minutes.txt", "会议纪要正文");
  const std::string folder = dest("下载");
  std::filesystem::create_directories(folder);
  // The schedule page saves under a name other than the requested one. The toast expected below is
  // the same for both cases, which shows that it names the page's "fileName" and not the last part
  // of the chosen path.
  const struct {
    const char* label;
    client_zell::ZVCefView* page;
    std::string path;
  } cases[] = {
      {"side panel", panel_->ui()->pageWidget(), folder + "/第三季度 会议纪要.txt"},
      {"schedule page", schedule_->ui()->pageWidget(), folder + "/日程 附件.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FileDialog()->inputs.clear();
    FileDialog()->callbacks.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      toasts_.clear();
    }
    // Shared with the reply callback, so the vector stays valid however long the page's call holds
    // on to that callback.
    auto replies = std::make_shared<std::vector<std::string>>();
    CefRefPtr<CefDictionaryValue> request = CefDictionaryValue::Create();
    request->SetString("fileName", "第三季度 会议纪要.txt");
    request->SetString("url", media_id);
    c.page->OnCall("show_save_file_dialog", request, [replies](CefRefPtr<CefDictionaryValue> reply) {
      replies->push_back(reply ? cef_testing::ToJson(reply) : "<null>");
    });
    // Lets work already queued on the browser's UI thread run before the dialog's inputs are
    // counted.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    ASSERT_EQ(1u, FileDialog()->inputs.size());
    EXPECT_EQ("第三季度 会议纪要.txt", FileDialog()->inputs[0]->at("file_name").asConstString());

    // Cancelled: nothing is fetched.
    FileDialog()->callbacks[0](nullptr);
    // Chosen: the file is fetched there.
    auto chosen = std::make_shared<Variant>(*FileDialog()->inputs[0]);
    (*chosen)["save_path"] = Variant(c.path);
    // The same callback runs a second time, now with a copy of the dialog's input plus
    // "save_path". The exact match on one toast below also proves that the cancelled run announced
    // nothing.
    FileDialog()->callbacks[0](chosen);
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return !Toasts().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"0 第三季度 会议纪要.txt 下载成功"}, Toasts());
    EXPECT_EQ("会议纪要正文", biz::file_test::ReadAll(c.path));
    // Flushed once more, so that a reply still queued would show up before the list is checked for
    // being empty.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_TRUE(replies->empty());
  }
}

}  // namespace
