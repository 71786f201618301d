// Sending from the chat pane's input box: the content split into one text and one file list, the send and "@"
// buttons, the member picker requests and its hiding, screenshots with and without hiding the main window,
// drops on the message list, a picture not taken told whole in the narrowest pane, and the application-wide filter
// that reports whether the chat is visible.
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "testing/claimed_pictures.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/testing/shown_toasts.h"
#include "vonmir_ui/testing/box_pictures.h"
#include "vonmir_ui/ui/easy_float_widget.h"
#include "vonmir_ui/ui/global_bridge.h"
#include "vonmir_ui/ui/im_view.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/chat_view_test_support.h"
// Xlib's event number would stand for Qt's event type below.
#undef FocusOut

namespace {

using chat_view_testing::ChatPaneTest;
using chat_view_testing::MainWindow;
using chat_view_testing::Picker;
using client_zell::ScreenShotController;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::ZVChatEdit;

using ChatInputTest = ChatPaneTest;

// The main window's smallest height, which a chat pane fills but for nothing much.
constexpr int kSmallestWindowHeight = 600;

VariantPtr Text(const char* text) {
  return ZVChatEdit::buildTextContent(QString::fromUtf8(text));
}

// A mention as the box exports it: its marker is already in the neighbouring text item.
VariantPtr Exported(const char* nick, const char* uid) {
  VariantPtr item = ZVChatEdit::buildAtContent(QString::fromUtf8(nick), uid);
  (*item)["no_text"] = Variant(true);
  return item;
}

VariantPtr Path(int type, const std::string& key, const std::string& path) {
  return std::make_shared<Variant>(Variant::Map{{"type", Variant(static_cast<long>(type))}, {key, Variant(path)}});
}

// The paths of a list of files to send; each a map of its path and whether the box found it a picture.
std::vector<std::string> Strings(const VariantPtr& array) {
  std::vector<std::string> strings;
  for (const Variant& item : array->asConstArray())
    strings.push_back(item.at("path").asConstString());
  return strings;
}

std::vector<bool> Pictures(const VariantPtr& array) {
  std::vector<bool> pictures;
  for (const Variant& item : array->asConstArray())
    pictures.push_back(item.at("picture").asBool());
  return pictures;
}

TEST_F(ChatInputTest, ContentSplitsIntoOneTextWithItsMentionsThenOneFileList) {
  struct Case {
    const char* name;
    std::vector<VariantPtr> items;
    std::vector<int> actions;
    std::string text;
    Variant::Map at;
    std::vector<std::string> files;
  };
  const Case kCases[] = {
      {"exported mention and its text",
       {Exported("Ann", "A1"), Text("hi @A1 ")},
       {1008},
       "hi @A1 ",
       {{"A1", Variant("Ann")}},
       {}},
      {"two paragraphs", {Text("a"), Text("b")}, {1008}, "a\nb", {}, {}},
      {"text before an image keeps its line feed",
       {Text("t"), Path(2, "image_path", "/tmp/p.png")},
       {1008, 1009},
       "t\n",
       {},
       {"/tmp/p.png"}},
      {"only images, files and folders",
       {Path(2, "image_path", "/i.png"), Path(3, "file_path", "/f.doc"), Path(4, "file_path", "/dir")},
       {1009},
       "",
       {},
       {"/i.png", "/f.doc", "/dir"}},
      {"only spaces", {Text("   ")}, {1008}, "   ", {}, {}},
      {"the same member twice keeps the first nick",
       {ZVChatEdit::buildAtContent("Ann", "A1"), ZVChatEdit::buildAtContent("Ann B", "A1")},
       {1008},
       "@A1 @A1 ",
       {{"A1", Variant("Ann")}},
       {}},
      {"a mention without no_text writes its marker where it stands",
       {Text("x"), ZVChatEdit::buildAtContent("Bo", "B2"), Text("y")},
       {1008},
       "x\n@B2 y",
       {{"B2", Variant("Bo")}},
       {}},
      {"nothing", {}, {}, "", {}, {}},
  };
  for (const Case& c : kCases) {
    model_->actions.clear();
    Variant::Array items;
    for (const VariantPtr& item : c.items)
      items.push_back(*item);
    ui_->sendEditContent(std::make_shared<Variant>(items));
    ASSERT_EQ(model_->Codes(), c.actions) << c.name;
    for (size_t i = 0; i < c.actions.size(); ++i) {
      const VariantPtr& value = model_->actions[i].second;
      if (c.actions[i] == 1008) {
        EXPECT_EQ(value->at("text").asConstString(), c.text) << c.name;
        EXPECT_EQ(value->at("at").asConstMap().size(), c.at.size()) << c.name;
        for (const auto& entry : c.at)
          EXPECT_EQ(value->at("at").at(entry.first).asConstString(), entry.second.asConstString()) << c.name;
      } else {
        EXPECT_EQ(Strings(value), c.files) << c.name;
        std::vector<bool> pictures;
        for (const VariantPtr& item : c.items) {
          const int64_t type = client_zell::page_args::Int(item, "type", 0, client_zell::page_args::kIntegers);
          if (type >= ZVChatEdit::CONTENT_TYPE_IMAGE)
            pictures.push_back(type == ZVChatEdit::CONTENT_TYPE_IMAGE);
        }
        EXPECT_EQ(Pictures(value), pictures) << c.name;
      }
    }
  }
}

TEST_F(ChatInputTest, TheSendButtonAndEnterSendTheBoxAndEmptyIt) {
  Box()->appendContent(Text("hello"));
  ASSERT_TRUE(ui_testing::PutPicture(Box(), QString::fromStdString(TestFile("red.png"))));
  model_->actions.clear();
  QTest::mouseClick(Child<QToolButton>("toolbutton_send"), Qt::LeftButton);
  ASSERT_EQ(model_->Codes(), (std::vector<int>{1008, 1009}));
  EXPECT_EQ(model_->actions[0].second->at("text").asConstString(), "hello\n");
  EXPECT_EQ(Strings(model_->actions[1].second), std::vector<std::string>{TestFile("red.png")});
  EXPECT_EQ(Box()->toPlainText(), "");

  Box()->appendContent(Text("again"));
  model_->actions.clear();
  QTest::keyClick(Box(), Qt::Key_Return);
  ASSERT_EQ(model_->Of(1008).size(), 1u);
  EXPECT_EQ(model_->Of(1008)[0]->at("text").asConstString(), "again");
}

TEST_F(ChatInputTest, TheAtButtonTypesAtAndAsksForThePickerAtTheToolbar) {
  Box()->clearContent();
  model_->actions.clear();
  QTest::mouseClick(Child<QToolButton>("toolButton_at"), Qt::LeftButton);
  EXPECT_EQ(Box()->toPlainText(), "@");
  std::vector<VariantPtr> requests = model_->Of(1005);
  ASSERT_FALSE(requests.empty());
  const VariantPtr& request = requests.back();
  EXPECT_TRUE(request->at("show").asBool());
  EXPECT_EQ(request->at("keyword").asConstString(), "");
  const QPoint anchor = ui_->topBar()->mapToGlobal(ui_->topBar()->pos());
  EXPECT_EQ(request->at("popup_px").asInt64(), anchor.x());
  EXPECT_EQ(request->at("popup_py").asInt64(), anchor.y());
}

TEST_F(ChatInputTest, HideRequestsGoOnlyWhileThePickerIsShown) {
  struct Case {
    bool show;
    bool picker_visible;
    bool sent;
  };
  const Case kCases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
  for (const Case& c : kCases) {
    model_->actions.clear();
    Picker()->visible = c.picker_visible;
    ui_->showAtMember(c.show, "li");
    ASSERT_EQ(model_->Of(1005).size(), c.sent ? 1u : 0u) << c.show << c.picker_visible;
    if (c.sent) {
      EXPECT_EQ(model_->Of(1005)[0]->at("show").asBool(), c.show);
      EXPECT_EQ(model_->Of(1005)[0]->at("keyword").asConstString(), "li");
    }
  }
}

TEST_F(ChatInputTest, ThePickerForwardsKeysToTheBoxAndHidesWhenThePageOrBoxTakesFocus) {
  QWidget* picker = Picker()->getWidget();
  EXPECT_EQ(picker->focusProxy(), Box());
  for (QWidget* child : picker->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    EXPECT_EQ(child->focusProxy(), Box());

  Picker()->visible = true;
  manager_->NotifyGotFocus(ui_->GetBrowserId());
  EXPECT_EQ(Picker()->hides, 0);
  manager_->NotifySetFocus(ui_->GetBrowserId());
  EXPECT_EQ(Picker()->hides, 1);
  // Hidden already: nothing more to do.
  manager_->NotifySetFocus(ui_->GetBrowserId());
  EXPECT_EQ(Picker()->hides, 1);

  QFocusEvent focus_out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(Box(), &focus_out);
  EXPECT_GT(Picker()->hides, 1);
}

TEST_F(ChatInputTest, ScreenshotWithHidingBringsTheWindowBackAlsoOnCancel) {
  ScreenShotController* controller = ScreenShotController::Instance();
  Box()->clearContent();
  QTest::mouseClick(Child<QToolButton>("toolButton_cut"), Qt::LeftButton);
  EXPECT_EQ(MainWindow()->calls, std::vector<std::string>{"hide"});
  EXPECT_FALSE(controller->isRunning());
  ASSERT_TRUE(QTest::qWaitFor([controller] { return controller->isRunning(); }, 10000));
  controller->quit(QString());
  EXPECT_EQ(MainWindow()->calls, (std::vector<std::string>{"hide", "show"}));
  EXPECT_EQ(Box()->toPlainText(), "");
  // The flag went with the window's return: a later result shows nothing again.
  QMetaObject::invokeMethod(controller, "signalExited", Q_ARG(QString, QString()));
  EXPECT_EQ(MainWindow()->calls.size(), 2u);
}

TEST_F(ChatInputTest, ScreenshotWithoutHidingStartsAtOnceAndInsertsTheImage) {
  ScreenShotController* controller = ScreenShotController::Instance();
  Box()->clearContent();
  ui_->sendCut();
  EXPECT_TRUE(controller->isRunning());
  controller->uninit();
  QMetaObject::invokeMethod(controller, "signalExited", Q_ARG(QString, QString::fromStdString(TestFile("red.png"))));
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_TRUE(MainWindow()->calls.empty());
  VariantPtr items = Box()->content();
  ASSERT_EQ(items->asConstArray().size(), 1u);
  EXPECT_EQ(items->asConstArray()[0].at("image_path").asConstString(), TestFile("red.png"));

  // With the menu open, the menu hides first and the capture follows.
  ui_->cutMenu()->show();
  ui_->sendCut();
  EXPECT_FALSE(ui_->cutMenu()->isVisible());
  EXPECT_FALSE(controller->isRunning());
  ASSERT_TRUE(QTest::qWaitFor([controller] { return controller->isRunning(); }, 10000));
  controller->quit(QString());
  EXPECT_TRUE(MainWindow()->calls.empty());
}

TEST_F(ChatInputTest, WithoutScreenshotRightsNoCaptureStarts) {
  Set("can_screen_shot", Variant(false));
  ui_->sendCut();
  ui_->sendCutWithHide();
  EXPECT_FALSE(ScreenShotController::Instance()->isRunning());
  EXPECT_TRUE(MainWindow()->calls.empty());
  Set("can_screen_shot", Variant(true));
}

TEST_F(ChatInputTest, DropsOnTheMessageListActAsDropsOnTheBox) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(TestFile("note.txt"))),
                QUrl::fromLocalFile(QString::fromStdString(TestFile("blue.png")))});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  Box()->clearContent();
  model_->actions.clear();
  emit ui_->cefWidget()->onDropEvent(&drop);
  // Once the box has looked at them: the file goes, the image waits in the box.
  ASSERT_TRUE(ui_testing::WaitForBox());
  ASSERT_EQ(model_->Of(1009).size(), 1u);
  EXPECT_EQ(Strings(model_->Of(1009)[0]), std::vector<std::string>{TestFile("note.txt")});
  VariantPtr items = Box()->content();
  ASSERT_EQ(items->asConstArray().size(), 1u);
  EXPECT_EQ(items->asConstArray()[0].at("image_path").asConstString(), TestFile("blue.png"));
}

