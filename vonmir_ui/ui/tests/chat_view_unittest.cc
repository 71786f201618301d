// The chat pane view and widget on Xvfb with its page's browser: what create builds and binds, the event table
// into the view-model's actions, the conversation switch with its draft, the widget's rows and buttons, the
// property setters, the once-a-second check, and a pane's end while its page and registrations live on.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/base/cef_callback.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/patient_decoders.h"
#include "testing/peak_memory.h"
#include "testing/png_chunks.h"
#include "testing/ui_stall.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_reader.h"
#include "vonmir_ui/testing/box_pictures.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_queue.h"
#include "vonmir_ui/ui/easy_float_widget.h"
#include "vonmir_ui/ui/picture_decode_pool.h"
#include "vonmir_ui/ui/title_bar.h"
#include "vonmir_ui/ui_base/base_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/chat_view_test_support.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using chat_view_testing::ChatPaneTest;
using chat_view_testing::Localized;
using chat_view_testing::MainWindow;
using chat_view_testing::RecordingChatViewModel;
using client_zell::ChatViewUI;
using client_zell::PendingChatChildView;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::ZVChatEdit;

using ChatViewTest = ChatPaneTest;

TEST_F(ChatViewTest, CreateBuildsTheChildrenAndBindsTheViewModelBeforeActivatingIt) {
  ASSERT_NE(model_, nullptr);
  EXPECT_TRUE(model_->active());
  // "show_toast" and the 19 properties.
  EXPECT_EQ(model_->Bound(), std::vector<std::string>({"can_at_all",
                                                       "can_endfile",
                                                       "can_paste",
                                                       "can_screen_shot",
                                                       "can_sendcode",
                                                       "can_talk",
                                                       "chat_edit_visible",
                                                       "clipboard",
                                                       "contentAndReplaceAtOpenId",
                                                       "delete_before_at_text",
                                                       "draft",
                                                       "draft_pictures",
                                                       "emoji",
                                                       "error",
                                                       "image",
                                                       "member_at",
                                                       "multi",
                                                       "show_inner_toast",
                                                       "show_toast",
                                                       "type"}));

  auto* title_bar = dynamic_cast<client_zell::TitleBarView*>(view_->getChild("TitleBar"));
  ASSERT_NE(title_bar, nullptr);
  EXPECT_EQ(view_->getChildContainer("TitleBar"), ui_->titleSlot());
  EXPECT_EQ(view_->getChildWidget("TitleBar"), title_bar->getWidget());
  EXPECT_EQ(title_bar->getWidget()->parentWidget(), ui_->titleSlot());

  auto* side_panel = dynamic_cast<PendingChatChildView*>(view_->getChild("SidePanel"));
  ASSERT_NE(side_panel, nullptr);
  ASSERT_TRUE(side_panel->created_with() && side_panel->created_with()->isMap());
  // Below the 52-pixel title bar, without a title row of its own.
  EXPECT_EQ(side_panel->created_with()->at("top").asInt64(), 52);
  EXPECT_FALSE(side_panel->created_with()->at("show_title").asBool());
  EXPECT_EQ(side_panel->getParent(), view_.get());

  auto* rich_text = dynamic_cast<PendingChatChildView*>(view_->getChild("RichTextView"));
  ASSERT_NE(rich_text, nullptr);
  EXPECT_EQ(rich_text->name(), "RichTextView");
  EXPECT_EQ(view_->getChildWidget("RichTextView"), nullptr);
  EXPECT_EQ(view_->getChildContainer("SidePanel"), nullptr);
  EXPECT_EQ(view_->getChild("Other"), nullptr);

  // The pane fills the message page's chat frame.
  EXPECT_EQ(view_->getWidget(), ui_);
  EXPECT_EQ(view_->getContainer(), page_->frame);
  ASSERT_NE(page_->frame->layout(), nullptr);
  EXPECT_EQ(page_->frame->layout()->indexOf(ui_), 0);
}

TEST_F(ChatViewTest, EventsReachTheViewModelAsTheirActionsWithTheSameValue) {
  struct Case {
    int event;
    int action;  // 0: nothing reaches the view-model
  };
  const Case kCases[] = {
      {1006, 0},    {1007, 0},    {1008, 0},    {1009, 1002}, {1010, 0},    {1011, 1004}, {1012, 1005}, {1013, 1006},
      {1015, 1008}, {1016, 1009}, {1017, 1010}, {1018, 1011}, {1019, 1012}, {1020, 1013}, {1021, 1015}, {1022, 1016},
      {1023, 1017}, {1024, 1018}, {1025, 1019}, {1026, 1014}, {1027, 1020}, {1028, 1021}, {1029, 1022}, {1030, 1023},
      {1031, 1024}, {1032, 1025}, {1033, 1026}, {1034, 1027}, {1035, 1028}, {1036, 1029}, {1037, 1030}, {1039, 0},
      {1041, 1031}, {1042, 1032}, {1043, 1033}, {1044, 1034}, {1046, 0},    {999, 0},
  };
  for (const Case& c : kCases) {
    model_->actions.clear();
    VariantPtr value = std::make_shared<Variant>(Variant::Map{{"n", Variant(static_cast<long>(c.event))}});
    view_->notify(c.event, value);
    if (c.action == 0) {
      EXPECT_TRUE(model_->actions.empty()) << c.event;
      continue;
    }
    ASSERT_EQ(model_->actions.size(), 1u) << c.event;
    EXPECT_EQ(model_->actions[0].first, c.action) << c.event;
    // Not a copy: the sender sees what the view-model writes into it.
    EXPECT_EQ(model_->actions[0].second, value) << c.event;
  }
}

