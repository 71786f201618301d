/*
 * Shows a search edit with an add button and connects them to a view model and to the search
 * popup. What the user does goes from the widget through notifyView to SearchBarView::notify,
 * which turns the event into an action of the model. In the other direction the model's
 * "place_holder" and "focus" properties are bound to setters of the widget. The widget keeps the
 * last search word itself, since the edit is emptied whenever it loses the focus. It also watches
 * for web pages taking the focus, so that the edit gives up the keyboard to them, except to the
 * popup's own page.
 */
#include "vonmir_ui/ui/search_bar.h"

#include <cstdint>
#include <memory>

#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include "base/logging.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "vonmir_mvvm/ui_vm/search_bar_view_model.h"
#include "vonmir_ui/ui/search_eidt.h"
#include "vonmir_ui/ui/search_popup.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"
#include "vonmir_ui/ui_base/widget_binding.h"

namespace client_zell {

namespace {

constexpr char kSearchPopup[] = "SearchPopup";
constexpr int kAddButtonSize = 28;
constexpr int kEditHeight = 30;
// The popup opens this far right of the bar's mapped position.
constexpr int kPopupOffsetX = 24;
// The radius of 15 is half of kEditHeight and gives the edit fully round ends; change the two
// together.
constexpr char kEditStyle[] =
    "QLineEdit{border:none;border-radius:15px;padding-top:0px;padding-bottom:0px;padding-left:20px;"
    "padding-right:20px;background-color:rgb(238, 238, 238);font:9pt \"Microsoft Yahei\";}";
constexpr char kMenuStyle[] =
    "QMenu{background-color:white;border:none;margin:5px;}"
    "QMenu::item{color:#111111;padding-left:5px;padding-right:40px;height:36px;font-size:14px;"
    "font-family:regular;}"
    "QMenu::item:selected{background-color:rgb(226, 240, 253);}";

}  // namespace

SearchBarViewUI::SearchBarViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

// The observer is registered under the widget's own pointer and must be taken out with the same
// one. The manager is fetched again and may be null by now.
SearchBarViewUI::~SearchBarViewUI() {
  if (CefWidgetManager* manager = PageWidgetManager())
    manager->UnregisterObserver(this);
}

void SearchBarViewUI::setupUi(VariantPtr value) {
  button_add = new QToolButton(this);
  button_add->setFixedSize(kAddButtonSize, kAddButtonSize);
  button_add->setObjectName("toolButton_im_more");
  button_add->setStyleSheet(g_button_style);
  button_add->setCursor(Qt::PointingHandCursor);
  button_add->setFont(GetFontNewIcon(24));
  button_add->setText(IconFontText("&#xe733;"));
  button_add->setToolTip(Localized("pc_mainframe_button_add_tooltip"));

  edit_search = new QZVSearchEidt(this);
  edit_search->setFixedHeight(kEditHeight);
  edit_search->setPlaceholderText(Localized("pc_search_default"));
  edit_search->setupUi();
  // Lets the edit treat widgets inside the search popup as part of itself when it decides whether
  // it still has the keyboard. If there is no popup yet, or its widget is of another type, the
  // answer is false.
  edit_search->setKeepsKeyboardWithin([](QWidget* widget) {
    PopupView* popup = PopupViewContainer::Instance().getObject(kSearchPopup, false);
    auto* ui = popup ? qobject_cast<SearchPopupUI*>(popup->getWidget()) : nullptr;
    return ui && ui->holdsWidget(widget);
  });
  // Replaces what the edit loaded.
  edit_search->setStyleSheet(kEditStyle);

  connect(edit_search, &QLineEdit::textChanged, this, &SearchBarViewUI::textChanged);
  connect(edit_search, &QZVSearchEidt::editFocusChanged, this, &SearchBarViewUI::editFocusChanged);
  connect(edit_search, &QZVSearchEidt::mouseReleased, this, &SearchBarViewUI::onEditMouseReleased);
  connect(button_add, &QToolButton::clicked, this, &SearchBarViewUI::showAddMenu);
  setupLayout(value);

  if (CefWidgetManager* manager = PageWidgetManager()) {
    // The manager keeps this callback, so it holds the widget only through a QPointer, which
    // becomes null when the widget is destroyed; a late call then does nothing.
    QPointer<SearchBarViewUI> self(this);
    manager->RegisterObserver(this, [self](std::string name, int browser_id) {
      if (self)
        self->onPageFocus(name, browser_id);
    });
  }
}

// Needs edit_search and button_add to exist, so setupUi calls it after making both.
void SearchBarViewUI::setupLayout(VariantPtr value) {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  row->addSpacing(15);
  row->addWidget(edit_search, 0, Qt::AlignVCenter);
  row->addSpacing(10);
  row->addWidget(button_add, 0, Qt::AlignVCenter);
  row->addSpacing(15);

  // The bar fills its container.
  if (QWidget* parent = parentWidget()) {
    // A container that already has a layout keeps it and the bar is added there; a widget can have
    // only one layout.
    if (!parent->layout()) {
      auto* outer = new QHBoxLayout(parent);
      outer->setSpacing(0);
      outer->setContentsMargins(0, 0, 0, 0);
    }
    parent->layout()->addWidget(this);
  }
}

// A null value or one that is not a string leaves the placeholder set in setupUi.
void SearchBarViewUI::setPlaceHolder(VariantPtr old_value, VariantPtr new_value) {
  if (new_value && new_value->isString())
    edit_search->setPlaceholderText(QString::fromStdString(new_value->asConstString()));
}

// Only a real bool moves the focus, so an unset property neither takes nor drops it.
void SearchBarViewUI::setSeachFocus(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value || !new_value->isBool())
    return;
  if (new_value->asBool())
    edit_search->setFocus(Qt::OtherFocusReason);
  else
    edit_search->leaveFocus();
}

