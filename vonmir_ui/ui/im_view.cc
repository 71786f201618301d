/*
 * Puts the messages tab together and switches what it shows. IMView::create builds the widget
 * first, then the children, which find their frames through getChildContainer, and binds and
 * activates a view-model last. From then on events arrive in notify: it swaps the frames in
 * IMViewUI, passes a conversation switch on to the view-model, and passes page addresses to the
 * web view. The lookups by name share one table, member, which gives the slot that holds a child.
 * Since dispose empties those slots, a later create makes new children.
 */
#include "vonmir_ui/ui/im_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSplitter>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/im_view_mode.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"
#include "vonmir_ui/ui/search_bar.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

// These strings are keys as well as labels: makeChild hands them to the factory, and member and
// getChildContainer compare against them, so a changed name has to change wherever the child is
// registered or looked up.
constexpr char kSearchBar[] = "SearchBar";
constexpr char kWebView[] = "WebView";
constexpr char kListView[] = "ListView";
constexpr char kChatView[] = "ChatView";
constexpr char kTitleBar[] = "TitleBar";
constexpr char kSearchPopup[] = "SearchPopup";

constexpr char kSplitterStyle[] = "QSplitter::handle{background-color: #DDDDDD}";
constexpr char kWelcomeStyle[] = "background-color: #ffffff;";
constexpr char kLineStyle[] = "background-color: #DDDDDD;";
constexpr char kFillerStyle[] = "background-color: white;";
constexpr char kWelcomeHintStyle[] = "color:#A3A4A6;";
constexpr int kWelcomeHintPixels = 14;
constexpr int kChatBaseWidth = 911;
constexpr int kChatBaseHeight = 651;

// Constructing a QBoxLayout with an owner installs it as that widget's layout, so callers need no
// setLayout and may call this once per widget. The margins are zeroed because Qt otherwise takes
// them from the style.
QBoxLayout* MakeBox(QBoxLayout::Direction direction, QWidget* owner, int spacing) {
  auto* layout = new QBoxLayout(direction, owner);
  layout->setSpacing(spacing);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}  // namespace

IMViewUI::IMViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

void IMViewUI::setupUi(VariantPtr value) {
  splitter_ = new QSplitter(Qt::Horizontal, this);
  // Keeps a drag of the handle from folding a pane to nothing; the panes stop at their minimum
  // widths, 250 and 460.
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(1);
  splitter_->setStyleSheet(kSplitterStyle);

  frame_mid_ = new QWidget(splitter_);
  frame_mid_->setObjectName("frame_mid");
  frame_mid_->setMinimumWidth(kMidMinWidth);
  frame_mid_->setMaximumWidth(kMidMaxWidth);
  frame_mid_->setBaseSize(kMidMinWidth, height());
  frame_search_ = new QWidget(frame_mid_);
  frame_search_->setObjectName("frame_search");
  frame_search_->setFixedHeight(kSearchHeight);
  frame_list_ = new QWidget(frame_mid_);
  frame_list_->setObjectName("frame_list");
  frame_list_->setStyleSheet(QString());

  frame_right_ = new QWidget(splitter_);
  frame_right_->setObjectName("frame_right");
  frame_right_->setMinimumWidth(kRightMinWidth);
  frame_right_->setBaseSize(kRightMinWidth, height());
  image_wellcome_ = new QWidget(frame_right_);
  image_wellcome_->setStyleSheet(kWelcomeStyle);
  frame_chat_ = new QWidget(frame_right_);
  frame_chat_->setObjectName("frame_chat");
  frame_chat_->setBaseSize(kChatBaseWidth, kChatBaseHeight);
  frame_chat_->setStyleSheet(QString());
  // Exactly one of the welcome panel and the chat frame is meant to be visible. Starting with the
  // chat hidden sets up the state that showChat and showWelcome then swap.
  frame_chat_->hide();

  // The order decides the sides: the list pane first, so on the left, then the chat pane.
  splitter_->addWidget(frame_mid_);
  splitter_->addWidget(frame_right_);
  // Comes last because the layouts take in the frames made above.
  setupLayout(value);
}

