// The settings pages against the real families: each control's call, and its effect where it lands (the engine's
// record of the conversation, the host event, what the page then shows).
#include <QApplication>

#include <string>
#include <vector>

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class SettingsPagesTest : public ClientPagesTest {};

// The client keeps no announcement setting: the page shows the unit's, read through the cloud settings, and
// offers no change.
TEST_F(SettingsPagesTest, TheAnnouncementSettingsShowTheUnitsSetting) {
  CefRefPtr<CefBrowser> page = OpenReady("announcement-setting/index.html?appKey=app-7&msgKey=msg-9");
  ASSERT_TRUE(page);
  EXPECT_EQ(WaitFor(page,
                    "document.getElementById('note').textContent.indexOf('单位') >= 0 && "
                    "JSON.stringify([document.getElementById('notify').checked, "
                    "document.getElementById('notify').disabled, document.getElementById('note').textContent])"),
            R"([true,true,"单位未作设置，按默认提醒；本客户端不能更改"])");
  EXPECT_EQ(WaitFor(page, "document.querySelector('.error') === null && 'no fault'"), "no fault");
  KeepScreenshot(page, "announcement-setting");
}

}  // namespace