void SearchBarViewUI::textChanged(const QString& text) {
  // QLineEdit emits textChanged for changes made by code too, so this also runs for the setText
  // and clear in editFocusChanged.
  last_seach_word = text;
  notifyView(search_bar::kViewEventTextChanged, std::make_shared<Variant>(text.toUtf8().toStdString()));
}

void SearchBarViewUI::editFocusChanged(bool focused) {
  if (focused) {
    const QPoint p = mapToGlobal(pos());
    Variant::Map place;
    place["popup_px"] = Variant(static_cast<long>(p.x() + kPopupOffsetX));
    place["popup_py"] = Variant(static_cast<long>(p.y()));
    notifyView(search_bar::kViewEventShowSeachPopup, std::make_shared<Variant>(place));
    // Restoring a word into the emptied edit emits textChanged, so the model receives the word
    // again, after the event that shows the popup. With an empty word nothing changes and no text
    // event follows.
    edit_search->setText(last_seach_word);
    // With the old word selected, typing replaces it.
    if (!last_seach_word.isEmpty())
      edit_search->selectAll();
    return;
  }
  notifyView(search_bar::kViewEventHideSeachPopup, nullptr);
  // The unfocused bar shows its placeholder; the word comes back with the focus.
  const QString kept = last_seach_word;
  edit_search->clear();
  last_seach_word = kept;
}

QMenu* SearchBarViewUI::buildAddMenu() {
  auto* menu = new QMenu(this);
  menu->setStyleSheet(kMenuStyle);
  QAction* conversation = menu->addAction(IconFontToIcon(24, Qt::black, "&#xE66A;"),
                                          Localized("pc_mainframe_add_menu_item_create_conversation"));
  QAction* conference = menu->addAction(IconFontToIcon(24, Qt::black, "&#xE684;"),
                                        Localized("pc_mainframe_add_menu_item_create_conference"));
  connect(conversation, &QAction::triggered, this, &SearchBarViewUI::createConversation);
  connect(conference, &QAction::triggered, this,
          [this] { notifyView(search_bar::kViewEventCreateConference, nullptr); });
  return menu;
}

void SearchBarViewUI::showAddMenu() {
  QMenu* menu = buildAddMenu();
  // exec runs its own event loop and returns when the menu has closed, so the menu can be deleted
  // right after.
  menu->exec(QCursor::pos());
  // The menu is a child of the bar; without this, each click would leave another one behind for as
  // long as the bar lives.
  delete menu;
}

void SearchBarViewUI::createConversation() {
  notifyView(search_bar::kViewEventCreateConversation, nullptr);
}