void IMViewUI::setupLayout(VariantPtr value) {
  QBoxLayout* page = MakeBox(QBoxLayout::LeftToRight, this, 0);
  page->addWidget(splitter_);

  QBoxLayout* mid = MakeBox(QBoxLayout::TopToBottom, frame_mid_, 1);
  mid->addWidget(frame_search_);
  mid->addWidget(frame_list_);

  // A hidden widget takes no room in a box layout, so whichever of the two is visible fills the
  // pane, and the spacing of 1 does not show.
  QBoxLayout* right = MakeBox(QBoxLayout::LeftToRight, frame_right_, 1);
  right->addWidget(image_wellcome_);
  right->addWidget(frame_chat_);

  // The line lines up with the bottom of the search bar on the left.
  QBoxLayout* welcome = MakeBox(QBoxLayout::TopToBottom, image_wellcome_, 0);
  // With a height of 52 the blank puts the line at y = 52. On the left the search frame covers y 0
  // to 51 and the layout's spacing of 1 falls on the same y = 52, so the two rules meet.
  auto* blank = new QWidget(image_wellcome_);
  blank->setFixedHeight(kSearchHeight);
  auto* line = new QWidget(image_wellcome_);
  line->setFixedHeight(1);
  line->setStyleSheet(kLineStyle);
  auto* filler = new QWidget(image_wellcome_);
  filler->setStyleSheet(kFillerStyle);
  // Mouse events that land on the empty pane end here and do not travel up to the parent widgets.
  filler->setAttribute(Qt::WA_NoMousePropagation);
  welcome->addWidget(blank);
  welcome->addWidget(line);
  // The factor 1 stands against 0 for the stretch added after it, so the filler gets all the
  // height that the blank and the line leave over.
  welcome->addWidget(filler, 1);
  welcome->addStretch();
  // Without a conversation open the pane says what to do rather than stay blank.
  welcome_hint_ = new QLabel(Localized("pc_conv_chat_empty_hint"), filler);
  welcome_hint_->setObjectName("welcome_hint");
  welcome_hint_->setAlignment(Qt::AlignCenter);
  welcome_hint_->setFont(GetFontRegular(kWelcomeHintPixels));
  welcome_hint_->setStyleSheet(kWelcomeHintStyle);
  auto* centred = MakeBox(QBoxLayout::TopToBottom, filler, 0);
  centred->addWidget(welcome_hint_, 0, Qt::AlignCenter);

  // The page places itself in its parent. A parent without a layout gets one first, which makes
  // parent->layout() non-null on the line after; one that has a layout gets the page appended.
  // Without a parent the page stays a window of its own.
  if (QWidget* parent = parentWidget()) {
    if (!parent->layout())
      MakeBox(QBoxLayout::LeftToRight, parent, 0);
    parent->layout()->addWidget(this);
  }
}

void IMViewUI::showChat() {
  image_wellcome_->hide();
  frame_chat_->show();
}

void IMViewUI::showWelcome() {
  frame_chat_->hide();
  image_wellcome_->show();
}

// Works on the splitter, not on the page: the web view's widget has the page as its parent and
// would disappear with it.
void IMViewUI::showSplitter(bool visible) {
  splitter_->setVisible(visible);
}

void PendingPageChildView::create(VariantPtr value) {
  LOG(INFO) << name_ << " is not available yet";
}

// Events stay in the order they came, repeats included; nothing removes them, so the list grows
// for as long as the placeholder lives.
void PendingPageChildView::notify(int event, VariantPtr value) {
  events_.emplace_back(event, value);
}

IMView::IMView() = default;

IMView::~IMView() = default;

QWidget* IMView::getWidget() {
  return ui_;
}

QWidget* IMView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void IMView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
}

// The cast gives null both when the factory has nothing for the name and when the object is not a
// BaseQtView; either way the placeholder steps in, so callers get a child in every case. The child
// receives only a weak reference to this page, which avoids an ownership cycle, and the caller
// stores the child after its create has returned.
std::shared_ptr<BaseQtView> IMView::makeChild(const std::string& name, VariantPtr value) {
  std::shared_ptr<BaseQtView> child =
      std::dynamic_pointer_cast<BaseQtView>(ChildViewFactory::Instance().createObject(name));
  if (!child)
    child = std::make_shared<PendingPageChildView>(name);
  child->create(std::weak_ptr<View>(shared_from_this()), value);
  return child;
}

// Each part is guarded on its own, so a repeated call makes only what is absent. The widget has to
// come first, because getChildContainer answers null without it.
void IMView::create(VariantPtr value) {
  if (!ui_) {
    BaseQtView* parent = getParentQt();
    ui_ = new IMViewUI(parent ? parent->getChildContainer("IMView") : nullptr);
    ui_->createQt(shared_from_this(), value);
  }
  if (!search_bar_view_) {
    search_bar_view_ = std::make_shared<SearchBarView>();
    search_bar_view_->create(std::weak_ptr<View>(shared_from_this()), value);
  }
  if (!im_web_view_) {
    im_web_view_ = makeChild(kWebView, value);
    // The tab opens on the splitter; the web view waits hidden until notify receives a page to
    // show.
    im_web_view_->hide();
  }
  if (!im_list_view_)
    im_list_view_ = makeChild(kListView, value);
  if (!chat_view_)
    chat_view_ = makeChild(kChatView, value);

  ViewModelPtr view_model = ViewModeFactory::Instance().createObject("IMViewModel");
  // The widget and the children stay in place on this path, and an earlier binding is left as it
  // was, so calling create again is enough to retry.
  if (!view_model) {
    LOG(ERROR) << "IMView::create: no IMViewModel";
    return;
  }
  bind(view_model);
  activate();
}

