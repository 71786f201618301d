/*
 * Builds the bar of page buttons, avatar and menu, and turns clicks and incoming events into page
 * switches and model actions. Page buttons end in switchPage, which records the page, moves the
 * marks and sends events to other views found by path. The avatar and the menu's account,
 * settings, about and logout entries go through notifyOwnView to VerticalBarView::notify, which
 * maps them to actions of the view model. Other views use the same notify to switch pages, set
 * badges or ask for the current page. last_message_clicked_ and current_view_ carry the state
 * between clicks.
 */
#include "vonmir_ui/ui/vertical_bar_view.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <QAction>
#include <QBoxLayout>
#include <QColor>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QToolButton>

#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "utility/os_shell.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/vertical_bar_view_model.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/main_view.h"
#include "vonmir_ui/ui/msg_box_dialog.h"
#include "vonmir_ui/ui/red_point_button.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

// Qt's macro must be used outside any namespace.
static void InitShellWindowResources() {
  // Registers the resources explicitly, since a linker may drop their automatic registration when
  // they are in a static library.
  Q_INIT_RESOURCE(shell_window);
}

namespace client_zell {

namespace {

const char kMainView[] = "MainView";
const char kIMView[] = "MainView.IMView";
const char kWebView[] = "MainView.IMView.WebView";
const char kChatView[] = "MainView.IMView.ChatView";
const char kListView[] = "MainView.IMView.ListView";
const char kWorkbenchView[] = "MainView.WorkbenchView";

// The main window's style sheet of its "VerticalBar" frame.
const char kFrameStyle[] = "background-color: rgb(0, 137, 255);";
const char kMarkedStyle[] = "QToolButton{border: none;\ncolor: #ffffff;}QToolTip{background-color:black;color:white;}";
const char kUnmarkedStyle[] =
    "QToolButton{border: none;\ncolor: rgb(122,193,255);}QToolTip{background-color:black;color:white;}";
// The same two colours as in the style sheets above: the sheet colours the button's text and these
// colour its drawn glyph, so change them in pairs.
const QColor kMarkedColor("#ffffff");
const QColor kUnmarkedColor(122, 193, 255);
const char kMenuStyle[] = ":/qss/qmenu.qss";

constexpr int kPageButtonSize = 56;
constexpr int kSmallButtonSize = 28;
constexpr int kAvatarSize = 48;
constexpr int kFontPixels = 14;

const char kGlyphMessage[] = "&#xe755;";
const char kGlyphSchedule[] = "&#xe843;";
const char kGlyphWork[] = "&#xe7f4;";
const char kGlyphAddress[] = "&#xe84c;";
const char kGlyphConference[] = "&#xe7e5;";
const char kGlyphMore[] = "&#xe6d5;";

// The view is looked up at each send, so no pointer to another view is kept; an event for a path
// with no view is dropped.
void Send(const char* path, int event, VariantPtr value) {
  if (View* view = View::getViewFromPath(path))
    view->notify(event, value);
}

VariantPtr Int64(int64_t value) {
  return std::make_shared<Variant>(static_cast<long>(value));
}

// The count as strtol reads it in base 10, kept within 32 bits; false when no digit follows the blanks and sign.
bool ReadCount(const std::string& text, int* count) {
  // The digit test is done by hand because strtoll returns 0 both for "0" and for text without a
  // number. " -3x" passes and gives -3; "", "abc" and "+" are refused. The casts to unsigned char
  // are needed because isspace and isdigit are undefined for negative values.
  const char* start = text.c_str();
  const char* digits = start;
  while (std::isspace(static_cast<unsigned char>(*digits)))
    ++digits;
  if (*digits == '+' || *digits == '-')
    ++digits;
  if (!std::isdigit(static_cast<unsigned char>(*digits)))
    return false;
  errno = 0;
  // strtoll stops at its own limits instead of wrapping, so the two tests below also catch longer
  // numbers: "5000000000" becomes 2147483647.
  long long value = std::strtoll(start, nullptr, 10);
  if (value > std::numeric_limits<int>::max())
    value = std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min())
    value = std::numeric_limits<int>::min();
  *count = static_cast<int>(value);
  return true;
}

}  // namespace