TEST_F(ChatViewTest, SwitchingPassesTheBoxTextAsLastDraftAndShowsTheInput) {
  struct Case {
    const char* name;
    std::vector<VariantPtr> items;
    std::string last_draft;
  };
  const std::string image = TestFile("red.png");
  const Case kCases[] = {
      {"empty box", {}, ""},
      // The mention stays as its marker in the text; the image goes beside it.
      {"mention and image",
       {ZVChatEdit::buildTextContent("see "), ZVChatEdit::buildAtContent("Li Lei", "u1"),
        ZVChatEdit::buildTextContent("here"), ZVChatEdit::buildImageContent(QString::fromStdString(image), {})},
       "see @u1 here"},
      {"two paragraphs around an image",
       {ZVChatEdit::buildTextContent("one"), ZVChatEdit::buildImageContent(QString::fromStdString(image), {}),
        ZVChatEdit::buildTextContent("two")},
       "onetwo"},
  };
  for (const Case& c : kCases) {
    Box()->clearContent();
    for (const VariantPtr& item : c.items)
      Box()->appendContent(item);
    // A picture lands once its decoder has made it ready.
    ASSERT_TRUE(ui_testing::WaitForBox());
    ui_->setChatEditVisible(nullptr, std::make_shared<Variant>(false));
    model_->actions.clear();
    VariantPtr record = Map({{"cid", Variant("10001:10002")}, {"type", Variant("single")}});
    view_->notify(client_zell::chat_view::kViewEventSwitchConversation, record);
    EXPECT_TRUE(ui_->textEditFrame()->isVisible()) << c.name;
    ASSERT_EQ(model_->Codes(), std::vector<int>{1007}) << c.name;
    EXPECT_EQ(model_->actions[0].second, record) << c.name;
    EXPECT_EQ(record->at("last_draft").asConstString(), c.last_draft) << c.name;
    EXPECT_EQ(record->at("last_draft_pictures").asConstArray().size(), c.last_draft.empty() ? 0u : 1u) << c.name;
  }
}

// Signing out: the box's text and pictures go to the view-model as the draft to keep, as on switching.
TEST_F(ChatViewTest, KeepingTheDraftHandsTheBoxTextAndPicturesOn) {
  Box()->clearContent();
  Box()->appendContent(ZVChatEdit::buildTextContent("还没发的"));
  const std::string red = TestFile("red.png");
  ASSERT_TRUE(ui_testing::PutPicture(Box(), QString::fromStdString(red)));
  model_->actions.clear();
  view_->notify(client_zell::chat_view::kViewEventKeepDraft, nullptr);
  ASSERT_EQ(model_->Codes(), std::vector<int>{1035});
  EXPECT_EQ(model_->actions[0].second->at("draft").asConstString(), "还没发的");
  Variant pictures = model_->actions[0].second->at("pictures");
  // With its place: after the text's 12 bytes.
  EXPECT_EQ(pictures.dump(),
            Variant(Variant::Array{Variant(Variant::Map{{"path", Variant(red)}, {"at", Variant(12L)}})}).dump());
}

// A kept draft's pictures come back among its text where they stood, and count as the box's from the start: a
// switch away before the decoder has made them ready hands them on as the draft's, and one that does not decode
// goes once it is known.
TEST_F(ChatViewTest, ADraftsPicturesComeBackInPlaceAndCountBeforeTheyShow) {
  const std::string red = TestFile("red.png");
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string broken = folder.filePath("broken.png").toStdString();
  QFile file(QString::fromStdString(broken));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  auto placed = [](const std::string& path, long at) {
    return Variant(Variant::Map{{"path", Variant(path)}, {"at", Variant(at)}});
  };
  auto kinds = [this] {
    std::string seen;
    // Held while walked: the loop keeps only the array, not the content that owns it.
    const VariantPtr content = Box()->content();
    // Any other item is named by its type, so that a failure says what the box held.
    for (const Variant& item : content->asConstArray()) {
      const int64_t type = item.has("type") ? item.at("type").asInt64() : -1;
      if (type == ZVChatEdit::CONTENT_TYPE_IMAGE)
        seen += "[picture]";
      else if (type == ZVChatEdit::CONTENT_TYPE_TEXT && item.has("text"))
        seen += item.at("text").asConstString();
      else
        seen += "[type " + std::to_string(type) + "]";
    }
    return seen;
  };
  // The box's lane is held, as behind a large photo.
  std::promise<void> hold;
  std::shared_future<void> held = hold.get_future().share();
  utility::StartPictureDecode(utility::DecodeLane::kOpened, [held] { held.wait(); });

  Set("draft", Variant("看这张图，好吗"));
  Set("draft_pictures", Variant(Variant::Array{placed(red, 9), placed(broken, 9)}));
  EXPECT_EQ(ui_->draft(), "看这张图，好吗");
  EXPECT_EQ(ui_->draftPictures().dump(), Variant(Variant::Array{placed(red, 9), placed(broken, 9)}).dump());
  model_->actions.clear();
  VariantPtr record = Map({{"cid", Variant("10001:10003")}, {"type", Variant("single")}});
  view_->notify(client_zell::chat_view::kViewEventSwitchConversation, record);
  ASSERT_TRUE(record->has("last_draft_pictures"));
  EXPECT_EQ(Variant(record->at("last_draft_pictures")).dump(),
            Variant(Variant::Array{placed(red, 9), placed(broken, 9)}).dump());

  // Given again, they show in place once made ready; the one that does not decode goes.
  Set("draft", Variant("看这张图，好吗"));
  Set("draft_pictures", Variant(Variant::Array{placed(red, 9), placed(broken, 9)}));
  hold.set_value();
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_EQ(kinds(), "看这张[picture]图，好吗");
  EXPECT_EQ(ui_->draftPictures().dump(), Variant(Variant::Array{placed(red, 9)}).dump());

  // Written to meanwhile, the box keeps what the user wrote and takes the pictures after it.
  Set("draft", Variant("ab"));
  Box()->appendContent(ZVChatEdit::buildTextContent("c"));
  Set("draft_pictures", Variant(Variant::Array{placed(red, 1)}));
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_EQ(kinds(), "abc[picture]");
  Box()->clearContent();
}

