// The rich-text editor, the chat pane's child "RichTextView": the editor page of the current conversation,
// either embedded over the chat pane below its top 52 pixels or popped out into an 800 x 600 window with a
// title bar of its own. It shows the address its view-model "RichTextViewModel" builds, follows the display
// mode the page asks for, and runs a screen capture when the page asks for a screenshot. Hiding always unloads
// the page and puts the widget back into the pane. UI thread only.
#ifndef VONMIR_UI_UI_RICH_TEXT_VIEW_H_
#define VONMIR_UI_UI_RICH_TEXT_VIEW_H_

#include <string>
#include <vector>

#include <QPointer>
#include <QSize>

#include "include/internal/cef_ptr.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/screenshot/easy_widget.h"

namespace client_zell {

class ZVCefView;

class RichTextViewUI : public BaseQtUI<EasyWidget> {
  Q_OBJECT

 public:
  static constexpr int kTopOffset = 52;
  static constexpr int kPopupWidth = 800;
  static constexpr int kPopupHeight = 600;

  explicit RichTextViewUI(QWidget* parent);
  // Lets the page go.
  ~RichTextViewUI() override;

  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);
  void navigate(const std::string& url);
  void setUrl(VariantPtr old_value, VariantPtr new_value);
  void setShowMode(VariantPtr old_value, VariantPtr new_value);
  // Embedded: `size` (the parent's when either side is 0 or less) less 52 in height at (0, 52). Pop-up: 800 x 600
  // in the middle of the desktop.
  void updateSize(const QSize& size);
  void embed();
  void popup();

  ZVCefView* page() const { return cef_widget_.get(); }
  EasyBar* titleBar() const { return title_widget_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void onPageCreated();

  CefRefPtr<ZVCefView> cef_widget_;
  QPointer<QWidget> parent_w_;
  EasyBar* title_widget_ = nullptr;
  bool reparenting_ = false;
};

class RichTextView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The base binding, then "url" and "show_mode".
  void bind(ViewModelPtr view_model) override;
  using BaseQtView::create;
  // The widget on the parent view's widget, hidden, once; then a new "RichTextViewModel", bound and active.
  void create(VariantPtr args) override;
  // Sized for its mode, then shown.
  void show() override;
  using BaseQtView::show;
  void hide() override;
  void dispose() override;
  // 1009 the browser id, 1011 embedded, 1012 pop-up, 1013 a screenshot; others are ignored.
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  RichTextViewUI* ui() const { return ui_; }

 private:
  void showFor(VariantPtr args, bool popup);
  void screenshot(VariantPtr args);

  RichTextViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_RICH_TEXT_VIEW_H_
