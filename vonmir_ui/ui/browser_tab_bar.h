// The tab strip of the tabbed in-app browser: one checkable button per page id, the current one checked. The
// bar knows nothing of pages; it reports closes and current-tab changes by page id. UI thread only.
#ifndef VONMIR_UI_UI_BROWSER_TAB_BAR_H_
#define VONMIR_UI_UI_BROWSER_TAB_BAR_H_

#include <string>

#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

namespace client_zell {

class BrowserTabButton : public QToolButton {
  Q_OBJECT

 public:
  explicit BrowserTabButton(QWidget* parent);
  ~BrowserTabButton() override = default;

  // Stores the text and sets it as tooltip; no repaint.
  void iSetText(const QString& text);
  // Stores the icon path (file or Qt resource, empty for none); no repaint.
  void iSetPixmap(const QString& path);
  void iSetCloseBtnVisible(bool visible);
  void setID(const QString& id) { id_ = id; }
  QString getID() const { return id_; }

 signals:
  void buttonClicked(QString id);
  void closeClicked(QString id);

 public slots:
  // Takes a page's title (UTF-8) and repaints.
  void onISetText(std::string text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* close_btn_ = nullptr;
  QString text_;
  QString pixmap_;
  QString id_;
  int browser_id_ = -1;
};

class BrowserTabBar : public QWidget {
  Q_OBJECT

 public:
  explicit BrowserTabBar(QWidget* parent);
  ~BrowserTabBar() override = default;

  // Tabs that cannot be closed go in front; the first tab becomes current without a signal.
  BrowserTabButton* addTab(const QString& id, const QString& icon, const QString& text, bool can_close);
  // An empty id, or one no tab has, does nothing.
  void removeTab(const QString& id, bool emit_signal);
  // Emits `tabClosed` per tab in display order when asked, never `currentChanged`.
  void removeAllTabs(bool emit_signal);
  // An id no tab has leaves no current tab but still emits.
  void setCurrentTab(const QString& id, bool emit_signal);
  QString currentTabID() const;
  bool ExistID(const QString& id) const;

 signals:
  void tabClosed(QString id);
  void currentChanged(QString old_id, QString new_id);

 protected:
  BrowserTabButton* getTabButton(const QString& id) const;
  void removeTab(BrowserTabButton* tab, bool emit_signal);
  void updateTabLayout();
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<BrowserTabButton*> btn_list_;
  BrowserTabButton* current_btn_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_BROWSER_TAB_BAR_H_