// A picture dropped on the box and not taken: its window, the pane at its narrowest, says why in a toast whose words,
// the longest of its reasons, all show.
TEST_F(ChatInputTest, APictureNotTakenIsToldWholeInTheNarrowestPane) {
  QTemporaryDir dir;
  const QString cut = dir.filePath("cut.png");
  QByteArray bytes = picture_testing::Written(400, 300, "PNG");
  bytes.truncate(bytes.size() / 2);
  bytes.append("not the rest of a picture");
  ASSERT_TRUE(picture_testing::WriteFile(cut, bytes));
  // Where the box writes what it sends of a picture.
  biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(dir.path().toStdString()));
  window_->resize(client_zell::IMViewUI::kRightMinWidth, kSmallestWindowHeight);
  QApplication::processEvents();
  Box()->clearContent();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(cut)});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  Box()->dropEvent(&drop);
  ASSERT_TRUE(ui_testing::WaitForBox());
  const QString said = QString::fromUtf8("图片已损坏或格式不受支持，已作为文件发送");
  ASSERT_EQ(ui_testing::ShownToasts(window_.get()), QStringList{said});
  client_zell::ToastUI* toast = nullptr;
  for (client_zell::ToastUI* shown : window_->findChildren<client_zell::ToastUI*>())
    toast = shown->isHidden() ? toast : shown;
  ASSERT_NE(toast, nullptr);
  QApplication::processEvents();
  const QImage shot = window_->grab().toImage();
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/chat_box_picture_not_taken.png");
  EXPECT_TRUE(window_->rect().contains(toast->geometry()));
  QLabel* words = nullptr;
  for (QLabel* label : toast->findChildren<QLabel*>())
    words = label->text() == said ? label : words;
  ASSERT_NE(words, nullptr);
  // Wrapped within the label's width, every line within its height.
  const QRect needed = words->fontMetrics().boundingRect(QRect(0, 0, words->width(), 10000), Qt::TextWordWrap, said);
  EXPECT_LE(needed.height(), words->height());
  EXPECT_TRUE(toast->rect().contains(words->geometry()));
  biz::AppContext::Instance().set_tmp_files_dir(base::FilePath());
}