void SearchBarViewUI::onEditMouseReleased() {
  notifyView(search_bar::kViewEventMouseRelease, nullptr);
}

// Without a view the event is dropped.
void SearchBarViewUI::notifyView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

// Acts only on "set_focus", and only while the bar is visible and its edit holds the keyboard; in
// other cases there is nothing to give up.
void SearchBarViewUI::onPageFocus(const std::string& name, int browser_id) {
  if (name != "set_focus" || !isVisible() || !edit_search->holdsKeyboard())
    return;
  PopupView* popup = PopupViewContainer::Instance().getObject(kSearchPopup, true);
  if (!popup)
    return;
  // Stays -1 when the popup gives no usable answer. The page then counts as another one, and the
  // edit lets the keyboard go.
  int64_t popup_browser = -1;
  // The function writes into a local variable of this method, so the popup has to call it before
  // notify returns and must not keep it for later.
  Variant::Function answer = [&popup_browser](VariantPtr id) {
    if (id && id->isInt64())
      popup_browser = id->asInt64();
  };
  popup->notify(search_popup::kViewEventGetCefBrowserID, std::make_shared<Variant>(answer));
  // A click into the result page leaves typing in the edit, which holds the keyboard; any other page takes it.
  if (popup_browser != browser_id)
    edit_search->leaveFocus();
}

SearchBarView::SearchBarView() = default;

SearchBarView::~SearchBarView() = default;

QWidget* SearchBarView::getWidget() {
  return ui_;
}

QWidget* SearchBarView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void SearchBarView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // The base class binds first; then each property name is tied to its setter. These names must
  // match the ones the view model uses.
  BindToWidget(*this, *view_model, "place_holder", &SearchBarView::ui, &SearchBarViewUI::setPlaceHolder);
  BindToWidget(*this, *view_model, "focus", &SearchBarView::ui, &SearchBarViewUI::setSeachFocus);
}

void SearchBarView::create(VariantPtr value) {
  // A second call while the widget exists changes nothing.
  if (ui_)
    return;
  BaseQtView* parent = getParentQt();
  // Without a parent view the widget is made without a parent widget, and setupLayout then skips
  // fitting it into a container.
  ui_ = new SearchBarViewUI(parent ? parent->getChildContainer("SearchBar") : nullptr);
  // shared_from_this needs the view to be owned by a shared_ptr already, so create cannot be
  // called from the constructor.
  ui_->createQt(shared_from_this(), value);
  if (ViewModelPtr view_model = ViewModeFactory::Instance().createObject("SearchBarViewModel")) {
    // Binding comes after the widget is made, as the bound setters work on its edit. Without a
    // view model the bar still appears, but nothing is bound.
    bind(view_model);
    activate();
  } else {
    LOG(ERROR) << "SearchBarView::create: no SearchBarViewModel";
  }
  // Made now so that its page loads while it is hidden.
  if (PopupView* popup = PopupViewContainer::Instance().getObject(kSearchPopup, true))
    popup->hide();
}

void SearchBarView::show() {
  if (ui_)
    ui_->show();
}

void SearchBarView::hide() {
  if (ui_)
    ui_->hide();
}

void SearchBarView::dispose() {
  DeleteScreen(ui_);
}

void SearchBarView::notify(int event, VariantPtr value) {
  // Also keeps the sum below within the matching actions: an event outside this range never
  // reaches the model.
  if (event < search_bar::kViewEventShowSeachPopup || event > search_bar::kViewEventMouseRelease)
    return;
  // Events become actions by their distance from the first one: the event two after
  // kViewEventShowSeachPopup becomes the action two after kActionShowSearchPopup. Both lists must
  // therefore keep the same order without gaps between them, and a new event has to be added to
  // both at the same place.
  if (ViewModelPtr model = viewModel())
    model->action(event - search_bar::kViewEventShowSeachPopup + seach_view_mode::kActionShowSearchPopup, value);
}

// The bar has no child views, so this and the two lookups below give null for every name.
View* SearchBarView::getChild(std::string name) {
  return nullptr;
}

QWidget* SearchBarView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* SearchBarView::getChildWidget(std::string name) {
  return nullptr;
}

}  // namespace client_zell