TEST_F(ChatViewTest, CursorCopyAndSidePanelEventsAreHandledByTheView) {
  VariantPtr position;
  Variant::Function answer = [&position](VariantPtr value) { position = value; };
  view_->notify(client_zell::chat_view::kViewEventGetCursorPosition, std::make_shared<Variant>(answer));
  ASSERT_TRUE(position && position->isMap());
  EXPECT_EQ(position->at("x").asInt64(), QCursor::pos().x());
  EXPECT_EQ(position->at("y").asInt64(), QCursor::pos().y());

  view_->notify(client_zell::chat_view::kViewEventCopyText, Map({{"text", Variant("复制 this")}}));
  EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard).toStdString(), "复制 this");

  auto* side_panel = static_cast<PendingChatChildView*>(view_->getChild("SidePanel"));
  view_->notify(client_zell::chat_view::kViewEventHideSidePanel, nullptr);
  EXPECT_EQ(side_panel->hides(), 1);

  // Values of the wrong shape do nothing, and nothing throws.
  view_->notify(client_zell::chat_view::kViewEventGetCursorPosition, Map({}));
  view_->notify(client_zell::chat_view::kViewEventGetCursorPosition, nullptr);
  view_->notify(client_zell::chat_view::kViewEventCopyText, Map({{"text", Variant(5L)}}));
  view_->notify(client_zell::chat_view::kViewEventCopyText, Value(Variant("plain")));
  view_->notify(client_zell::chat_view::kViewEventSwitchConversation, Value(Variant(3L)));
  EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard).toStdString(), "复制 this");
  EXPECT_TRUE(model_->Of(1014).empty());
}

TEST_F(ChatViewTest, ShowHideAndDisposeActOnlyOnAWidgetThatExists) {
  auto early = std::make_shared<client_zell::ChatView>();
  early->show();
  early->hide();
  early->dispose();
  EXPECT_EQ(early->getWidget(), nullptr);
  EXPECT_EQ(early->getContainer(), nullptr);

  view_->hide();
  EXPECT_TRUE(ui_->isHidden());
  view_->show();
  EXPECT_FALSE(ui_->isHidden());
  view_->dispose();
  EXPECT_EQ(view_->getWidget(), nullptr);
  view_->dispose();
  view_->show();
  // The child views and the view-model stay.
  EXPECT_NE(view_->getChild("TitleBar"), nullptr);
  view_->notify(1015, Map({}));
  EXPECT_EQ(model_->Of(1008).size(), 1u);
}

TEST_F(ChatViewTest, TheWidgetHasItsRowsButtonsAndPage) {
  EXPECT_EQ(ui_->titleSlot()->height(), 52);
  EXPECT_EQ(ui_->topBar()->height(), 42);
  EXPECT_EQ(ui_->topBar()->objectName(), "text_edit_top_bar");
  EXPECT_EQ(ui_->textEditFrame()->objectName(), "text_edit_frame");
  EXPECT_EQ(Box()->objectName(), "text_edit");
  EXPECT_EQ(Child<ZVChatEdit>("text_edit"), Box());

  struct Case {
    const char* object_name;
    bool shown;
    const char* tooltip_key;
  };
  const Case kCases[] = {
      {"toolButton_emoji", true, "pc_conv_toolbar_button_emoji_tooltip"},
      {"toolButton_likes", false, "pc_conv_toolbar_button_likes_tooltip"},
      {"toolButton_cut", true, "pc_conv_toolbar_button_cut_tooltip"},
      {"toolButton_at", true, "pc_conv_toolbar_button_at_tooltip"},
      {"toolButton_file", true, "pc_conv_toolbar_button_file_tooltip"},
      {"toolButton_conf", true, "pc_conv_toolbar_button_conf_tooltip"},
      {"toolButton_zell", false, "pc_conv_toolbar_button_zell_tooltip"},
      {"toolButton_richText", false, "pc_conv_toolbar_button_rich_text"},
  };
  for (const Case& c : kCases) {
    auto* button = Child<QToolButton>(c.object_name);
    ASSERT_NE(button, nullptr) << c.object_name;
    EXPECT_EQ(button->isVisible(), c.shown) << c.object_name;
    EXPECT_EQ(button->size(), QSize(32, 32)) << c.object_name;
    EXPECT_EQ(button->toolTip().toStdString(), Localized(c.tooltip_key)) << c.object_name;
    EXPECT_EQ(button->font().pixelSize(), 22) << c.object_name;
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << c.object_name;
    // The shown ones sit in the toolbar row.
    if (c.shown) {
      EXPECT_EQ(button->parentWidget(), ui_->topBar()) << c.object_name;
    }
  }
  auto* send = Child<QToolButton>("toolbutton_send");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->size(), QSize(64, 32));
  EXPECT_EQ(send->text().toStdString(), Localized("pc_conv_button_send_message"));
  EXPECT_EQ(send->parentWidget()->height(), 48);

  // The page below the title slot, above the input frame; it takes every gain in height.
  auto* splitter = ui_->findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->orientation(), Qt::Vertical);
  EXPECT_EQ(splitter->handleWidth(), 1);
  ASSERT_EQ(splitter->count(), 2);
  EXPECT_EQ(splitter->widget(1), ui_->textEditFrame());
  QWidget* holder = splitter->widget(0);
  ASSERT_NE(holder->layout(), nullptr);
  EXPECT_EQ(holder->layout()->indexOf(ui_->cefWidget().get()), 0);
  const int frame_height = ui_->textEditFrame()->height();
  window_->resize(900, 900);
  QApplication::processEvents();
  EXPECT_EQ(ui_->textEditFrame()->height(), frame_height);

  CefRefPtr<CefBrowser> browser = ui_->cefWidget()->GetBrowser();
  ASSERT_TRUE(browser);
  const std::string url = "app://desktop.vonmirgov.example/web_content/chat/index.html?isFourColumnMode=true";
  EXPECT_TRUE(web_view_testing::Pump([&] { return browser->GetMainFrame()->GetURL().ToString() == url; }))
      << browser->GetMainFrame()->GetURL().ToString();
  // The page's browser id reached the view-model.
  ASSERT_EQ(model_->Of(1002).size(), 1u);
  EXPECT_EQ(model_->Of(1002)[0]->asInt64(), browser->GetIdentifier());
  EXPECT_EQ(ui_->GetBrowserId(), browser->GetIdentifier());
}