TEST_F(ChatInputTest, TheFilterReportsWhetherTheChatCanBeSeen) {
  auto visible = [this] {
    std::vector<bool> values;
    for (const VariantPtr& value : model_->Of(1028))
      values.push_back(value->asBool());
    model_->actions.clear();
    return values;
  };
  model_->actions.clear();

  // Minimising also hides the window and its children, each an ancestor of the pane: all say not visible.
  window_->setWindowState(Qt::WindowMinimized);
  std::vector<bool> said = visible();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said, std::vector<bool>(said.size(), false));
  window_->setWindowState(Qt::WindowNoState);
  window_->show();
  visible();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window_.get(), &activate);
  EXPECT_EQ(visible(), std::vector<bool>{true});

  // An ancestor hidden and shown again.
  page_->frame->hide();
  EXPECT_EQ(visible(), std::vector<bool>{false});
  page_->frame->show();
  EXPECT_EQ(visible(), std::vector<bool>{true});

  QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
  QApplication::sendEvent(qApp, &inactive);
  EXPECT_EQ(visible(), std::vector<bool>{false});
  EXPECT_FALSE(client_zell::GlobalBridge::Instance()->getAppActived());
  QApplicationStateChangeEvent active(Qt::ApplicationActive);
  QApplication::sendEvent(qApp, &active);
  EXPECT_TRUE(visible().empty());
  EXPECT_TRUE(client_zell::GlobalBridge::Instance()->getAppActived());

  // Activation while the pane is hidden says nothing; no event is ever stopped.
  ui_->hide();
  visible();
  QApplication::sendEvent(window_.get(), &activate);
  EXPECT_TRUE(visible().empty());
  EXPECT_FALSE(ui_->eventFilter(window_.get(), &activate));
  ui_->show();
}

}  // namespace