// One row of the page switch table.
struct VerticalBarUI::PageSwitch {
  // True only for the message page; it decides what the next click on the message button does.
  bool last_message_clicked;
  // The number given to those who ask for the current page. It is numbered apart from
  // main_view_index: the schedule page is 5 here and 6 there, the conference page 7 here and 4
  // there.
  int current_view;
  QToolButton* marked;  // null: no button marked
  bool mark;            // false: the marks stay as they are
  // The page number as MainView's switch event expects it.
  int64_t main_view_index;
  // View path and event, sent in this order after the main view has switched. The paths are not
  // copied, so they must be constants that outlive the call.
  std::vector<std::pair<const char*, int>> follow_ups;
};

VerticalBarUI::VerticalBarUI(QWidget* parent) : BaseQtUI<QFrame>(parent) {}

VerticalBarUI::~VerticalBarUI() = default;

void VerticalBarUI::setupUi(VariantPtr args) {
  // The static's initialiser runs once per process, however many bars are set up.
  static const bool resources = (InitShellWindowResources(), true);
  (void)resources;
  setStyleSheet(kFrameStyle);
  QFont font = GetFontRegular(kFontPixels);
  font.setWeight(50);
  font.setStyle(QFont::StyleNormal);

  struct ButtonSpec {
    QToolButton* button;
    const char* name;
    int size;
    int icon_size;
    const char* text;  // null: none
    const char* tip;
    const char* glyph;
    int glyph_size;
  };
  button_message = new ZVRedPointButton(this);
  button_schedule = new ZVRedPointButton(this);
  button_work = new ZVRedPointButton(this);
  // A plain button, like the "more" button: neither can carry a badge, so both are left out of
  // button_map_.
  button_address_list = new QToolButton(this);
  button_conference = new ZVRedPointButton(this);
  button_more_menu = new QToolButton(this);
  // The table copies the pointers, so the buttons must be created before it. A null text leaves a
  // button with its icon and tooltip only.
  const ButtonSpec specs[] = {
      {button_message, "button_message", kPageButtonSize, 32, "pc_verticalbar_message", "pc_verticalbar_message",
       kGlyphMessage, 32},
      {button_schedule, "button_schedule", kPageButtonSize, 32, "pc_verticalbar_schedule", "pc_verticalbar_schedule",
       kGlyphSchedule, 32},
      {button_work, "button_work", kPageButtonSize, 32, "pc_verticalbar_work", "pc_verticalbar_work", kGlyphWork, 32},
      {button_address_list, "button_address_list", kPageButtonSize, 28, "pc_verticalbar_addresslist",
       "pc_verticalbar_addresslist", kGlyphAddress, 32},
      {button_conference, "button_conference", kSmallButtonSize, 28, nullptr, "pc_verticalbar_conference",
       kGlyphConference, 28},
      {button_more_menu, "button_more_menu", kSmallButtonSize, 28, nullptr, "pc_verticalbar_more", kGlyphMore, 28},
  };
  for (const ButtonSpec& spec : specs) {
    QToolButton* button = spec.button;
    // The "more" button shows only its icon, so it keeps the default font and button style.
    const bool more = button == button_more_menu;
    button->setObjectName(spec.name);
    button->setFixedSize(spec.size, spec.size);
    if (!more)
      button->setFont(font);
    // The message button starts out marked, in the same look that markButton gives it later.
    button->setStyleSheet(button == button_message ? kMarkedStyle : kUnmarkedStyle);
    button->setIconSize(QSize(spec.icon_size, spec.icon_size));
    if (!more)
      button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setToolTip(Localized(spec.tip));
    if (spec.text)
      button->setText(Localized(spec.text));
    button->setIcon(
        NewIconFontToIcon(spec.glyph_size, button == button_message ? kMarkedColor : kUnmarkedColor, spec.glyph));
    button->setCursor(Qt::PointingHandCursor);
  }
  button_schedule->setNumberVisible(false);
  // The object names are the keys that updateRedPoint expects as "button_name", for instance
  // "button_work"; renaming a button changes what senders must write.
  for (ZVRedPointButton* badge : {button_message, button_schedule, button_work, button_conference})
    button_map_[badge->objectName().toStdString()] = badge;

  avatar_ = new ZVAvatar(this);
  avatar_->setObjectName("widget_Avatar");
  avatar_->setFixedSize(kAvatarSize, kAvatarSize);
  avatar_->setCursor(Qt::PointingHandCursor);
  avatar_->setBorder(true);

  connect(avatar_, &ZVAvatar::clicked, this, &VerticalBarUI::showInfo);
  // This button goes through switchChatViewClicked rather than switchChatView, because a repeated
  // click has another meaning.
  connect(button_message, &QToolButton::clicked, this, &VerticalBarUI::switchChatViewClicked);
  connect(button_schedule, &QToolButton::clicked, this, &VerticalBarUI::switchScheduleView);
  connect(button_work, &QToolButton::clicked, this, &VerticalBarUI::switchWorkView);
  connect(button_address_list, &QToolButton::clicked, this, &VerticalBarUI::switchAddressView);
  connect(button_more_menu, &QToolButton::clicked, this, &VerticalBarUI::showMoreMenu);
  connect(button_conference, &QToolButton::clicked, this, &VerticalBarUI::switchConferenceView);
  // Comes last, as the layout needs the avatar and all the buttons to exist.
  setupLayout(args);
}