// The hint beside the send button shows whole, left of the button, or not at all: a side panel narrows the box
// below it.
TEST_F(ChatViewTest, TheSendHintShowsWholeOrNotAtAll) {
  window_->resize(900, 700);
  auto panel = std::make_shared<ui_testing::TestView>();
  panel->widget = new QWidget(ui_);
  panel->widget->resize(700, 100);
  ui_->setWidthDeltaViews({panel});
  QLabel* hint = ui_->sendHint();
  auto* send = Child<QToolButton>("toolbutton_send");
  ASSERT_NE(send, nullptr);
  for (const bool panel_shown : {false, true, false}) {
    SCOPED_TRACE(panel_shown);
    panel->widget->setVisible(panel_shown);
    // The rows are laid out again as the X server and the layouts' posted requests come.
    EXPECT_TRUE(web_view_testing::Pump([&] { return hint->isVisible() == !panel_shown; }))
        << "bar " << hint->parentWidget()->width() << " px, hint " << hint->sizeHint().width() << " px, send at "
        << send->x();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (hint->isVisible()) {
      EXPECT_GE(hint->width(), hint->sizeHint().width());
      EXPECT_GE(hint->x(), 0);
      EXPECT_LT(hint->geometry().right(), send->x());
    }
  }
  ui_->setWidthDeltaViews({});
}

TEST_F(ChatViewTest, PropertiesLandOnTheirSetters) {
  auto* at = Child<QToolButton>("toolButton_at");
  auto* file = Child<QToolButton>("toolButton_file");
  auto* conf = Child<QToolButton>("toolButton_conf");
  auto* cut = Child<QToolButton>("toolButton_cut");

  Set("type", Variant("single"));
  EXPECT_FALSE(at->isVisible());
  Set("type", Variant("group"));
  EXPECT_TRUE(at->isVisible());

  // The later of the two setters wins for the file button.
  Set("multi", Variant(true));
  Set("can_endfile", Variant(true));
  EXPECT_TRUE(file->isVisible());
  EXPECT_FALSE(conf->isVisible());
  Set("multi", Variant(false));
  EXPECT_TRUE(conf->isVisible());
  Set("can_endfile", Variant(false));
  EXPECT_FALSE(file->isVisible());

  Set("chat_edit_visible", Variant(false));
  EXPECT_FALSE(ui_->textEditFrame()->isVisible());
  Set("chat_edit_visible", Variant(true));
  EXPECT_TRUE(ui_->textEditFrame()->isVisible());

  Set("can_screen_shot", Variant(false));
  EXPECT_FALSE(cut->isVisible());
  Set("can_screen_shot", Variant(true));
  EXPECT_TRUE(cut->isVisible());

  Box()->clearContent();
  Set("emoji", Variant(Variant::Map{{"emotion", Variant("[smile]")}}));
  Set("member_at", Variant(Variant::Map{{"member_at", Variant("Han Meimei")}, {"uid", Variant("u7")}}));
  EXPECT_EQ(ui_->draft(), "[smile]@u7 ");
  EXPECT_TRUE(Box()->hasFocus() || QApplication::focusWidget() == nullptr);

  Set("draft", Variant("left over"));
  EXPECT_EQ(ui_->draft(), "left over");
  // A draft's pictures without a place go in after its text.
  const std::string red = TestFile("red.png");
  Set("draft_pictures", Variant(Variant::Array{Variant(red), Variant(5L)}));
  // Made ready by the picture decoder, they land afterwards.
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_EQ(ui_->draft(), "left over");
  EXPECT_EQ(ui_->draftPictures().dump(),
            Variant(Variant::Array{Variant(Variant::Map{{"path", Variant(red)}, {"at", Variant(9L)}})}).dump());
  Box()->clearContent();
  Set("draft", Variant("left over"));

  Set("clipboard", Variant(Variant::Map{{"type", Variant("text")}, {"content", Variant("copied")}}));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "copied");
  // An image that is not there leaves the clipboard as it was.
  Set("clipboard", Variant(Variant::Map{{"type", Variant("image")}, {"content", Variant("/nonexistent.png")}}));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "copied");

  Set("error", Variant(Variant::Map{{"result", Variant(false)}, {"reason", Variant("failed")}}));
  Set("error", Variant(Variant::Map{{"result", Variant(true)}, {"reason", Variant("done")}}));
  Set("show_inner_toast", Variant(Variant::Map{{"message", Variant("inner")}, {"messageType", Variant(2L)}}));
  std::vector<VariantPtr> toasts = Toasts();
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[0]->at("message").asConstString(), "failed");
  EXPECT_EQ(toasts[0]->at("messageType").asInt64(), 1);
  EXPECT_EQ(toasts[1]->at("message").asConstString(), "done");
  EXPECT_EQ(toasts[1]->at("messageType").asInt64(), 0);
  EXPECT_EQ(toasts[2]->at("message").asConstString(), "inner");
  EXPECT_EQ(toasts[2]->at("messageType").asInt64(), 2);

  // Values of another shape change nothing and throw nothing.
  const char* kProperties[] = {"emoji",
                               "member_at",
                               "clipboard",
                               "image",
                               "draft",
                               "draft_pictures",
                               "type",
                               "multi",
                               "can_talk",
                               "chat_edit_visible",
                               "show_inner_toast",
                               "contentAndReplaceAtOpenId",
                               "can_paste",
                               "can_endfile",
                               "can_screen_shot",
                               "error"};
  for (const char* property : kProperties) {
    Set(property, Variant(7L));
    Set(property, Variant(Variant::Map{{"other", Variant(1L)}}));
  }
  EXPECT_EQ(ui_->draft(), "left over");
  EXPECT_TRUE(at->isVisible());
  EXPECT_EQ(Toasts().size(), 3u);
}

