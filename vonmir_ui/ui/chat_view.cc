/*
 * Routes numbered view events to the view-model and brings its property changes back to the pane
 * widget, using two static tables. notify answers a few events on the spot and looks up the rest
 * by their offset from the first event, passing the event's value on unchanged. bind connects each
 * property row to its widget setter through a weak reference. create has to run first: it makes
 * the widget, then the children placed in or below it, and only then the view-model. Until then
 * the widget pointer is null, and calls that need it do nothing.
 */
#include "vonmir_ui/ui/chat_view.h"

#include <cstdint>
#include <functional>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QCursor>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_ui/ui/chat_view_ui.h"
#include "vonmir_ui/ui/title_bar.h"
#include "vonmir_ui/ui_base/delete_screen.h"

namespace client_zell {

namespace {

const char kTitleBar[] = "TitleBar";
const char kSidePanel[] = "SidePanel";
const char kRichTextView[] = "RichTextView";

// An event the view handles itself or ignores.
constexpr int kNone = 0;
// Comes from the base view-model's actions, while the table's other actions are the chat
// view-model's own.
constexpr int kActionSetBrowserID = base_view_mode::kActionSetBrowserID;  // 1002

constexpr int kFirstEvent = base_event::kViewEventShowToast;  // 1007
// These two bounds give both the table's length and the range notify accepts. Raising the last one
// without adding a row still compiles: the missing row is zero, which is kNone, so the new event
// would be dropped silently. A row inserted out of place shifts the action of each event after it.
constexpr int kLastEvent = chat_view::kViewEventKeepDraft;    // 1045

// The action each event from 1007 to 1044 becomes; kNone for the events the view handles itself or ignores.
// 1026 and 1021 to 1025 are out of step with their neighbours.
constexpr int kActions[kLastEvent - kFirstEvent + 1] = {
    kNone,                                          // 1007 show toast, handled
    kNone,                                          // 1008 ignored
    kActionSetBrowserID,                            // 1009
    kNone,                                          // 1010 ignored
    chat_view_mode::kActionShowEmojiPopup,          // 1011
    chat_view_mode::kActionShowMemberAtPopup,       // 1012
    chat_view_mode::kActionOpenBroadCast,           // 1013
    kNone,                                          // 1014 switch conversation, handled
    chat_view_mode::kActionSendText,                // 1015
    chat_view_mode::kActionSendFiles,               // 1016
    chat_view_mode::kActionSendDocFiles,            // 1017
    chat_view_mode::kActionCreateConference,        // 1018
    chat_view_mode::kActionSetReplyState,           // 1019
    chat_view_mode::kActionSendForward,             // 1020
    chat_view_mode::kActionAddMembers,              // 1021
    chat_view_mode::kActionAddGroupAdmin,           // 1022
    chat_view_mode::kActionAddSilencedMember,       // 1023
    chat_view_mode::kActionAddSilencedWhiteMember,  // 1024
    chat_view_mode::kActionSelectUsers,             // 1025
    chat_view_mode::kActionCopyMessage,             // 1026
    chat_view_mode::kActionSaveImage,               // 1027
    chat_view_mode::kActionDownload,                // 1028
    chat_view_mode::kActionOpenImageViewer,         // 1029
    chat_view_mode::kActionOpenImageViewerByUrl,    // 1030
    chat_view_mode::kActionOpenVideoViewer,         // 1031
    chat_view_mode::kActionOpenReadStatusViewer,    // 1032
    chat_view_mode::kActionOpenCreateZellPanel,     // 1033
    chat_view_mode::kActionCloseCreateZellPanel,    // 1034
    chat_view_mode::kActionSetVisible,              // 1035
    chat_view_mode::kActionSendLikes,               // 1036
    chat_view_mode::kActionSendCard,                // 1037
    kNone,                                          // 1038 cursor position, handled
    kNone,                                          // 1039 hide side panel, handled
    kNone,                                          // 1040 copy text, handled
    chat_view_mode::kActionSendZell,                // 1041
    chat_view_mode::kActionOpenImageViewerEx,       // 1042
    chat_view_mode::kActionNotifySystemState,       // 1043
    chat_view_mode::kActionShowRichTextView,        // 1044
    kNone,                                          // 1045 keep the draft, handled
};

using Setter = void (ChatViewUI::*)(VariantPtr, VariantPtr);

// The properties in their binding order. The file button's is spelt "can_endfile".
const struct {
  const char* property;
  Setter setter;
} kProperties[] = {
    {"emoji", &ChatViewUI::setEmoji},
    {"member_at", &ChatViewUI::setMemberAt},
    {"delete_before_at_text", &ChatViewUI::SetDeleteBeforeAtText},
    {"clipboard", &ChatViewUI::setClipboard},
    {"image", &ChatViewUI::setImage},
    {"draft", &ChatViewUI::setDraft},
    {"draft_pictures", &ChatViewUI::setDraftPictures},
    {"type", &ChatViewUI::setType},
    {"multi", &ChatViewUI::setMulti},
    {"can_at_all", &ChatViewUI::setCanAtAll},
    {"can_talk", &ChatViewUI::setCanTalk},
    {"chat_edit_visible", &ChatViewUI::setChatEditVisible},
    {"show_inner_toast", &ChatViewUI::showInnerToast},
    {"contentAndReplaceAtOpenId", &ChatViewUI::setContentAndReplaceAtOpenId},
    {"can_paste", &ChatViewUI::setCanPaste},
    {"can_endfile", &ChatViewUI::setCanSendFile},
    {"can_screen_shot", &ChatViewUI::setCanScreenShot},
    {"can_sendcode", &ChatViewUI::setCanSendCode},
    {"error", &ChatViewUI::setError},
};

// The registered screen of a child view, or a stand-in where none is.
std::shared_ptr<BaseQtView> MakeChild(const char* name) {
  auto child = std::dynamic_pointer_cast<BaseQtView>(ChildViewFactory::Instance().createObject(name));
  // Reached for an unregistered name and also for an object that is not a BaseQtView, since the
  // cast then gives null. The result is therefore never null, and create() calls into it without a
  // check.
  if (!child)
    child = std::make_shared<PendingChatChildView>(name);
  return child;
}

}  // namespace

void PendingChatChildView::create(VariantPtr value) {
  // The shared value itself is kept, not a copy, so created_with() also shows what is written into
  // it later.
  created_with_ = value;
  LOG(INFO) << name_ << " is not available yet";
}

ChatView::ChatView() = default;

ChatView::~ChatView() = default;

QWidget* ChatView::getWidget() {
  return ui_;
}

QWidget* ChatView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void ChatView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // The view owns the view-model, which may outlive it in a task still under way.
  const std::weak_ptr<ChatView> weak = WeakSelf(this);
  for (const auto& row : kProperties) {
    const Setter setter = row.setter;
    // Locking keeps the view alive until the setter returns. A change that arrives when the view
    // is gone, or has no widget, is dropped. The setter is captured by value, so each binding
    // keeps its own row's.
    view_model->bind(row.property, [weak, setter](VariantPtr old_value, VariantPtr new_value) {
      std::shared_ptr<ChatView> view = weak.lock();
      if (view && view->ui_)
        (view->ui_->*setter)(old_value, new_value);
    });
  }
}