void IMView::show() {
  if (ui_)
    ui_->show();
}

void IMView::hide() {
  if (!ui_)
    return;
  ui_->hide();
  // The popup is held by the popup container and not by this page, so it has to be hidden
  // separately.
  if (PopupView* popup = PopupViewContainer::Instance().getObject(kSearchPopup, true))
    popup->hide();
}

// All children are disposed while the page's widget still exists, then the widget goes, and the
// references are dropped last. Resetting a child in the first loop would release it before the
// widget is deleted.
void IMView::dispose() {
  for (std::shared_ptr<BaseQtView>* child : {&im_list_view_, &im_web_view_, &chat_view_, &search_bar_view_}) {
    if (*child)
      (*child)->dispose();
  }
  DeleteScreen(ui_);
  for (std::shared_ptr<BaseQtView>* child : {&im_list_view_, &im_web_view_, &chat_view_, &search_bar_view_})
    child->reset();
}

void IMView::handKeyboardToChat() {
  QWidget* chat = chat_view_ ? chat_view_->getWidget() : nullptr;
  // The window's focus widget, also while a card is in front: the search's results close as it loses it.
  if (chat)
    chat->setFocus(Qt::OtherFocusReason);
}

void IMView::notify(int event, VariantPtr value) {
  switch (event) {
    // The chat frame is shown before the model acts and before the keyboard is handed over,
    // because a widget can take the focus at once only while it is visible.
    case im_view::kViewEventSwitchConversation:
      // Also while a web page is in front: the chat behind it switches, and the page stays.
      if (ui_)
        ui_->showChat();
      if (ViewModelPtr model = viewModel())
        model->action(im_view_mode::kActionSwitchConversation, value);
      handKeyboardToChat();
      break;
    case im_view::kViewEventCloseConversation:
      if (ui_)
        ui_->showWelcome();
      // The settings of a conversation that left the list (a group the user left) go with its chat.
      if (chat_view_)
        chat_view_->notify(chat_view::kViewEventHideSidePanel, nullptr);
      break;
    case im_view::kViewEventShowWebView:
      if (!ui_)
        break;
      // The value decides the direction: non-null opens a page, null (sent when the web page
      // reports back_native) returns to the splitter. The right pane comes back as it was, chat or
      // welcome, since its frames are not touched here.
      if (value) {
        ui_->showSplitter(false);
        if (im_web_view_) {
          im_web_view_->notify(im_web_view::kViewEventNavigate, value);
          im_web_view_->show();
        }
      } else {
        ui_->showSplitter(true);
        if (im_web_view_)
          im_web_view_->hide();
      }
      break;
    default:
      break;
  }
}

// Returns the address of the slot, so there are two kinds of nothing: a null pointer for an
// unknown name, and a pointer to an empty slot for a known child that does not exist now. Callers
// have to allow for both.
std::shared_ptr<BaseQtView>* IMView::member(const std::string& name) {
  if (name == kSearchBar)
    return &search_bar_view_;
  if (name == kWebView)
    return &im_web_view_;
  if (name == kListView)
    return &im_list_view_;
  if (name == kChatView)
    return &chat_view_;
  return nullptr;
}

View* IMView::getChild(std::string name) {
  std::shared_ptr<BaseQtView>* child = member(name);
  return child ? child->get() : nullptr;
}

std::vector<std::string> IMView::getChildNames() {
  static const std::vector<std::string> names = {kSearchBar, kTitleBar, kListView, kChatView};
  return names;
}

QWidget* IMView::getChildContainer(std::string name) {
  if (!ui_)
    return nullptr;
  if (name == kSearchBar)
    return ui_->frameSearch();
  if (name == kListView)
    return ui_->frameList();
  if (name == kChatView)
    return ui_->frameChat();
  // The web view gets the page itself rather than a frame, so it joins the page's layout beside
  // the splitter and has the whole tab once the splitter is hidden.
  if (name == kWebView)
    return ui_;
  return nullptr;
}

QWidget* IMView::getChildWidget(std::string name) {
  // Null for a child that does not exist (before create, after dispose).
  std::shared_ptr<BaseQtView>* child = member(name);
  return child && *child ? (*child)->getWidget() : nullptr;
}

}  // namespace client_zell