// The picture the clipboard offers other programs, read from the PNG bytes the copy put there; null when it holds
// none.
QImage OfferedPicture() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasFormat(client_zell::kCopiedPictureFormat))
    return QImage();
  return QImage::fromData(mime->data(client_zell::kCopiedPictureFormat), "PNG");
}

// The toasts that said a picture could not be copied.
size_t NotCopiedToasts(const std::vector<VariantPtr>& toasts) {
  size_t said = 0;
  for (const VariantPtr& toast : toasts)
    said += toast->at("message").asConstString() == client_zell::kPictureNotCopied ? 1 : 0;
  return said;
}

// Waits for the picture decode thread to finish what it was given, then runs what it posted back.
bool CopiesDone() {
  return ui_testing::WaitForUiQueue([] { return client_zell::PictureDecodePool()->activeThreadCount() == 0; }) &&
         cef_testing::FlushThread(TID_UI);
}

// A received picture goes to the clipboard read on the picture decode thread, at its own size as far as the reader
// decodes it within its budget (a JPEG past it scaled as the reader scales it), and only when the reader takes it; a
// text copied meanwhile wins.
TEST_F(ChatViewTest, APictureReachesTheClipboardAtItsSizeOnlyWhenTheReaderTakesIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct Case {
    const char* name;
    QByteArray bytes;
    QSize copied;  // invalid: the clipboard keeps its text
  } cases[] = {
      {"small.png", picture_testing::Written(12, 8, "PNG"), QSize(12, 8)},
      {"claims_12000.jpg", picture_testing::JpegClaiming(12000, 12000), QSize(6000, 6000)},
      {"claims_40000.png", picture_testing::PngClaiming(40000, 40000), QSize()},
      {"claims_65535.gif", picture_testing::GifClaiming(65535, 65535), QSize()},
      {"not_a_picture.png", QByteArray("text, not a picture"), QSize()},
  };
  // About what the reader makes of each picture, not how fast this machine decodes it.
  picture_testing::PatientDecoders patient;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(c.name);
    ASSERT_TRUE(picture_testing::WriteFile(path, c.bytes));
    QApplication::clipboard()->setText("kept");
    Set("clipboard", Variant(Variant::Map{{"type", Variant("image")}, {"content", Variant(path.toStdString())}}));
    ASSERT_TRUE(CopiesDone());
    if (c.copied.isValid()) {
      EXPECT_EQ(OfferedPicture().size(), c.copied);
    } else {
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept");
    }
  }
  Set("clipboard",
      Variant(Variant::Map{{"type", Variant("image")}, {"content", Variant(dir.filePath("small.png").toStdString())}}));
  Set("clipboard", Variant(Variant::Map{{"type", Variant("text")}, {"content", Variant("copied after")}}));
  ASSERT_TRUE(CopiesDone());
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "copied after");
}

// Every received picture's copy stays within the bounds of memory and UI stall, copied at its own size within the
// reader's budget, else as the viewer shows it, or not at all.
TEST_F(ChatViewTest, EveryReceivedPictureIsCopiedBoundedOrNotAtAll) {
  const std::map<std::string, QSize> copied = {
      {"16-bit RGBA PNG of 10000 x 10000", {}},
      {"16-bit grey PNG of 10000 x 10000", {}},
      // Past the budget whole: as the viewer shows it, fitted into the screen.
      {"8-bit RGBA PNG of 10000 x 10000", {800, 800}},
      {"8-bit RGB PNG of 2000 x 1500", {2000, 1500}},
      {"progressive JPEG of 640 x 480", {640, 480}},
      // A JPEG past the budget at its size, as the reader scales it to fit.
      {"progressive JPEG claiming 5000 x 5000", {5000, 5000}},
      {"JPEG claiming 10000 x 10000", {5000, 5000}},
      {"JPEG claiming 20000 x 20000", {5000, 5000}},
      {"JPEG claiming 65000 x 65000", {}},
      {"progressive JPEG of 20000 x 20000 behind a marker without a length", {}},
      {"animated PNG of 2000 x 2000 claiming 5000 frames", {2000, 2000}},
      {"PNG claiming 20000 x 20000", {}},
      {"PNG claiming 65000 x 65000", {}},
      // Its first frame alone is past what the reader decodes at any fit.
      {"GIF of 20 frames of 5700 x 5700", {}},
      {"GIF of 200 frames of 400 x 300", {400, 300}},
      {"GIF of 4000 x 4000 after a comment of 300 KB", {}},
      {"icon holding a PNG of 20000 x 20000", {}},
      {"GIF of 100,000 frames of 1 x 1", {1, 1}},
      {"GIF of 650,000 frames of 1 x 1", {1, 1}},
      {"progressive JPEG of 6000 x 6000 in 10,000 scans", {}},
      {"GIF of 7090 x 7090 whose frame restores what it covered", {}},
      {"interlaced 8-bit RGBA PNG of 6300 x 6300", {}},
      {"animated PNG of 64 x 64 claiming 2000 frames", {64, 64}},
      // Copied when their decoder gets through them within its limits, else not at all.
      {"PNG of 64 x 64 with 1 GB of compressed text before its data", {64, 64}},
      {"PNG of 64 x 64 with 1 GB of compressed text after its data", {64, 64}},
      {"PNG of 64 x 64 with 500 MB of compressed international text before its data", {64, 64}},
      {"PNG of 64 x 64 with 500 MB of compressed international text after its data", {64, 64}},
      {"lossless WebP of 7000 x 7000", {}},
      {"animated PNG of 64 x 64 telling 1 frame among 3", {64, 64}},
      {"JPEG behind 31 MB of markers", {64, 64}},
      {"JPEG of 64 x 64 with a colour profile of 32 MB", {64, 64}},
      {"AVIF whose brand lies past byte 32", {}},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int made = 0;
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    const auto found = copied.find(picture.name);
    ASSERT_NE(found, copied.end());
    const QString path = dir.filePath("received-" + QString::number(++made));
    ASSERT_TRUE(picture_testing::WriteFile(path, picture.bytes));
    QApplication::clipboard()->setText("kept");
    double stall_ms = 0;
    const double growth = peak_memory::PeakGrowthMb([&] {
      ui_stall::UiStallMeter meter;
      Set("clipboard", Variant(Variant::Map{{"type", Variant("image")}, {"content", Variant(path.toStdString())}}));
      EXPECT_TRUE(CopiesDone());
      stall_ms = meter.LongestStallMs();
    });
    const bool refused_within_limits =
        !picture.counted_by_the_reader && QApplication::clipboard()->text().toStdString() == "kept";
    if (found->second.isValid() && !refused_within_limits) {
      EXPECT_EQ(OfferedPicture().size(), found->second);
    } else {
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept");
    }
    EXPECT_LT(growth, picture_testing::kMostGrowthMb);
    EXPECT_LT(stall_ms, picture_testing::kLongestStallMs);
  }
}

