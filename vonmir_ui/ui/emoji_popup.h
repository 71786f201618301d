// The emoticon picker of the chat input, "EmojiPopup" of the popup container: a 512 x 332 frameless window over
// the main window that shows the page "emotionbox" and hands the emoticon the user picks ("insert_emotion")
// to the callback of the latest showPopup. It closes without a choice when it loses the keyboard focus (but not
// to its own page) or when another page of the client takes it; every showPopup gets exactly one answer. It has
// no view-model.
// UI thread only.
#ifndef VONMIR_UI_UI_EMOJI_POPUP_H_
#define VONMIR_UI_UI_EMOJI_POPUP_H_

#include <cstdint>
#include <string>

#include <QPointer>

#include "include/internal/cef_ptr.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/popup.h"

class QFocusEvent;
class QMouseEvent;

namespace client_zell {

class ZVCefView;

class EmojiPopupUI : public PopupUI {
  Q_OBJECT

 public:
  static constexpr int kWidth = 512;
  static constexpr int kHeight = 332;

  explicit EmojiPopupUI(QWidget* parent);
  // Unbinds its page handler, leaves the focus observers and lets the page go.
  ~EmojiPopupUI() override;

  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);

  // -1 while the page has no browser.
  int GetBrowserID();
  ZVCefView* page() const { return cef_widget_.get(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void setVisible(bool visible) override;
  // The frame's colour through the style sheet: the base popup paints grey.
  void paintEvent(QPaintEvent* event) override;

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr value);
  void onFocusNotice(const std::string& name, int browser_id);
  void onFocusChanged(QWidget* now);
  // Whether `widget` holding Qt's focus keeps the keyboard in the picker or its page.
  bool ownsFocusOf(QWidget* widget);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> cef_widget_;
};

class EmojiPopup : public BaseQtPopupView {
 public:
  EmojiPopup();
  // Drops a held callback without calling it.
  ~EmojiPopup() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The widget once, on the main window's widget; later calls do nothing.
  void create(VariantPtr args) override;
  void hide() override;
  // 1011 and 1012 answer a held callback once, then hide.
  void notify(int event, VariantPtr value) override;
  // Bottom-left corner at ("popup_px", "popup_py"), shown with the focus; `done` replaces a held callback
  // without calling it.
  void showPopup(VariantPtr args, AlertCallback done) override;

  EmojiPopupUI* ui() const { return popup_.data(); }

 private:
  // Owned by the main window's widget, which may go first.
  QPointer<EmojiPopupUI> popup_;
  AlertCallbackPtr callback_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_EMOJI_POPUP_H_
