// The strip above the conversation list: the search edit and the "+" button whose menu starts a conversation
// or a meeting. It searches nothing itself: focus changes, text, mouse releases on the edit and the menu's
// choices become view events, which go to "SearchBarViewModel" as its actions; the view-model shows the web
// search popup under the bar and answers with "place_holder" and "focus". UI thread only.
#ifndef VONMIR_UI_UI_SEARCH_BAR_H_
#define VONMIR_UI_UI_SEARCH_BAR_H_

#include <string>

#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QMenu;
class QToolButton;

namespace client_zell {

class QZVSearchEidt;

namespace search_bar {
// Each goes on to the view-model as the action 7 below it, with the same value.
enum view_event {
  kViewEventShowSeachPopup = base_event::kViewEventBaseEnd,  // 1011 {"popup_px", "popup_py"}
  kViewEventHideSeachPopup,                                  // 1012 null
  kViewEventTextChanged,                                     // 1013 the text
  kViewEventCreateConversation,                              // 1014 null
  kViewEventCreateConference,                                // 1015 null
  kViewEventMouseRelease,                                    // 1016 null
};
}  // namespace search_bar

class SearchBarViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit SearchBarViewUI(QWidget* parent);
  // Removes its focus observer.
  ~SearchBarViewUI() override;

  virtual void setupLayout(VariantPtr value);

  // The property handlers, each with (old value, new value).
  void setPlaceHolder(VariantPtr old_value, VariantPtr new_value);
  void setSeachFocus(VariantPtr old_value, VariantPtr new_value);

  // The menu of the "+" button, a child of the bar; the caller runs it.
  QMenu* buildAddMenu();

  QZVSearchEidt* edit() const { return edit_search; }
  QToolButton* addButton() const { return button_add; }
  const QString& lastSearchWord() const { return last_seach_word; }

 public Q_SLOTS:
  void textChanged(const QString& text);
  void editFocusChanged(bool focused);
  void showAddMenu();
  void createConversation();
  void onEditMouseReleased();

 protected:
  void setupUi(VariantPtr value) override;

 private:
  void notifyView(int event, VariantPtr value);
  // The widget manager's ("set_focus", browser id) while the bar shows and the edit has focus.
  void onPageFocus(const std::string& name, int browser_id);

  QToolButton* button_add = nullptr;
  QZVSearchEidt* edit_search = nullptr;
  QString last_seach_word;
};

class SearchBarView : public BaseQtView {
 public:
  SearchBarView();
  ~SearchBarView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The base binding, then "place_holder" and "focus".
  void bind(ViewModelPtr view_model) override;
  // The widget once in the parent's "SearchBar" container, a "SearchBarViewModel", then the search popup made
  // (its page starts loading) and hidden.
  void create(VariantPtr value) override;
  using BaseQtView::create;
  void show() override;
  using BaseQtView::show;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr value) override;
  // The bar has no children.
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  SearchBarViewUI* ui() const { return ui_; }

 private:
  SearchBarViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SEARCH_BAR_H_