// A copied picture is offered as PNG bytes encoded on the decode thread, in that format alone: a paste in another
// program reads them as they are, and nothing is left for the UI thread to encode on request. The bytes are the
// picture.
TEST_F(ChatViewTest, ACopiedPictureIsOfferedAsPngBytesMadeWhenCopied) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage photo(2400, 1600, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x)
      photo.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + y / 256) * 16 % 256));
  const QString path = dir.filePath("photo.jpg");
  ASSERT_TRUE(photo.save(path, "JPG", 95));
  picture_testing::PatientDecoders patient;
  Set("clipboard", Variant(Variant::Map{{"type", Variant("image")}, {"content", Variant(path.toStdString())}}));
  ASSERT_TRUE(CopiesDone());

  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->formats(), QStringList{client_zell::kCopiedPictureFormat});
  EXPECT_FALSE(mime->hasImage());
  const QImage pasted = OfferedPicture();
  // At its own size.
  ASSERT_EQ(pasted.size(), photo.size());
  const QImage expected = utility::ReadPicture(path).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32), expected);
}

// A BMP of one colour in 8-bit run-length coding, `width` x `height`: a few bytes, every row coded.
QByteArray RunLengthBmp(int width, int height) {
  QByteArray runs;
  for (int y = 0; y < height; ++y) {
    for (int left = width; left > 0; left -= 255) {
      runs.append(static_cast<char>(std::min(left, 255)));
      runs.append('\x01');
    }
    runs.append('\0').append('\0');
  }
  runs.append('\0').append('\x01');
  QByteArray bmp(54, '\0');
  const auto put = [&bmp](int at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
      bmp[at + i] = static_cast<char>(value >> (8 * i));
  };
  const QByteArray palette = QByteArray("\x20\x40\xc0\0\x40\xa0\x30\0", 8);
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, 54 + palette.size() + runs.size(), 4);
  put(10, 54 + palette.size(), 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, 8, 2);
  put(30, 1, 4);  // run-length coded, 8 bits
  put(34, runs.size(), 4);
  put(46, 2, 4);
  return bmp + palette + runs;
}

// An interlaced 8-bit RGB PNG of `side` x `side`, every pixel black: the data of its seven passes.
QByteArray InterlacedPng(int side) {
  static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  int64_t data = 0;
  for (int pass = 0; pass < 7; ++pass) {
    const int64_t columns = (side - kStart[pass][0] + kStep[pass][0] - 1) / kStep[pass][0];
    const int64_t rows = (side - kStart[pass][1] + kStep[pass][1] - 1) / kStep[pass][1];
    if (columns > 0 && rows > 0)
      data += rows * (1 + columns * 3);
  }
  std::string header = png_chunks::Header(side, side, 8, png_chunks::Colour::kRgb);
  header[12] = 1;  // Adam7
  return QByteArray(png_chunks::kSignature, png_chunks::kSignatureSize) +
         picture_testing::PngChunk("IHDR", QByteArray::fromStdString(header)) +
         picture_testing::PngChunk("IDAT", picture_testing::ZlibOfZeros(data)) +
         picture_testing::PngChunk("IEND", QByteArray());
}

// A lossless WebP's header claiming `side` x `side`, its data cut short.
QByteArray WebpClaiming(int side) {
  QByteArray vp8l("\x2f", 1);
  const uint32_t sides = static_cast<uint32_t>(side - 1) | (static_cast<uint32_t>(side - 1) << 14);
  for (int i = 0; i < 4; ++i)
    vp8l.append(static_cast<char>(sides >> (8 * i)));
  vp8l.append(QByteArray(64, '\0'));
  const auto little = [](uint32_t value) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
      bytes.append(static_cast<char>(value >> (8 * i)));
    return bytes;
  };
  const QByteArray chunk = QByteArray("VP8L") + little(vp8l.size()) + vp8l;
  return QByteArray("RIFF") + little(4 + chunk.size()) + QByteArray("WEBP") + chunk;
}

// Large pictures a viewer is given: each is copied at its size or as the viewer would show it, or the user is told
// that it cannot be copied; the clipboard never stays as it was without a word.
TEST_F(ChatViewTest, ALargePictureIsCopiedOrSaidNotToBe) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"gif of 20 frames of 5700 x 5700", picture_testing::GifOfFrames(5700, 5700, 20)},
      {"run-length BMP of 6300 x 6300", RunLengthBmp(6300, 6300)},
      {"BMP claiming 6300 x 6300", picture_testing::BmpClaiming(6300, 6300)},
      {"interlaced PNG of 6300 x 6300", InterlacedPng(6300)},
      {"WebP claiming 7000 x 7000", WebpClaiming(7000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(c.name);
    ASSERT_TRUE(picture_testing::WriteFile(path, c.bytes));
    QApplication::clipboard()->setText("kept");
    const size_t said = NotCopiedToasts(Toasts());
    Set("clipboard", Variant(Variant::Map{{"type", Variant("image")}, {"content", Variant(path.toStdString())}}));
    ASSERT_TRUE(CopiesDone());
    const QImage copied = OfferedPicture();
    const bool told = NotCopiedToasts(Toasts()) == said + 1;
    EXPECT_NE(copied.isNull(), !told) << "copied " << !copied.isNull() << ", told " << told;
    if (!copied.isNull()) {
      EXPECT_LE(copied.width(), 7000);
      EXPECT_LE(copied.height(), 7000);
    } else {
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept");
    }
  }
}

