// The chat pane's widget: a 52-pixel slot for the title bar, the chat page "chatbox" in an embedded browser,
// and below a splitter line the input frame with its toolbar, the input box "text_edit" and the send row.
//
// Where each topic lives:
//   chat_view_ui.cc           construction, set-up and layout, the page and its 25 events, the setters, drafts,
//                             the once-a-second check for a sleeping computer;
//   chat_view_page_events.cc  the page's named events and calls, the toolbar commands and the file menu;
//   chat_view_input.cc        sending the box's content, the member picker requests, screenshots, drops and the
//                             application-wide event filter that reports whether the chat is visible.
// Everything reaches the business layer as view events of the owning ChatView. UI thread only.
#ifndef VONMIR_UI_UI_CHAT_VIEW_UI_H_
#define VONMIR_UI_UI_CHAT_VIEW_UI_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "include/cef_base.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_ui/ui/cef_view.h"

class QDropEvent;
class QEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QSplitter;
class QTimer;
class QToolButton;

namespace client_zell {

class EasyFloatWidget;
class ScreenShotController;
class ZVChatEdit;

class ChatViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  // The 25 page events the chat page is registered for, in their order.
  static const std::vector<std::string>& PageEventNames();

  explicit ChatViewUI(QWidget* parent);
  // Unbinds and unregisters the page, lets go of it outside Qt's ownership, and leaves the event filter.
  ~ChatViewUI() override;

  bool eventFilter(QObject* object, QEvent* event) override;

  // Each reads only the new value; a value of another shape than the property's is ignored.
  void setEmoji(VariantPtr old_value, VariantPtr new_value);
  void setMemberAt(VariantPtr old_value, VariantPtr new_value);
  void SetDeleteBeforeAtText(VariantPtr old_value, VariantPtr new_value);
  // A text at once; a received picture as CopyPictureLater copies it (ui/picture_decode_pool.h), unless another
  // copy comes before it is read.
  void setClipboard(VariantPtr old_value, VariantPtr new_value);
  void setDraft(VariantPtr old_value, VariantPtr new_value);
  // The pictures of the array (paths, or {"path", "at": the byte offset in the draft's text}) go into the box:
  // among the draft's text as they were while the box holds only that text, else after what it holds.
  void setDraftPictures(VariantPtr old_value, VariantPtr new_value);
  void setType(VariantPtr old_value, VariantPtr new_value);
  void setImage(VariantPtr old_value, VariantPtr new_value);
  void setMulti(VariantPtr old_value, VariantPtr new_value);
  void setCanAtAll(VariantPtr old_value, VariantPtr new_value);
  void setCanTalk(VariantPtr old_value, VariantPtr new_value);
  void setChatEditVisible(VariantPtr old_value, VariantPtr new_value);
  void showInnerToast(VariantPtr old_value, VariantPtr new_value);
  void setContentAndReplaceAtOpenId(VariantPtr old_value, VariantPtr new_value);
  void setCanPaste(VariantPtr old_value, VariantPtr new_value);
  void setCanSendFile(VariantPtr old_value, VariantPtr new_value);
  void setCanScreenShot(VariantPtr old_value, VariantPtr new_value);
  void setCanSendCode(VariantPtr old_value, VariantPtr new_value);
  void setError(VariantPtr old_value, VariantPtr new_value);

  // The texts of the box's text items joined without a separator: mentions as their "@" + open id + " "
  // markers, images and files left out.
  std::string draft();
  // The box's pictures in its order, also those still being made ready, as an array of {"path", "at": the
  // byte offset in draft() where each stands}.
  Variant draftPictures();
  // The page's browser id; -1 while there is no browser.
  int64_t GetBrowserId();
  // No effect.
  void showToast(VariantPtr value) {}
  void hideToast() {}
  // While a widget of these views is shown (a side panel over the pane's right part), the page and the input
  // box leave its width free, so that the panel hides none of the own messages on the right.
  void setWidthDeltaViews(const std::vector<std::shared_ptr<BaseQtView>>& views);

  // Gives the box the keyboard, also when a click left it in the page or another widget has the focus: a chat
  // the user opens takes what is typed next, whichever way it was opened.
  void focusBox();