void VerticalBarUI::setupLayout(VariantPtr args) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  layout->setContentsMargins(0, 15, 0, 15);
  layout->addSpacing(10);
  layout->addWidget(avatar_, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  layout->addWidget(button_message, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  layout->addWidget(button_schedule, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  layout->addWidget(button_work, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  layout->addWidget(button_address_list, 0, Qt::AlignHCenter);
  // The stretch takes the spare height, which keeps the page buttons at the top and the last two
  // at the bottom.
  layout->addStretch();
  layout->addWidget(button_conference, 0, Qt::AlignHCenter);
  layout->addSpacing(5);
  layout->addWidget(button_more_menu, 0, Qt::AlignHCenter);
  layout->addSpacing(10);

  // The bar fills the frame it is given.
  if (QWidget* parent = parentWidget()) {
    // Qt allows a widget one layout only, so a parent that already has one is left as it is.
    if (!parent->layout()) {
      auto* outer = new QHBoxLayout(parent);
      outer->setSpacing(0);
      outer->setContentsMargins(0, 0, 0, 0);
      outer->addWidget(this);
    }
  }
}

// Each field is applied only when it can be read, so a value with just "title_text" leaves the
// picture's media id alone. The old value is not used.
void VerticalBarUI::setUserInfo(VariantPtr old_value, VariantPtr new_value) {
  std::string media_id;
  std::string wording;
  if (page_args::ReadText(new_value, "title_media_id", &media_id))
    avatar_->setImageMediaId(QString::fromStdString(media_id));
  if (page_args::ReadText(new_value, "title_text", &wording))
    avatar_->setImageWording(QString::fromStdString(wording));
}

// Marks one button and unmarks the other four; null matches none and so clears them all. The
// "more" button is not listed, since it opens a menu and stands for no page.
void VerticalBarUI::markButton(QToolButton* marked) {
  const std::pair<QToolButton*, int> buttons[] = {{button_message, 32},
                                                  {button_schedule, 32},
                                                  {button_work, 32},
                                                  {button_address_list, 32},
                                                  {button_conference, 28}};
  // Paired with the buttons by index, so both lists must keep the same order and length.
  const char* glyphs[] = {kGlyphMessage, kGlyphSchedule, kGlyphWork, kGlyphAddress, kGlyphConference};
  // The glyph is drawn into the icon in a fixed colour that a style sheet cannot change, so each
  // icon is made anew.
  for (size_t i = 0; i < 5; ++i)
    buttons[i].first->setIcon(
        NewIconFontToIcon(buttons[i].second, buttons[i].first == marked ? kMarkedColor : kUnmarkedColor, glyphs[i]));
  for (const auto& button : buttons)
    button.first->setStyleSheet(button.first == marked ? kMarkedStyle : kUnmarkedStyle);
}

// The state is stored before any event goes out, so a view that asks for the current page while
// handling one gets the new page. The main view switches first, then the follow-ups run.
void VerticalBarUI::switchPage(const PageSwitch& page) {
  last_message_clicked_ = page.last_message_clicked;
  current_view_ = page.current_view;
  if (page.mark)
    markButton(page.marked);
  Send(kMainView, main_view::kViewEventSwitchView, Int64(page.main_view_index));
  for (const auto& follow_up : page.follow_ups)
    Send(follow_up.first, follow_up.second, nullptr);
}

// Sets last_message_clicked_, so the next click on the message button does not come back here
// until another page has been chosen.
void VerticalBarUI::switchChatView() {
  switchPage({true, 0, button_message, true, 0, {{kIMView, im_view::kViewEventShowWebView}}});
}

void VerticalBarUI::switchWorkView() {
  // A workbench in a window of its own is shown without moving the marks.
  View* workbench = View::getViewFromPath(kWorkbenchView);
  const bool embedded = workbench && workbench->getContainer();
  // Even when the marks stay, the current page becomes 1 and last_message_clicked_ is cleared, so
  // the next click on the message button switches back to the message page.
  switchPage({false, 1, button_work, embedded, 1, {{kChatView, chat_view::kViewEventHideSidePanel}}});
}

// The calendar has no button on the bar, so the null button clears the marks.
void VerticalBarUI::switchCalendarView() {
  switchPage({false,
              2,
              nullptr,
              true,
              2,
              {{kWebView, im_web_view::kViewEventHideSidePanel}, {kChatView, chat_view::kViewEventHideSidePanel}}});
}

void VerticalBarUI::switchAddressView() {
  switchPage({false,
              3,
              button_address_list,
              true,
              3,
              {{kWebView, im_web_view::kViewEventHideSidePanel}, {kChatView, chat_view::kViewEventHideSidePanel}}});
}

// Asked for as 4 through notify and recorded as 4, but sent to MainView as 5.
void VerticalBarUI::hideAllView() {
  switchPage({false, 4, nullptr, true, 5, {{kWebView, im_web_view::kViewEventHideSidePanel}}});
}

// Asked for as 6 through notify, sent to MainView as 6 and recorded as 5. The web view is shown
// before its side panel is told to hide.
void VerticalBarUI::switchScheduleView() {
  switchPage({false,
              5,
              button_schedule,
              true,
              6,
              {{kIMView, im_view::kViewEventShowWebView},
               {kWebView, im_web_view::kViewEventHideSidePanel},
               {kChatView, chat_view::kViewEventHideSidePanel}}});
}

// MainView's 4 is the conference page, while 4 in kViewEventSwitchView means hideAllView; that
// event has no number for this page.
void VerticalBarUI::switchConferenceView() {
  switchPage({false, 7, button_conference, true, 4, {{kWebView, im_web_view::kViewEventHideSidePanel}}});
}

// Coming from the work page, the first click finds the flag false and shows the message page,
// which sets it. A second click sends the list view its red-conversation event instead. Any other
// page switch clears the flag again.
void VerticalBarUI::switchChatViewClicked() {
  if (last_message_clicked_)
    Send(kListView, im_list_view::kViewEventSwitchRedConversation, nullptr);
  else
    switchChatView();
}

void VerticalBarUI::showInfo() {
  // The pointer's position in screen coordinates, which the model's profile action receives as
  // "px" and "py".
  const QPoint point = QCursor::pos();
  auto value = std::make_shared<Variant>(Variant::Map());
  (*value)["px"] = Variant(static_cast<long>(point.x()));
  (*value)["py"] = Variant(static_cast<long>(point.y()));
  notifyOwnView(vertical_bar_view::kViewEventShowProfile, value);
}

void VerticalBarUI::showMoreMenu() {
  // Built on first use and kept, so the help URL, the texts and the style are those of the first
  // opening.
  if (!menu_) {
    menu_ = new QMenu(this);
    const std::string help = biz::AppContext::Instance().server_information().GetHelpCenterUrl();
    // Without a help URL the entry is left out. The lambda below keeps its own copy of the URL, as
    // the local one ends with this call.
    if (!help.empty()) {
      connect(menu_->addAction(Localized("pc_verticalbar_menu_help")), &QAction::triggered, this,
              [help] { utility::OsShell::ShellStartOpenFile(help); });
    }
    connect(menu_->addAction(Localized("pc_verticalbar_menu_modify_password")), &QAction::triggered, this, [this] {
      // The account is read when the entry is chosen, not when the menu is built, so a menu kept
      // for long still passes the current one.
      auto value = std::make_shared<Variant>(Variant::Map());
      (*value)["account"] = Variant(biz::CurrentUser::GetAccount());
      notifyOwnView(vertical_bar_view::kViewEventModifyPassword, value);
    });
    menu_->addSeparator();
    connect(menu_->addAction(Localized("pc_verticalbar_menu_settings")), &QAction::triggered, this,
            [this] { notifyOwnView(vertical_bar_view::kViewEventShowSystemConfig, nullptr); });
    menu_->addSeparator();
    connect(menu_->addAction(Localized("pc_verticalbar_menu_about")), &QAction::triggered, this,
            [this] { notifyOwnView(vertical_bar_view::kViewEventShowAbout, nullptr); });
    menu_->addSeparator();
    connect(menu_->addAction(Localized("pc_verticalbar_menu_logout")), &QAction::triggered, this,
            &VerticalBarUI::confirmLogout);
    QFile style(kMenuStyle);
    // If the style file cannot be opened, the menu still works in its default look.
    if (style.open(QIODevice::ReadOnly))
      menu_->setStyleSheet(QString::fromUtf8(style.readAll()));
  }
  // The menu's left edge touches the bar's right edge; its bottom lines up with the "more" button's.
  const QPoint corner(width(), button_more_menu->y() + button_more_menu->height() - menu_->sizeHint().height());
  // With a bar 68 wide, the button at y 600 with height 28 and a menu 180 high, the corner is (68,
  // 448), so the menu ends at 628 like the button. The size hint is used because the menu has no
  // final size before it is first shown. exec returns when the menu closes, and the chosen entry's
  // slot runs before that.
  menu_->exec(mapToGlobal(corner));
}

void VerticalBarUI::confirmLogout() {
  biz::I18NManager& texts = biz::I18NManager::Instance();
  // The box answers later, maybe after the bar is gone: the view is held weakly.
  std::weak_ptr<View> view = view_;
  AskToConfirm(texts.GetLocalizedString("pc_verticalbar_menu_logout"), texts.GetLocalizedString("pc_logout_confirm"),
               [view] {
                 // The lock keeps the view alive while it handles the event; if the view is
                 // already gone, the answer is dropped.
                 if (ViewPtr own = view.lock())
                   own->notify(vertical_bar_view::kViewEventLogout, nullptr);
               });
}

void VerticalBarUI::notifyOwnView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

// Both fields must be readable as text and the name must be known; otherwise the badges stay
// unchanged. A "count" of "12" sets 12, and so does "12 new", because reading stops at the first
// character that is not a digit.
void VerticalBarUI::updateRedPoint(VariantPtr value) {
  std::string name;
  std::string count_text;
  int count = 0;
  if (!page_args::ReadText(value, "button_name", &name) || !page_args::ReadText(value, "count", &count_text) ||
      !ReadCount(count_text, &count))
    return;
  auto found = button_map_.find(name);
  if (found == button_map_.end())
    return;
  found->second->setRedPoint(count);
}

// ---------------------------------------------------------------------------------------------------------------

VerticalBarView::VerticalBarView() = default;

VerticalBarView::~VerticalBarView() = default;

QWidget* VerticalBarView::getWidget() {
  return ui_;
}

QWidget* VerticalBarView::getContainer() {
  // The container is the frame the bar was created in; it is null before create and for a bar
  // without a parent.
  return ui_ ? ui_->parentWidget() : nullptr;
}

void VerticalBarView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // The model stores the callback, so a strong pointer in it would keep the view alive as long as
  // the model.
  std::weak_ptr<View> self = shared_from_this();
  view_model->bind("user_info", [self](VariantPtr old_value, VariantPtr new_value) {
    ViewPtr view = self.lock();
    if (!view)
      return;
    // ui_ is read at call time because the value may change while no widget exists. The cast holds
    // because the pointer was taken from this very object.
    if (auto* ui = static_cast<VerticalBarView*>(view.get())->ui_)
      ui->setUserInfo(old_value, new_value);
  });
}

void VerticalBarView::create(VariantPtr args) {
  // Only the widget is made once; the model part below runs on every call.
  if (!ui_) {
    BaseQtView* parent = getParentQt();
    // Without a parent view the bar gets no parent widget and is a window of its own.
    ui_ = new VerticalBarUI(parent ? parent->getChildContainer("VerticalBar") : nullptr);
    ui_->createQt(shared_from_this(), args);
  }
  ViewModelPtr model = ViewModeFactory::Instance().createObject("VerticalBarViewModel");
  // Without a model the widget stays, but the avatar gets no user data and the events meant for
  // the model are dropped.
  if (!model)
    return;
  bind(model);
  activate();
  // Sent after bind, so that a "user_info" value set by this action reaches the avatar.
  model->action(vertical_bar_view_mode::kActionUpdateUserInfo, nullptr);
}

void VerticalBarView::show() {
  if (ui_)
    ui_->show();
}

void VerticalBarView::hide() {
  if (ui_)
    ui_->hide();
}

void VerticalBarView::dispose() {
  DeleteScreen(ui_);
}

void VerticalBarView::notify(int event, VariantPtr args) {
  // These events are passed on to the model with their arguments unchanged. They are handled
  // before the test of ui_, so they work without a widget.
  const std::pair<int, int> actions[] = {
      {vertical_bar_view::kViewEventLogout, vertical_bar_view_mode::kActionLogout},
      {vertical_bar_view::kViewEventShowProfile, vertical_bar_view_mode::kActionShowProfile},
      {vertical_bar_view::kViewEventShowAbout, vertical_bar_view_mode::kActionShowAbout},
      {vertical_bar_view::kViewEventShowSystemConfig, vertical_bar_view_mode::kActionShowSystemConfig},
      {vertical_bar_view::kViewEventModifyPassword, vertical_bar_view_mode::kActionModifyPassword},
      {vertical_bar_view::kViewEventManageBackend, vertical_bar_view_mode::kActionManageBackend},
  };
  for (const auto& action : actions) {
    if (action.first == event) {
      if (ViewModelPtr model = viewModel())
        model->action(action.second, args);
      // A matched event ends here even when there is no model, and never reaches the switch below.
      return;
    }
  }
  if (!ui_)
    return;
  switch (event) {
    case vertical_bar_view::kViewEventSwitchView: {
      // A missing argument or one of another type is ignored, since asInt64 below relies on the
      // type.
      if (!args || !args->isInt64())
        return;
      // These are the callers' page numbers, not the recorded ones. 5 has no page and is ignored
      // like any unknown number.
      switch (args->asInt64()) {
        case 0:
          ui_->switchChatView();
          break;
        case 1:
          ui_->switchWorkView();
          break;
        case 2:
          ui_->switchCalendarView();
          break;
        case 3:
          ui_->switchAddressView();
          break;
        case 4:
          ui_->hideAllView();
          break;
        case 6:
          ui_->switchScheduleView();
          break;
        default:
          break;
      }
      return;
    }
    case vertical_bar_view::kViewEventUpdateRedPoint:
      ui_->updateRedPoint(args);
      return;
    case vertical_bar_view::kViewEventGetCurrentView:
      // The answer is given through the caller's function, which runs before notify returns.
      if (args && args->isFunction())
        args->asFunction()(Int64(ui_->getCurrentView()));
      return;
    default:
      return;
  }
}

// The bar has no child views, so this and the two lookups below find nothing for any name.
View* VerticalBarView::getChild(std::string name) {
  return nullptr;
}

QWidget* VerticalBarView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* VerticalBarView::getChildWidget(std::string name) {
  return nullptr;
}

}  // namespace client_zell