TEST_F(ChatViewTest, CannotTalkDisablesTheInputAndUnbindsTheScreenshotMenu) {
  const char* kDisabled[] = {"toolButton_emoji", "toolButton_cut",  "toolButton_at",  "toolButton_file",
                             "toolButton_conf",  "toolButton_zell", "toolbutton_send"};
  Box()->appendContent(ZVChatEdit::buildTextContent("typed"));
  Set("can_talk", Variant(false));
  EXPECT_FALSE(Box()->isEnabled());
  for (const char* name : kDisabled)
    EXPECT_FALSE(Child(name)->isEnabled()) << name;
  EXPECT_TRUE(Child("toolButton_likes")->isEnabled());
  EXPECT_TRUE(Child("toolButton_richText")->isEnabled());
  // The user's text stays: a switch away stores it as the draft, and it is there again once talking.
  EXPECT_EQ(ui_->draft(), "typed");
  EXPECT_EQ(Box()->placeholderText().toStdString(), Localized("pc_im_cant_talk"));
  EXPECT_NE(Box()->placeholderText().toStdString(), "pc_im_cant_talk");

  // Hovering the screenshot button shows no menu; once talking again it does.
  QWidget* cut = Child("toolButton_cut");
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(cut, &enter);
  QTest::qWait(700);
  EXPECT_FALSE(ui_->cutMenu()->isVisible());

  Set("can_talk", Variant(true));
  EXPECT_TRUE(Box()->isEnabled());
  EXPECT_EQ(ui_->draft(), "typed");
  for (const char* name : kDisabled)
    EXPECT_TRUE(Child(name)->isEnabled()) << name;
  EXPECT_TRUE(Box()->placeholderText().isEmpty());
  QApplication::sendEvent(cut, &enter);
  EXPECT_TRUE(QTest::qWaitFor([this] { return ui_->cutMenu()->isVisible(); }, 10000));
  ui_->cutMenu()->hide();
}

TEST_F(ChatViewTest, AViewModelThatOutlivesItsViewReachesNoWidget) {
  Box()->clearContent();
  // The view goes without disposing of its widget, which its window still holds.
  view_.reset();
  Set("draft", Variant("after the view"));
  Set("can_talk", Variant(false));
  EXPECT_EQ(ui_->draft(), "");
  EXPECT_TRUE(Box()->isEnabled());
}

TEST_F(ChatViewTest, LoadedContentBecomesMentionsWithNothingToUndo) {
  struct Case {
    Variant::Map open_ids;
    std::string draft;
  };
  const Case kCases[] = {
      {{}, "hello @u1 and more"},
      {{{"u1", Variant("Li Lei")}}, "hello @u1 and more"},
  };
  for (const Case& c : kCases) {
    Box()->clearContent();
    Set("contentAndReplaceAtOpenId",
        Variant(Variant::Map{{"content", Variant("hello @u1 and more")}, {"open_id_map", Variant(c.open_ids)}}));
    EXPECT_EQ(ui_->draft(), c.draft);
    EXPECT_TRUE(Box()->textCursor().atEnd());
    EXPECT_FALSE(Box()->document()->isUndoAvailable());
    EXPECT_FALSE(Box()->document()->isRedoAvailable());
    VariantPtr items = Box()->content();
    size_t mentions = 0;
    for (const Variant& item : items->asConstArray())
      mentions += item.at("type").asInt64() == ZVChatEdit::CONTENT_TYPE_AT ? 1 : 0;
    EXPECT_EQ(mentions, c.open_ids.size());
  }
}

TEST_F(ChatViewTest, TheSystemCheckNoticesASleepAndEverySixtyFirstTick) {
  model_->actions.clear();
  ui_->onSystemDetect();
  EXPECT_TRUE(model_->Of(1033).empty());
  // A gap of more than a minute: the computer slept.
  now_ += 61;
  ui_->onSystemDetect();
  EXPECT_EQ(model_->Of(1033).size(), 1u);
  // A gap of exactly a minute is no sleep.
  now_ += 60;
  ui_->onSystemDetect();
  EXPECT_EQ(model_->Of(1033).size(), 1u);
  // Three ticks so far; the 61st sends again, the next 60 do not.
  for (int tick = 4; tick <= 61; ++tick) {
    ++now_;
    ui_->onSystemDetect();
    EXPECT_EQ(model_->Of(1033).size(), tick == 61 ? 2u : 1u) << tick;
  }
  for (int tick = 1; tick <= 60; ++tick) {
    ++now_;
    ui_->onSystemDetect();
  }
  EXPECT_EQ(model_->Of(1033).size(), 2u);
  ++now_;
  ui_->onSystemDetect();
  EXPECT_EQ(model_->Of(1033).size(), 3u);
}

TEST_F(ChatViewTest, ASecondPaneStartsNoSecondCheck) {
  QTimer* timer = ChatViewUI::SystemTimer();
  ASSERT_NE(timer, nullptr);
  auto second_page = std::make_shared<chat_view_testing::MessagePage>();
  second_page->frame = new QWidget(window_.get());
  auto second = std::make_shared<client_zell::ChatView>();
  const size_t browsers = cef_testing::BrowserCount();
  second->create(std::weak_ptr<client_zell::View>(second_page), std::make_shared<Variant>(Variant::Map()));
  ASSERT_TRUE(web_view_testing::Pump([&] { return cef_testing::BrowserCount() > browsers; }));
  RecordingChatViewModel* second_model = chat_view_testing::LastViewModel().get();
  EXPECT_EQ(ChatViewUI::SystemTimer(), timer);
  EXPECT_EQ(timer->interval(), 1000);
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  model_->actions.clear();
  second_model->actions.clear();
  now_ += 120;
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  // One check for the process: exactly one pane noticed.
  EXPECT_EQ(model_->Of(1033).size() + second_model->Of(1033).size(), 1u);
  // The second pane's page ends with it: the test ends once its browser has closed, leaving nothing in flight.
  second->dispose();
  EXPECT_TRUE(web_view_testing::Pump([&] { return cef_testing::BrowserCount() == browsers; }));
}