// Needs the view to be held by a shared_ptr already, because of shared_from_this(). A repeated
// call keeps the existing widget and children but makes, binds and activates another view-model.
void ChatView::create(VariantPtr value) {
  if (!ui_) {
    BaseQtView* parent = getParentQt();
    ui_ = new ChatViewUI(parent ? parent->getChildContainer("ChatView") : nullptr);
    ui_->createQt(shared_from_this(), value);
  }
  if (!title_bar_view_) {
    title_bar_view_ = std::make_shared<TitleBarView>();
    // The child gets a weak reference to its parent: the view already owns the child, and a strong
    // one back would keep both alive for good. The widget is made earlier because
    // getChildContainer has a title slot to give only once ui_ is set.
    title_bar_view_->create(std::weak_ptr<View>(shared_from_this()), value);
  }
  if (!side_panel_) {
    side_panel_ = MakeChild(kSidePanel);
    // The panel slides in below the title bar, without a title row of its own.
    int64_t top = 0;
    // Needs the title bar made above; without its widget the panel starts at 0. With the bar at y
    // 10 and 50 high, top is 60.
    if (QWidget* title_bar = getChildWidget(kTitleBar))
      top = title_bar->y() + title_bar->height();
    Variant::Map placement;
    placement["top"] = Variant(static_cast<long>(top));
    placement["show_title"] = Variant(false);
    side_panel_->create(std::weak_ptr<View>(shared_from_this()), std::make_shared<Variant>(placement));
    ui_->setWidthDeltaViews({side_panel_});
  }
  if (!rich_text_view_) {
    rich_text_view_ = MakeChild(kRichTextView);
    rich_text_view_->create(std::weak_ptr<View>(shared_from_this()), value);
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject("ChatViewModel");
  if (!view_model) {
    // The widget and children made above stay, so events the view handles itself, such as the
    // toast, still work.
    LOG(ERROR) << "ChatView::create: no ChatViewModel";
    return;
  }
  // Bound before activation: an active view-model takes no bindings and fires only while active.
  bind(view_model);
  activate();
}

void ChatView::show() {
  if (ui_)
    ui_->show();
}

void ChatView::hide() {
  if (ui_)
    ui_->hide();
}

void ChatView::dispose() {
  DeleteScreen(ui_);
}

void ChatView::notify(int event, VariantPtr value) {
  // Guards the table index below: 1006 would read row -1, and 1046 would read row 39 of a table
  // whose last row is 38.
  if (event < kFirstEvent || event > kLastEvent)
    return;
  switch (event) {
    case base_event::kViewEventShowToast:
      if (ui_)
        ui_->showToast(value);
      return;
    case chat_view::kViewEventSwitchConversation:
      switchConversation(value);
      return;
    case chat_view::kViewEventGetCursorPosition:
      answerCursorPosition(value);
      return;
    case chat_view::kViewEventHideSidePanel:
      if (side_panel_)
        side_panel_->hide();
      return;
    case chat_view::kViewEventCopyText:
      copyText(value);
      return;
    case chat_view::kViewEventKeepDraft:
      // Reads the box as it is now into a new map; the event's own value is not used. Without a
      // view-model or a widget nothing is kept.
      if (ViewModelPtr model = viewModel(); model && ui_)
        model->action(chat_view_mode::kActionKeepDraft,
                      std::make_shared<Variant>(
                          Variant::Map{{"draft", Variant(ui_->draft())}, {"pictures", ui_->draftPictures()}}));
      return;
    default:
      break;
  }
  // Event 1015 gives row 8, kActionSendText. Handled events have returned from the switch, so the
  // kNone rows met here are those of 1008 and 1010.
  const int action = kActions[event - kFirstEvent];
  if (action == kNone)
    return;
  // The same shared value: what the view-model writes into it, the sender sees.
  if (ViewModelPtr model = viewModel())
    model->action(action, value);
}

// The pointer is borrowed: the view keeps ownership, and it is null for an unknown name or before
// create().
View* ChatView::getChild(std::string name) {
  if (name == kTitleBar)
    return title_bar_view_.get();
  if (name == kSidePanel)
    return side_panel_.get();
  if (name == kRichTextView)
    return rich_text_view_.get();
  return nullptr;
}

QWidget* ChatView::getChildContainer(std::string name) {
  if (name == kTitleBar && ui_)
    return ui_->titleSlot();
  return nullptr;
}

QWidget* ChatView::getChildWidget(std::string name) {
  if (name == kTitleBar && title_bar_view_)
    return title_bar_view_->getWidget();
  if (name == kSidePanel && side_panel_)
    return side_panel_->getWidget();
  return nullptr;
}

void ChatView::switchConversation(VariantPtr value) {
  if (ui_) {
    // Calls the setter directly, as a property change would, with no old value to pass.
    ui_->setChatEditVisible(nullptr, std::make_shared<Variant>(true));
    // The box's text and pictures are the draft of the conversation being left; the view-model stores them.
    if (value && value->isMap()) {
      // Written into the event's own map before the action below, which carries that same value to
      // the view-model. With a null value or one that is not a map, the switch still goes ahead,
      // but without a draft.
      ProtoWriter(proto_define::swtich_conversation, value).set_string("last_draft", ui_->draft());
      (*value)["last_draft_pictures"] = ui_->draftPictures();
    }
  }
  if (ViewModelPtr model = viewModel())
    model->action(chat_view_mode::kActionSwitchConversation, value);
  if (ui_)
    ui_->focusBox();
}

void ChatView::answerCursorPosition(VariantPtr value) {
  // The value is itself the callback. It is called before notify returns, with the pointer's
  // position in screen coordinates.
  if (!value || !value->isFunction() || !value->asFunction())
    return;
  const QPoint point = QCursor::pos();
  Variant::Map position;
  position["x"] = Variant(static_cast<long>(point.x()));
  position["y"] = Variant(static_cast<long>(point.y()));
  value->asFunction()(std::make_shared<Variant>(position));
}

void ChatView::copyText(VariantPtr value) {
  // The order matters: at("text") is reached only once the value is known to be a map with that
  // key. An empty string passes and replaces what the clipboard held.
  if (!value || !value->isMap() || !value->has("text") || !value->at("text").isString())
    return;
  QApplication::clipboard()->setText(QString::fromStdString(value->at("text").asConstString()), QClipboard::Clipboard);
}

}  // namespace client_zell