  QWidget* titleSlot() const { return title_bar_; }
  ZVChatEdit* textEdit() const { return text_edit_; }
  QWidget* textEditFrame() const { return text_edit_frame_; }
  QWidget* topBar() const { return text_edit_top_bar_; }
  QLabel* sendHint() const { return send_label_; }
  EasyFloatWidget* cutMenu() const { return cut_float_widget_; }
  QMenu* sendFileMenu() const { return menu_; }
  CefRefPtr<ZVCefView> cefWidget() const { return cef_widget_; }

  // The once-a-second check's clock (seconds since 1970) and its timer; tests replace the clock and stop the
  // timer, so that only their own ticks count. An empty clock is the system's.
  static void SetSystemClockForTesting(std::function<int64_t()> now);
  static QTimer* SystemTimer();

 public slots:
  void showEmojiPopup();
  void sendLikes();
  void showAtMember(bool show, QString keyword);
  void insertScreenShot(QString file_path);
  void sendEditContent(client_zell::VariantPtr content);
  void sendAt();
  void sendCut();
  void sendCutWithHide();
  void sendFile();
  void sendDocFile();
  void createConf();
  void sendZell();
  void sendText();
  void cefHandlerEvent(const std::string& event_name, client_zell::VariantPtr event_param);
  void cefHandlerCall(const std::string& event_name, client_zell::VariantPtr event_param,
                      std::function<void(client_zell::VariantPtr)> callback);
  void onDropEvent(QDropEvent* event);
  void showSendFileMenu();
  void onSystemDetect();

 protected:
  void setupUi(VariantPtr value) override;
  virtual void setupLayout(VariantPtr value);

 private:
  void createPage();
  void onPageCreated(QWidget* place_holder);
  void onPageFocus(const std::string& key);
  void notifyView(int event, VariantPtr value);
  void appendToBox(VariantPtr item);
  // Files brought in: pictures wait in the box, the rest is sent (unless only `pictures` are wanted), once the box
  // has looked at them.
  void takeIntoBox(const QStringList& paths, bool pictures = false);
  // While the page's window holds the X keyboard, gives it back to the pane's window: the box's keyboard grab
  // must not hand it back to the page when it ends, which Qt would take for the page's window being activated.
  void takeKeyboardFromPage();
  // The hint beside the send button shows only where it fits whole: a side panel can narrow the pane below it.
  void fitSendHint();
  void startScreenShotLater();
  bool isAncestor(QObject* object) const;
  // Follows the shown width-delta widgets; true when `object` is one of them.
  bool followWidthDelta(QObject* object, QEvent* event);
  // A click of the left button in the page (a press there takes the keyboard to the page) gives the keyboard back
  // to the box once the page had it, so that the keys typed next neither press a control of the page again nor
  // get lost; a drag, which selects text, leaves it in the page. A press on the box takes it back from the page.
  void followClick(QObject* object, QMouseEvent* event);

  QWidget* title_bar_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QWidget* text_edit_frame_ = nullptr;
  QWidget* text_edit_top_bar_ = nullptr;
  QWidget* text_edit_bottom_bar_ = nullptr;
  ZVChatEdit* text_edit_ = nullptr;
  // The draft's text the box was last given.
  std::string draft_given_;
  QLabel* send_label_ = nullptr;
  EasyFloatWidget* cut_float_widget_ = nullptr;
  CefRefPtr<ZVCefView> cef_widget_;
  QToolButton* button_emoji_ = nullptr;
  QToolButton* button_likes_ = nullptr;
  QToolButton* button_cut_ = nullptr;
  QToolButton* button_at_ = nullptr;
  QToolButton* button_file_ = nullptr;
  QToolButton* button_conf_ = nullptr;
  QToolButton* button_zell_ = nullptr;
  QToolButton* button_send_ = nullptr;
  QToolButton* button_rich_text_ = nullptr;
  ScreenShotController* screen_ctl_ = nullptr;
  bool should_show_after_cut_ = false;
  QMenu* menu_ = nullptr;
  bool can_cut_ = true;
  std::vector<QPointer<QWidget>> width_delta_widgets_;
  LatestRequest copies_;
  // Where the last left press in the page was.
  QPoint page_press_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CHAT_VIEW_UI_H_
