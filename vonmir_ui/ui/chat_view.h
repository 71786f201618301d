// The chat pane view "MainView.IMView.ChatView": the switchboard between the pane widget (ChatViewUI), its
// child views "TitleBar", "SidePanel" and "RichTextView", and its view-model "ChatViewModel". View events from
// the widget, the chat page and other screens become view-model actions; the view-model's 18 properties come
// back to the widget's setters. UI thread only.
#ifndef VONMIR_UI_UI_CHAT_VIEW_H_
#define VONMIR_UI_UI_CHAT_VIEW_H_

#include <memory>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

class ChatViewUI;

// Stands for a child view ("SidePanel", "RichTextView") when the child view factory has no creator for it: no
// widget, and it keeps what it was created with and how often it was hidden.
class PendingChatChildView : public BaseQtView {
 public:
  explicit PendingChatChildView(std::string name) : name_(std::move(name)) {}

  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr value) override;
  using BaseQtView::create;
  void show() override {}
  void hide() override { ++hides_; }
  void dispose() override {}
  void notify(int event, VariantPtr value) override {}
  View* getChild(std::string name) override { return nullptr; }

  const std::string& name() const { return name_; }
  VariantPtr created_with() const { return created_with_; }
  int hides() const { return hides_; }

 private:
  std::string name_;
  VariantPtr created_with_;
  int hides_ = 0;
};

class ChatView : public BaseQtView {
 public:
  ChatView();
  ~ChatView() override;

  QWidget* getWidget() override;
  // The message page's chat frame; null without a widget.
  QWidget* getContainer() override;
  // The base binding, then the 18 properties onto the widget's setters.
  void bind(ViewModelPtr view_model) override;
  // Widget, title bar, side panel and rich-text view (both from the child view factory) once each, then a new
  // "ChatViewModel" bound and activated.
  void create(VariantPtr value) override;
  using BaseQtView::create;
  void show() override;
  using BaseQtView::show;
  void hide() override;
  // Deletes the widget; the child views and the view-model stay.
  void dispose() override;
  void notify(int event, VariantPtr value) override;
  // "TitleBar", "SidePanel", "RichTextView".
  View* getChild(std::string name) override;
  // The title slot for "TitleBar".
  QWidget* getChildContainer(std::string name) override;
  // The widgets of "TitleBar" and "SidePanel".
  QWidget* getChildWidget(std::string name) override;

  ChatViewUI* ui() const { return ui_; }

 private:
  // Hands the box's text over as the draft of the conversation left, and gives the box the keyboard.
  void switchConversation(VariantPtr value);
  void answerCursorPosition(VariantPtr value);
  void copyText(VariantPtr value);

  ChatViewUI* ui_ = nullptr;
  std::shared_ptr<BaseQtView> title_bar_view_;
  std::shared_ptr<BaseQtView> side_panel_;
  std::shared_ptr<BaseQtView> rich_text_view_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CHAT_VIEW_H_
