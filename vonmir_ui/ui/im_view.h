// The messages tab of the main window, "MainView.IMView": a horizontal splitter with the search bar above the
// conversation list on the left and the chat pane on the right (a welcome panel with a hint until the first
// conversation opens), or, instead of the splitter, one web page over the whole tab (the IM web view "WebView").
// The list, the chat pane and the web view come from the child-view factory under their names; a name with no
// screen yet gets a placeholder that records what reaches it. UI thread only.
#ifndef VONMIR_UI_UI_IM_VIEW_H_
#define VONMIR_UI_UI_IM_VIEW_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/im_web_view.h"

class QLabel;
class QSplitter;

namespace client_zell {

class IMViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  static constexpr int kMidMinWidth = 250;
  static constexpr int kMidMaxWidth = 340;
  // The main window at its smallest (800 px) leaves the page 716 px: the list at its narrowest beside the chat.
  static constexpr int kRightMinWidth = 460;
  static constexpr int kSearchHeight = 52;

  explicit IMViewUI(QWidget* parent);

  virtual void setupLayout(VariantPtr value);
  // Hides the welcome panel and shows the chat frame.
  void showChat();
  // The welcome panel again, as before any conversation was opened.
  void showWelcome();
  // Shows or hides the whole split view.
  void showSplitter(bool visible);

  QSplitter* splitter() const { return splitter_; }
  QWidget* frameMid() const { return frame_mid_; }
  QWidget* frameRight() const { return frame_right_; }
  QWidget* frameSearch() const { return frame_search_; }
  QWidget* frameList() const { return frame_list_; }
  QWidget* frameChat() const { return frame_chat_; }
  QWidget* welcome() const { return image_wellcome_; }
  QLabel* welcomeHint() const { return welcome_hint_; }

 protected:
  void setupUi(VariantPtr value) override;

 private:
  QSplitter* splitter_ = nullptr;
  QWidget* frame_mid_ = nullptr;
  QWidget* frame_right_ = nullptr;
  QWidget* frame_search_ = nullptr;
  QWidget* frame_list_ = nullptr;
  QWidget* frame_chat_ = nullptr;
  QWidget* image_wellcome_ = nullptr;
  QLabel* welcome_hint_ = nullptr;
};

// Stands for a child whose screen has not landed: no widget; it keeps its events and counts shows and hides.
class PendingPageChildView : public BaseQtView {
 public:
  explicit PendingPageChildView(std::string name) : name_(std::move(name)) {}

  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr value) override;
  using BaseQtView::create;
  void show() override { ++shows_; }
  using BaseQtView::show;
  void hide() override { ++hides_; }
  void dispose() override { ++disposes_; }
  void notify(int event, VariantPtr value) override;
  View* getChild(std::string name) override { return nullptr; }

  const std::string& name() const { return name_; }
  const std::vector<std::pair<int, VariantPtr>>& events() const { return events_; }
  int shows() const { return shows_; }
  int hides() const { return hides_; }
  int disposes() const { return disposes_; }

 private:
  std::string name_;
  std::vector<std::pair<int, VariantPtr>> events_;
  int shows_ = 0;
  int hides_ = 0;
  int disposes_ = 0;
};

class IMView : public BaseQtView {
 public:
  IMView();
  ~IMView() override;

  QWidget* getWidget() override;
  // The main window's content frame; null without a widget.
  QWidget* getContainer() override;
  // Only the base binding: the page's view-model answers through other views.
  void bind(ViewModelPtr view_model) override;
  // The widget and the four children once, in the order widget, search bar, web view (hidden), list, chat
  // pane; a new "IMViewModel" bound and activated on every call.
  void create(VariantPtr value) override;
  using BaseQtView::create;
  void show() override;
  using BaseQtView::show;
  // Also hides the search popup.
  void hide() override;
  // The children in the order list, web view, chat pane, search bar; then the widget.
  void dispose() override;
  // 1011 opens a conversation (see handKeyboardToChat), 1012 shows (with a value) or closes (null) the web
  // page; others are ignored.
  void notify(int event, VariantPtr value) override;
  View* getChild(std::string name) override;
  // "SearchBar", "TitleBar", "ListView", "ChatView": the title bar is reached through the chat pane.
  std::vector<std::string> getChildNames() override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  IMViewUI* ui() const { return ui_; }

 private:
  std::shared_ptr<BaseQtView>* member(const std::string& name);
  // From the child-view factory, else a placeholder; made and created with this page as parent.
  std::shared_ptr<BaseQtView> makeChild(const std::string& name, VariantPtr value);
  // A chat opened takes the keyboard, whichever way it was opened (a row, a search result, a card and its
  // 发消息): what is typed next goes to the chat, and the search's results close as it loses the focus.
  void handKeyboardToChat();

  IMViewUI* ui_ = nullptr;
  std::shared_ptr<BaseQtView> search_bar_view_;
  std::shared_ptr<BaseQtView> im_web_view_;
  std::shared_ptr<BaseQtView> im_list_view_;
  std::shared_ptr<BaseQtView> chat_view_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_IM_VIEW_H_
