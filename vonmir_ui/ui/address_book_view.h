// The contacts tab "MainView.AddressBookView": a title over the directory page "contact". The page opens
// profile cards ("show_profile") and conversations ("active_conv"); the profile card reloads it with a query
// (2012) or jumps inside it (2013). Its view-model is "AddressBookViewModel". UI thread only.
#ifndef VONMIR_UI_UI_ADDRESS_BOOK_VIEW_H_
#define VONMIR_UI_UI_ADDRESS_BOOK_VIEW_H_

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "include/internal/cef_ptr.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

class QLabel;

namespace client_zell {

class ZVCefView;

class AddressBookViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit AddressBookViewUI(QWidget* parent);
  // Unregisters the page from "contact.modifyRemarks", unbinds its handler and lets the page go.
  ~AddressBookViewUI() override;

  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);
  // The "contact" page, followed by `suffix` (UTF-8) when it is not empty.
  void reload(const std::string& suffix);
  // "contact.switchToOrgDept" for the key "showOrgCode", "contact.switchToStripLine" for "showStripLine", each
  // with [{key: code}]; any other key sends nothing.
  void fireJSEvent(VariantPtr value);

  ZVCefView* page() const { return cef_widget_.get(); }
  QLabel* title() const { return title_; }

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr value);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  QLabel* title_ = nullptr;
  CefRefPtr<ZVCefView> cef_widget_;
};

class AddressBookView : public BaseQtView {
 public:
  AddressBookView();
  ~AddressBookView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The widget in the parent's container for "AddressBookView" once, and the view-model bound.
  void create(VariantPtr args) override;
  using BaseQtView::create;
  // Loads the page afresh, then shows it.
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr value) override;
  View* getChild(std::string name) override;
  // "SearchBar" and "TitleBar", although it has no children.
  std::vector<std::string> getChildNames() override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  AddressBookViewUI* ui() const { return ui_; }

 private:
  AddressBookViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_ADDRESS_BOOK_VIEW_H_
