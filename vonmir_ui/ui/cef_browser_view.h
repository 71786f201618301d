// The tabbed in-app browser: a frameless window with a light title bar (page buttons, page title, window
// buttons), the tab bar and a stack of page views keyed by page id. One fresh page view waits ahead of need for
// the next tab; the view of a closed tab is closed, never reused, since its browser keeps that tab's history.
// A page view that goes on its own (its browser closed) leaves the window with its tab. Abstract: a derived
// window supplies each page widget. UI thread.
#ifndef VONMIR_UI_UI_CEF_BROWSER_VIEW_H_
#define VONMIR_UI_UI_CEF_BROWSER_VIEW_H_

#include <functional>
#include <string>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_variant.h"
#include "vonmir_ui/ui/screenshot/easy_widget.h"

class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace client_zell {

class BaseCefView;
class BrowserTabBar;
class ZVCefView;

// A short notice at the top centre of the parent's screen; hides 3000 ms after the last `showInfo`.
class InnerToast : public QWidget {
  Q_OBJECT

 public:
  explicit InnerToast(QWidget* parent);
  void showInfo(const QString& info);

 private:
  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
  QTimer* timer_ = nullptr;
};

class CefBrowserView : public EasyWidget {
  Q_OBJECT

 public:
  enum ButtonFlag {
    GoBackVisible = 1,
    GoForwardVisible = 2,
    ReloadVisible = 4,
    FullScreenVisible = 8,
    MinVisible = 16,
    MaxVisible = 32,
    CloseVisible = 64,
    RestoreVisible = 128,
    AllVisible = -1,
  };

  struct PageInfo {
    PageInfo() = default;
    // Reads "url", "name", "icon", "can_close" and "set_as_current"; a missing or wrong-kind value reads as the
    // default. `custom_id` and `refresh` keep theirs.
    explicit PageInfo(VariantPtr value);

    std::string custom_id;
    std::string url;
    std::string name;  // a localisation key; empty: the tab follows the page's title
    std::string icon;
    bool can_close = true;
    bool set_as_current = true;
    bool refresh = false;  // for an open id: reload instead of loading `url`
  };

  explicit CefBrowserView(QWidget* parent);
  // Removes the focus observer before anything else.
  ~CefBrowserView() override;

  void init();
  // Opens a page, or re-targets the page already open under `custom_id`.
  void addOnePage(const PageInfo& info, std::function<void(long)> created_callback,
                  std::function<void(long)> clossing_callback);
  // The first page in page-id order whose browser has that id; none: nothing.
  void closePageByID(int browser_id);
  void closeAllPages();
  int getPageCount() const { return cef_widget_map_.size(); }
  BaseCefView* getCurrentPage() const;
  void setTitle(const QString& title, const QString& icon);
  void setButtonFlag(int flag);
  int buttonFlag() const { return button_flag_; }
  void backToNormal();
  // Makes the next close real instead of hiding, and closes.
  void forceClose();
  // A new page widget on every call.
  virtual ZVCefView* createCefView() = 0;

 signals:
  void lastPageClosed();
  void windowCloseClicked();

 public slots:
  void onFullScreen();
  void onExitFullScreen();
  void onEscapePrePress();
  void onGoBackClicked(BaseCefView* page);
  void onGoForwardClicked(BaseCefView* page);
  void onReloadClicked(BaseCefView* page);
  void onCurrentPageLoaddingStateChanged(bool is_loadding, bool can_go_back, bool can_go_forward);

 protected slots:
  void onClosePage(QString id);
  void onSwitchPage(QString old, QString now);
  // A page view deleted on its own: out of the cache, and out of the map with its tab.
  void onPageViewGone(QObject* gone);

 protected:
  QString generatePageID();
  QWidget* titleWidget();
  QLabel* titleLabel();
  void confirmPageSize();
  // Takes the view out of the window and closes it.
  void retireCefView(BaseCefView* view);
  void prepareOnePageCache(std::function<void(long)> created_callback, std::function<void(long)> clossing_callback);

  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  BaseCefView* page(const QString& id) const;
  // Watched so that a view deleting itself leaves the window.
  void watchPageView(BaseCefView* view);
  void onPageFocusNotice(const std::string& name, int browser_id);
  void buildTitleBar();

  EasyBar* title_widget_ = nullptr;
  BrowserTabBar* tab_widget_ = nullptr;
  QStackedWidget* stacked_widget_ = nullptr;
  QMap<QString, QPointer<BaseCefView>> cef_widget_map_;
  QList<QPointer<BaseCefView>> cef_widget_cache_;
  QString current_page_id_;
  QByteArray geometry_;
  bool force_close_ = false;
  QTimer* confirm_timer_ = nullptr;
  int button_flag_ = AllVisible;
  QToolButton* go_back_btn_ = nullptr;
  QToolButton* go_forward_btn_ = nullptr;
  QToolButton* reload_btn_ = nullptr;
  QToolButton* full_screen_btn_ = nullptr;
  QLabel* title_icon_label_ = nullptr;
  QLabel* title_label_ = nullptr;
  InnerToast* toast_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CEF_BROWSER_VIEW_H_
