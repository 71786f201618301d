// For the chat popups' tests: Alice signed in behind the conversation and message facades (Bob and Carol
// beside her on the engine stand-in, the contacts fixture knowing all three as "nick-<uid>"), a "MainView"
// whose widget holds the chat input "text_edit", the two popups made through the popup container as the client
// shell makes them, and a wait that pumps both the runtime's UI queue and Qt's. The test thread is the UI thread.
#ifndef VONMIR_UI_UI_TESTS_CHAT_POPUPS_TEST_SUPPORT_H_
#define VONMIR_UI_UI_TESTS_CHAT_POPUPS_TEST_SUPPORT_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "biz/im/tests/im_message_fixture.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/member_at_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/read_statust_popup_view_model.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/member_at_popup.h"
#include "vonmir_ui/ui/read_status_at_popup.h"

namespace client_zell {
namespace popup_test {

// The main window's widget, kept for the process as the popups' parent, with the chat input at its foot.
inline QWidget* MainWidget() {
  static QWidget* main = [] {
    auto* widget = new QWidget;
    widget->setGeometry(0, 0, 900, 700);
    auto* input = new ZVChatEdit(widget);
    input->setObjectName("text_edit");
    input->setGeometry(0, 600, 900, 100);
    return widget;
  }();
  return main;
}

inline ZVChatEdit* ChatInput() {
  return MainWidget()->findChild<ZVChatEdit*>("text_edit");
}

template <typename T>
std::shared_ptr<PopupView> MakePopup() {
  auto popup = std::make_shared<T>();
  popup->create(nullptr);
  return popup;
}

// Registers the view-models and popups once, after "MainView" exists.
inline void RegisterPopups() {
  static const bool registered = [] {
    ViewModeFactory::Instance().registerObjectCreator("MemberAtPopupViewModel",
                                                      [] { return std::make_shared<MemberAtPopupViewModel>(); });
    ViewModeFactory::Instance().registerObjectCreator("ReadStatusPopupViewModel",
                                                      [] { return std::make_shared<ReadStatusPopupViewModel>(); });
    auto& popups = PopupViewContainer::Instance().getObjectFactory();
    popups.registerObjectCreator("MemberAtPopup", &MakePopup<MemberAtPopup>);
    popups.registerObjectCreator("ReadStatusPopup", &MakePopup<ReadStatusPopup>);
    return true;
  }();
  (void)registered;
}

class ChatPopupsTest : public biz::im_test::MessageFacadeTest {
 protected:
  void SetUp() override {
    ui_testing::App();
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    MessageFacadeTest::SetUp();
    AttachAliceMessages();
    ui_testing::TestController* main = ui_testing::Controller("MainView");
    main->create(nullptr);
    main->view()->widget = MainWidget();
    RegisterPopups();
  }

  void TearDown() override {
    // Answers still on their way land while the facades are up; the popups stay for the next test, closed.
    Settle();
    Pump();
    for (const char* name : {"MemberAtPopup", "ReadStatusPopup"})
      if (PopupView* popup = PopupViewContainer::Instance().getObject(name, false))
        popup->hide();
    MessageFacadeTest::TearDown();
  }

  // Runs both queues until `done`; false after fifteen seconds.
  static bool Until(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
      if (elapsed.elapsed() > 15000)
        return false;
      cef_testing::RunUIUntil([] { return true; }, std::chrono::milliseconds(10));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  // Lets what is queued on both run out.
  static void Pump() {
    cef_testing::FlushThread(TID_UI);
    QCoreApplication::processEvents();
    cef_testing::FlushThread(TID_UI);
    QCoreApplication::processEvents();
  }

  static MemberAtPopup* Picker() {
    return static_cast<MemberAtPopup*>(PopupViewContainer::Instance().getObject("MemberAtPopup", true));
  }
  static ReadStatusPopup* ReadStatus() {
    return static_cast<ReadStatusPopup*>(PopupViewContainer::Instance().getObject("ReadStatusPopup", true));
  }
};

}  // namespace popup_test
}  // namespace client_zell

#endif  // VONMIR_UI_UI_TESTS_CHAT_POPUPS_TEST_SUPPORT_H_
