// The 320 x 480 panel under the search bar that shows the web page "search": the page lists what matches the
// bar's text and lets the user open a conversation or a profile card. The popup, "SearchPopup" of the popup
// container, is a frameless child of the main window's widget. The page is registered for the search
// service's events "search.main.callSearch" and "search.main.pressKey"; its host events become view events,
// a profile card, or reports to the result callback of the last showPopup. Once the page exists, any other
// page that asks for focus takes it from a native line or text edit. UI thread only.
#ifndef VONMIR_UI_UI_SEARCH_POPUP_H_
#define VONMIR_UI_UI_SEARCH_POPUP_H_

#include <cstdint>
#include <string>

#include <QPointer>

#include "include/internal/cef_ptr.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/popup.h"

class QFocusEvent;

namespace client_zell {

class CefWidgetManager;
class ZVCefView;

// The web runtime's widget manager, where pages' focus requests are heard; null without a main context.
CefWidgetManager* PageWidgetManager();

class SearchPopupUI : public PopupUI {
  Q_OBJECT

 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 480;
  // Below the point the bar gives.
  static constexpr int kOffsetY = 50;

  explicit SearchPopupUI(QWidget* parent);
  // Unregisters the page from both events and lets it go outside Qt's ownership.
  ~SearchPopupUI() override;

  void setupUi(VariantPtr value) override;
  virtual void setupLayout(VariantPtr value);

  // -1 while the page has no browser.
  int GetBrowserID();
  void setNativeFocus();
  // Hides the popup for a "cur_state" other than 24.
  void setCurState(VariantPtr old_value, VariantPtr new_value);
  // The page's named events.
  void cefHandlerEvent(const std::string& name, VariantPtr value);

  ZVCefView* page() const { return cef_widget_.get(); }
  // Whether `widget` is part of the popup, also where the page's browser window is a Qt widget of its own.
  bool holdsWidget(QWidget* widget);

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void onPageCreated();
  void notifyView(int event, VariantPtr value);
  void showProfile(VariantPtr value);

  CefRefPtr<ZVCefView> cef_widget_;
};

class SearchPopup : public BaseQtPopupView {
 public:
  SearchPopup();
  ~SearchPopup() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The base binding, then "cur_state"; activates the view-model.
  void bind(ViewModelPtr view_model) override;
  // The widget once, under the main window's widget, and its "SearchPopupViewModel".
  void create(VariantPtr value) override;
  void hide() override;
  void notify(int event, VariantPtr value) override;
  // Places the popup at ("popup_px", "popup_py" + 50), shows and focuses it, and keeps `done` for the page's
  // reports; with "hide_check" true only asks the view-model for its state.
  void showPopup(VariantPtr value, AlertCallback done) override;

  SearchPopupUI* ui() const { return popup_.data(); }

 private:
  // Owned by the main window's widget, which may go first.
  QPointer<SearchPopupUI> popup_;
  AlertCallbackPtr callback_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SEARCH_POPUP_H_