TEST_F(ChatViewTest, ThePageTakesItsTwentyFiveEventsInTheOrderFiredFromAnyThread) {
  const std::vector<std::string>& names = ChatViewUI::PageEventNames();
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 25u);
  EXPECT_EQ(names.front(), "openapi.event.emit");
  EXPECT_EQ(names[3], "im.message.receiveMsgs");
  EXPECT_EQ(names[8], "im.message.sendStatusChange");
  EXPECT_EQ(names.back(), "interactive.card.cardInfoChange");
  renderer_->Take();
  // The view-model's IM handlers fire from the file-background thread.
  ASSERT_TRUE(CefPostTask(TID_FILE_BACKGROUND, cef_base::Closure([] {
                            const std::vector<std::string>& all = ChatViewUI::PageEventNames();
                            for (size_t i = 0; i < all.size(); ++i) {
                              CefRefPtr<CefListValue> items = CefListValue::Create();
                              items->SetInt(0, static_cast<int>(i));
                              client_zell::CefJsEventCenter::Instance().FireEvent(all[i], items);
                              client_zell::CefJsEventCenter::Instance().FireEvent("im.not.forTheChat",
                                                                                  CefListValue::Create());
                            }
                          })));
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  ASSERT_TRUE(web_view_testing::Pump([this] { return renderer_->Count() >= 25; }));
  web_view_testing::Settle();
  std::vector<std::string> expected;
  for (size_t i = 0; i < names.size(); ++i)
    expected.push_back(std::to_string(ui_->GetBrowserId()) + " [\"" + names[i] + "\",[" + std::to_string(i) + "]]");
  EXPECT_EQ(renderer_->Take(), expected);
}

TEST_F(ChatViewTest, PivotEventsForThePageReachTheBoundViewModel) {
  const int browser_id = ui_->GetBrowserId();
  auto args = std::make_shared<Variant>(Variant::Map{{"cid", Variant("c1")}, {"localid", Variant("l1")}});
  vonmir_jsapi_pivot::JSApiPivotCore::Instance().NotifyEvent(vonmir_jsapi_pivot::MessageEventUpdateMessageFilePath,
                                                             args, browser_id, 0, nullptr, nullptr);
  web_view_testing::Settle();
  ASSERT_EQ(model_->pivot_events.size(), 1u);
  EXPECT_EQ(model_->pivot_events[0].first, 45);
  EXPECT_EQ(model_->pivot_events[0].second, args);
}

TEST_F(ChatViewTest, ThePaneDrawsItsTitleToolbarBoxAndSendRow) {
  client_zell::View* title_bar = view_->getChild("TitleBar");
  title_bar->notify(client_zell::title_bar_view::kViewEventUpdateInfo, Map({{"type", Variant("group")},
                                                                            {"cid", Variant("g1")},
                                                                            {"parent_cid", Variant("")},
                                                                            {"title", Variant("项目协调群")},
                                                                            {"avatar_media_id", Variant("")}}));
  Set("type", Variant("group"));
  Box()->appendContent(ZVChatEdit::buildTextContent("明天上午十点开会，请准时参加 "));
  Box()->appendContent(ZVChatEdit::buildAtContent("李雷", "u1"));
  QApplication::processEvents();
  const QImage shot = ui_->grab().toImage();
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/chat_pane.png");
  ASSERT_EQ(shot.size(), ui_->size());
  // The splitter's one-pixel line runs across the pane right above the input frame.
  const int line = ui_->textEditFrame()->mapTo(ui_, QPoint(0, 0)).y() - 1;
  EXPECT_GT(ui_testing::CountPixels(shot, QRect(0, line, shot.width(), 1), QColor("#DDDDDD")), shot.width() / 2);
  // The toolbar's four shown icons have ink, from the left; the send button's grey border sits at the right.
  auto inked = [&shot](const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        count += qGray(shot.pixel(x, y)) < 160;
    return count;
  };
  const QRect emoji(Child("toolButton_emoji")->mapTo(ui_, QPoint(0, 0)), QSize(32, 32));
  EXPECT_GT(inked(emoji), 20);
  QWidget* send = Child("toolbutton_send");
  const QRect send_area(send->mapTo(ui_, QPoint(0, 0)), send->size());
  EXPECT_GT(ui_testing::CountPixels(shot, send_area, QColor("#bbbbbb")), 40);
  EXPECT_GT(send_area.left(), shot.width() - 100);
}

TEST_F(ChatViewTest, AnEndedPaneIsReachedByNoPageEventHostEventOrFocusNotice) {
  CefRefPtr<client_zell::ZVCefView> page = ui_->cefWidget();
  const int browser_id = ui_->GetBrowserId();
  view_->dispose();
  web_view_testing::Settle();
  model_->actions.clear();
  // Its handlers went with the pane.
  page->OnHandlerEvent(
      "copy_msg", client_zell::VariantToLDict(Variant(Variant::Map{{"cid", Variant("c")}, {"mid", Variant("m")}})));
  // Its page went too, and so did its registrations: these reach nothing and touch no freed memory.
  page = nullptr;
  web_view_testing::Settle();
  client_zell::CefJsEventCenter::Instance().FireEvent("im.message.receiveMsgs", CefListValue::Create());
  manager_->NotifySetFocus(browser_id);
  web_view_testing::Settle();
  EXPECT_TRUE(model_->actions.empty());
}

}  // namespace
