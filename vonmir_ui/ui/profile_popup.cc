/*
 * Shows a person's profile in a popup card that can switch to a friend request form. The view half
 * works through its view-model: showPopup() asks for a profile, places the widget and shows the
 * loading part, and the handlers set up in bind() later fill the card or report a result. Clicks
 * travel the other way, from the widget through notifyView() to ProfilePopup::notify(), which
 * turns view events into view-model actions or opens a meeting. One widget is refilled for later
 * profiles, so the button action, watermark and apply id have to be reset. create() must run
 * before showPopup(), as it makes both widget and view-model.
 */
#include "vonmir_ui/ui/profile_popup.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <string>
#include <utility>

#include "base/logging.h"
#include "biz/contact/current_user.h"
#include "biz/yq/yq_interface.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"
#include "vonmir_ui/ui/easy_func.h"
#include "vonmir_ui/ui/profile/profile_view_item.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"
#include "vonmir_ui/ui_base/widget_binding.h"

namespace client_zell {

namespace {

// Matches the background in kCardStyle, so the painted frame blends with the popup around it;
// change both together.
const char kFill[] = "#F7F9FA";
// The card is opened to the left of the point when there is room for its width.
constexpr int kLeftShift = 400;
constexpr int kBelowPoint = 5;
// The tallest card, and the part of it that must stay above the area's bottom.
constexpr int kTallestCard = 564;
// Equals kTallestCard less kBelowPoint, so the two cases in CardPosition() meet without a jump:
// with h = 1039, a py of 475 gives 475 + 5 = 480, and a py of 476 gives 1039 - 559 = 480.
constexpr int kLowestTop = 559;

// The available geometry leaves out space taken by taskbars and docks. Without a primary screen
// the result is an empty rectangle.
QRect ScreenArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

const char kCardStyle[] = "background-color:#F7F9FA;border:none;border-radius:5px;";
// The disabled rule gives the paler look when setAction() disables the send button.
const char kButtonStyle[] =
    "QToolButton{background-color:#3296FA;color:white;border-radius:5px;border:none;}"
    "QToolButton:disabled{background-color:#ADD5FD;}"
    "QToolTip{background-color:#565657; color:white;border-radius:5px;border:none;}";
const char kMainView[] = "MainView";
const char kConferenceView[] = "MainView.ConferenceView";
// The meeting prepare view's show mode of a one-to-one meeting.
constexpr long kOneToOneMeeting = 3;
constexpr int kErrorToast = 1;
constexpr int kSuccessToast = 0;

QToolButton* MakeWideButton(const char* text_key, QWidget* parent) {
  QToolButton* button = new QToolButton(parent);
  button->setFixedSize(ProfilePopupUI::kButtonWidth, ProfilePopupUI::kButtonHeight);
  button->setText(Localized(text_key));
  button->setToolTip(Localized(""));
  button->setStyleSheet(kButtonStyle);
  return button;
}

// Returned by reference so that the testing setter can replace the stored function in place; it
// starts out as ScreenArea.
profile_popup::AvailableAreaSeam& AreaSeam() {
  static profile_popup::AvailableAreaSeam seam = &ScreenArea;
  return seam;
}

}  // namespace

WatermarkFrame::WatermarkFrame(QWidget* parent) : QFrame(parent) {}

// Drops no pixels itself: it marks the watermark stale, and the next paint builds it at the size
// the frame has by then. That matters because a new profile can change the card's height.
void WatermarkFrame::resetWatermark() {
  request_done_ = false;
  update();
}

void WatermarkFrame::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), QColor(kFill));
  // The flag is set before generating, so a null pixmap is not retried on later paints, only after
  // resetWatermark(). If the frame is resized without a reset, the old pixmap is scaled into the
  // new rectangle.
  if (!request_done_) {
    request_done_ = true;
    watermark_pixmap_ = generateProfileWatermarkPixmap(width(), height() - profile_popup::kHeaderBand);
  }
  if (!watermark_pixmap_.isNull())
    painter.drawPixmap(QRect(0, profile_popup::kHeaderBand, width(), height() - profile_popup::kHeaderBand),
                       watermark_pixmap_);
}

namespace profile_popup {

// An empty function restores the real screen lookup, which lets a test undo its override.
void SetAvailableAreaSeamForTesting(AvailableAreaSeam seam) {
  AreaSeam() = seam ? std::move(seam) : AvailableAreaSeam(&ScreenArea);
}

QRect AvailableArea() {
  return AreaSeam()();
}

// Turns the requested point into the card's top-left corner. A negative px is mirrored to its
// positive value first. The left shift applies strictly above 400: px 1000 gives x 600, while px
// 400 stays at 400 and px 300 at 300.
QPoint CardPosition(int64_t px, int64_t py, const QRect& available) {
  int x = std::abs(static_cast<int>(px));
  if (x > kLeftShift)
    x -= kLeftShift;
  // QRect's bottom is top + height - 1, so this is the height less one.
  const int h = available.bottom() - available.top();
  const int point_y = static_cast<int>(py);
  // A card that would reach past h is pinned to a fixed top, whatever the point. With an area 1040
  // high, h is 1039: py 400 gives 964, which fits, so y is 405; py 500 gives 1064, so y is 1039 -
  // 559 = 480.
  const int y = point_y + kTallestCard > h ? h - kLowestTop : point_y + kBelowPoint;
  return QPoint(x, y);
}

}  // namespace profile_popup

ProfilePopupUI::ProfilePopupUI(QWidget* parent) : PopupUI(parent) {}

// Creates the parts and wires their signals, then calls setupLayout() last because that places and
// fills the parts made here.
void ProfilePopupUI::setupUi(VariantPtr args) {
  PopupUI::setupUi(args);
  setMinimumHeight(kMinHeight);
  header_ui = new ProfileHeaderUI(this);
  body_ui = new ProfileBodyUI(this);
  loading_ui = new ProfileLoadingUI(this);
  button_send_msg = MakeWideButton("pc_profile_send_message", this);
  // Has no parent yet; adding it to the form layout in setupLayout() makes add_friend_frame its
  // parent and so its owner.
  add_friend_ui = new ProfileAddFriendUI(nullptr);
  button_add_friend = MakeWideButton("pc_profile_addfriend_send_apply", this);

  // Initial action only: setAction() replaces this connection when a profile arrives.
  connect(button_send_msg, &QToolButton::clicked, this, &ProfilePopupUI::sendMessage);
  connect(button_add_friend, &QToolButton::clicked, this, &ProfilePopupUI::addFriend);
  connect(header_ui, &ProfileHeaderUI::videoCallButtonClicked, this, &ProfilePopupUI::videoCallButtonClicked);
  connect(header_ui, &ProfileHeaderUI::addContactButtonClicked, this, &ProfilePopupUI::addContactButtonClicked);
  connect(body_ui, &ProfileBodyUI::updateAlias, this, &ProfilePopupUI::updateAlias);
  connect(body_ui, &ProfileBodyUI::retrieveInfo, this, &ProfilePopupUI::retrieveInfo);
  // This handler and the stripClicked one below send the same event; the "key" entry tells the
  // receiver whether "code" came from an organization row or a strip line.
  connect(body_ui, &ProfileBodyUI::contentClicked, this, [this](const QString& id) {
    Variant::Map jump;
    jump["key"] = Variant("showOrgCode");
    jump["code"] = Variant(id.toStdString());
    notifyView(profile_popup::kViewJumpToOrganization, std::make_shared<Variant>(jump));
  });
  connect(body_ui, &ProfileBodyUI::stripClicked, this, [this](const QString& code) {
    Variant::Map jump;
    jump["key"] = Variant("showStripLine");
    jump["code"] = Variant(code.toStdString());
    notifyView(profile_popup::kViewJumpToOrganization, std::make_shared<Variant>(jump));
  });
  connect(add_friend_ui, &ProfileAddFriendUI::backButtonClicked, this, &ProfilePopupUI::backToProfile);
  setupLayout(args);
}

// The frames and the outer layout are built once, guarded by the null checks; a repeated call just
// refills header and body. It ends hidden, and showLoading() brings the popup up.
void ProfilePopupUI::setupLayout(VariantPtr args) {
  if (!content_frame) {
    content_frame = new WatermarkFrame(this);
    QVBoxLayout* content = new QVBoxLayout(content_frame);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(header_ui, 0, Qt::AlignHCenter);
    content->addWidget(body_ui, 0, Qt::AlignHCenter);
    content->addWidget(button_send_msg, 0, Qt::AlignHCenter);
    content->addSpacing(10);
  }
  if (!add_friend_frame) {
    add_friend_frame = new QFrame(this);
    QVBoxLayout* form = new QVBoxLayout(add_friend_frame);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(add_friend_ui, 0, Qt::AlignHCenter);
    form->addSpacing(20);
    form->addWidget(button_add_friend, 0, Qt::AlignHCenter);
    form->addSpacing(10);
  }
  if (!layout()) {
    // The 1 px margin lets the popup's grey fill show as the card's border; the card takes the size its
    // visible part asks for.
    QVBoxLayout* card = new QVBoxLayout(this);
    card->setContentsMargins(1, 1, 1, 1);
    card->setSizeConstraint(QLayout::SetFixedSize);
    card->setSpacing(0);
    card->addWidget(content_frame, 0, Qt::AlignHCenter);
    card->addWidget(loading_ui, 0, Qt::AlignHCenter);
    card->addWidget(add_friend_frame, 0, Qt::AlignHCenter);
    card->addStretch();
  }
  header_ui->setupLayout(args);
  body_ui->setupLayout(args);
  hide();
}

// Hides both other parts, so a reused popup does not show the previous person's card while the new
// one is being fetched.
void ProfilePopupUI::showLoading() {
  content_frame->hide();
  add_friend_frame->hide();
  loading_ui->show();
  show();
}

// Takes no action on "visible"; the popup is shown by showLoading(), updateProfile() and
// addContactButtonClicked().
void ProfilePopupUI::showProfile(VariantPtr /*old_value*/, VariantPtr /*new_value*/) {}

// Gives the one wide button of the profile part a new label and click action. It is a template so
// that callers can pass either a member function or a lambda.
template <typename Slot>
void ProfilePopupUI::setAction(const char* text_key, bool enabled, Slot slot) {
  // Qt connections add up, so the old ones go first; otherwise a click on a reused card would also
  // run the action of the profile before. This removes every receiver of clicked on this button.
  disconnect(button_send_msg, &QToolButton::clicked, nullptr, nullptr);
  button_send_msg->setText(Localized(text_key));
  button_send_msg->setEnabled(enabled);
  connect(button_send_msg, &QToolButton::clicked, this, slot);
}

// Fills the card from the view-model's map, swaps it in for the loading part and picks the button
// action. A null or non-map value is ignored and leaves the popup as it was.
void ProfilePopupUI::updateProfile(VariantPtr /*old_value*/, VariantPtr card) {
  if (!card || !card->isMap())
    return;
  LOG(INFO) << "updateProfile ------------- " << card->asConstMap().size() << " keys";
  header_ui->setupLayout(card);
  body_ui->setupLayout(card);
  loading_ui->hide();
  add_friend_frame->hide();
  content_frame->resetWatermark();
  content_frame->show();
  setStyleSheet(kCardStyle);

  const bool from_contact = page_args::Bool(*card, "is_from_contact", false);
  const bool current_user = page_args::Bool(*card, "currentUser", false);
  const bool may_send = page_args::Bool(*card, "opSendMessage", false);
  const bool contact = page_args::Bool(*card, "contact", false);
  // The status is read just for cards opened from a contact request; it decides ahead of the
  // relation flags tested further down.
  const QString status = from_contact ? Qt8(page_args::Text(*card, "contact_status_code")) : QString();
  if (from_contact && status == "11") {
    header_ui->setButtonsVisible(false);
    setAction("pc_profile_accept_friend", true, &ProfilePopupUI::acceptFriend);
  } else if (from_contact && status == "10") {
    header_ui->setButtonsVisible(false);
    setAction("pc_profile_add_friend", true, [this] { addContactButtonClicked(false); });
  } else if (from_contact) {
    // Also a request neither pending nor sent with no flag set: it must not keep the action of the card
    // before, so it is the send row, disabled without the right to send.
    setAction("pc_profile_send_message", may_send, &ProfilePopupUI::sendMessage);
  } else if (current_user || may_send || contact) {
    LOG(INFO) << "))))))))))" << (current_user ? "true" : "false") << (may_send ? "true" : "false")
              << (contact ? "true" : "false");
    setAction("pc_profile_send_message", may_send, &ProfilePopupUI::sendMessage);
  } else {
    LOG(INFO) << "))))))))))"
              << "false"
              << "false"
              << "false";
    header_ui->setButtonsVisible(false);
    setAction("pc_profile_add_friend", true, [this] { addContactButtonClicked(false); });
  }
  show();
}

// Also carries success: a true result with the reason "addFriendSuccess" shows the success toast,
// and any other true result closes the popup silently. A missing result counts as failure and
// shows the reason as an error toast. A null value leaves the popup open.
void ProfilePopupUI::setError(VariantPtr /*old_value*/, VariantPtr value) {
  if (!value)
    return;
  const bool result = page_args::Bool(*value, "result", false);
  const QString reason = Qt8(page_args::Text(*value, "reason"));
  if (!result)
    ViewHelper::ShowMainViewToast(reason.toStdString(), kErrorToast);
  else if (reason == "addFriendSuccess")
    ViewHelper::ShowMainViewToast(Localized("pc_profile_addfriend_send_success").toStdString(), kSuccessToast);
  hide();
}

void ProfilePopupUI::setRetrieveInfoResult(VariantPtr /*old_value*/, VariantPtr value) {
  LOG(INFO) << "ProfilePopupUI::setRetrieveInfoResult";
  body_ui->setRetrieveResult(value);
}

// The new name reaches the header through this reply, not when the user edits it in updateAlias().
// Without a readable alias the header keeps its name.
void ProfilePopupUI::updateAliasSuccess(VariantPtr /*old_value*/, VariantPtr value) {
  std::string alias;
  if (page_args::ReadText(value, "alias", &alias))
    header_ui->setNickName(Qt8(alias));
}

// The popup stays open after sending; setError() closes it when the outcome arrives.
void ProfilePopupUI::addFriend() {
  Variant::Map request;
  request["applyMsg"] = Variant(add_friend_ui->message().toStdString());
  notifyView(profile_popup::kViewAddFriend, std::make_shared<Variant>(request));
}

// Sends an empty map rather than null, because ProfilePopup::notify() adds the apply id to the
// payload and does so only if it is a map.
void ProfilePopupUI::acceptFriend() {
  notifyView(profile_popup::kViewAcceptFriend, std::make_shared<Variant>(Variant::Map()));
}

void ProfilePopupUI::sendMessage() {
  notifyView(profile_popup::kViewEventSendMessage, nullptr);
  hide();
}

void ProfilePopupUI::videoCallButtonClicked(bool /*checked*/) {
  hide();
  notifyView(profile_popup::kViewCreateConference, nullptr);
}

// Swaps the profile for the request form, filled with the signed-in user's own details rather than
// those of the person viewed. The profile part is hidden, not cleared, so backToProfile() can
// return to it without a new fetch.
void ProfilePopupUI::addContactButtonClicked(bool /*checked*/) {
  LOG(INFO) << "addContactButtonClicked ";
  content_frame->hide();
  loading_ui->hide();
  Variant::Map me;
  me["nick"] = Variant(biz::CurrentUser::GetNick());
  me["avatarMediaId"] = Variant(biz::CurrentUser::Instance().avatarMediaId());
  me["orgline"] = Variant(biz::CurrentUser::GetOrgLine());
  add_friend_ui->showProfile(std::make_shared<Variant>(me));
  add_friend_frame->show();
  show();
}

void ProfilePopupUI::updateAlias(const QString& alias) {
  LOG(INFO) << "updateAlias length " << alias.size();
  Variant::Map request;
  request["memoName"] = Variant(alias.toStdString());
  notifyView(profile_popup::kViewUpdateAlias, std::make_shared<Variant>(request));
}

// Translates a row's text key into the retrieve type the view-model takes; the answer comes back
// through setRetrieveInfoResult(). The names cross over easily: "pc_profile_short_phone" maps to
// "profile_phone", whereas "pc_profile_shortnumber" maps to "profile_short_phone". The second
// argument goes into the request for mail rows alone, as the id of the address to reveal.
void ProfilePopupUI::retrieveInfo(const QString& name, const QString& second) {
  LOG(INFO) << "ProfileBodyUI::retrieveInfo " << name.toStdString() << " " << second.toStdString();
  const std::string key = name.toStdString();
  Variant::Map request;
  request[key] = Variant(key);
  if (key == "pc_profile_phone" || key == "pc_profile_short_phone") {
    request["retrieve_type"] = Variant("profile_phone");
  } else if (key == "pc_profile_shortnumber") {
    // The short-number row's own reveal: the view-model fetches the short number, not the phone.
    request["retrieve_type"] = Variant("profile_short_phone");
  } else if (key == "pc_profile_bizemail") {
    request["retrieve_type"] = Variant("profile_email");
    request["retrieve_id"] = Variant(second.toStdString());
  } else {
    // The view-model cannot reveal without a type.
    return;
  }
  notifyView(profile_popup::kViewRetrieveInfo, std::make_shared<Variant>(request));
}

void ProfilePopupUI::backToProfile() {
  loading_ui->hide();
  add_friend_frame->hide();
  content_frame->show();
}

// Events are dropped when the widget has no view to receive them.
void ProfilePopupUI::notifyView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

ProfilePopup::ProfilePopup() = default;

ProfilePopup::~ProfilePopup() = default;

QWidget* ProfilePopup::getWidget() {
  return ui_;
}

QWidget* ProfilePopup::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

// Ties view-model properties to widget methods. A new row needs a handler that takes the old and
// the new value, in that order.
void ProfilePopup::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  using Handler = void (ProfilePopupUI::*)(VariantPtr, VariantPtr);
  const std::pair<const char*, Handler> handlers[] = {
      {"visible", &ProfilePopupUI::showProfile},
      {"update", &ProfilePopupUI::updateProfile},
      {"error", &ProfilePopupUI::setError},
      {"set_retrieve_info_result", &ProfilePopupUI::setRetrieveInfoResult},
      {"update_alias_success", &ProfilePopupUI::updateAliasSuccess},
  };
  for (const auto& handler : handlers)
    BindToWidget(*this, *view_model, handler.first, &ProfilePopup::ui, handler.second);
}

// A repeated call keeps the widget but makes and binds a fresh view-model. The object must already
// be owned by a shared_ptr, since shared_from_this() is used to hand the widget a weak reference
// to its view.
void ProfilePopup::create(VariantPtr args) {
  if (!ui_) {
    View* main = View::getViewFromPath(kMainView);
    ui_ = new ProfilePopupUI(main ? main->getWidget() : nullptr);
    ui_->createQt(std::weak_ptr<View>(shared_from_this()), args);
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject("ProfilePopupViewModel");
  if (!view_model) {
    LOG(ERROR) << "ProfilePopup::create: no ProfilePopupViewModel";
    return;
  }
  // Bound before activation, so that the handlers are in place for whatever activating publishes.
  bind(view_model);
  view_model->activate();
}

void ProfilePopup::hide() {
  if (ui_)
    ui_->hide();
}

// Forwards widget events to the view-model using the table below. Opening a meeting is handled
// here instead and returns early; an event absent from the table, or one that arrives without a
// view-model, has no effect.
void ProfilePopup::notify(int event, VariantPtr args) {
  using namespace profile_popup;
  using namespace profile_popup_view_mode;
  // 1017, 1022 and 1023 are never sent; 1011 and 1012 are the popup frame's reports as it hides.
  static const std::pair<int, int> kForwarded[] = {
      {kViewEventSendMessage, kActionSendMessage}, {kViewRetrieveInfo, kActionFetchPropertyValue},
      {kViewAddFriend, kActionAddFriend},          {kViewAcceptFriend, kActionAcceptFriend},
      {kViewUpdateAlias, kActionUpdateAlias},      {kViewJumpToOrganization, kActionJumpToOrganization},
  };
  if (event == kViewCreateConference) {
    openConference();
    return;
  }
  // The widget does not know the apply id, so it is written into the shared payload here, before
  // the forwarding loop passes that payload on.
  if (event == kViewAcceptFriend) {
    LOG(INFO) << "profile_popup::kViewAcceptFriend ";
    if (args && args->isMap())
      (*args)["apply_id"] = Variant(static_cast<long>(apply_id_));
  }
  ViewModelPtr model = viewModel();
  for (const auto& forwarded : kForwarded) {
    if (forwarded.first == event && model)
      model->action(forwarded.second, args);
  }
  if (event == kViewAcceptFriend)
    LOG(INFO) << "profile_popup::kViewAcceptFriend 1 ";
}

// Opens the meeting prepare view for the viewed person and the signed-in user. The conversation id
// puts the viewed person first: viewee 200 and own id 100 give "200:100". Nothing opens if the
// conference view is not found.
void ProfilePopup::openConference() {
  biz::YqInterface::Instance().commitPageButtonClicked("Button-sendmessage", std::string(),
                                                       biz::YqInterface::Properties());
  ViewModelPtr model = viewModel();
  // Despite its name, "my_uid" holds the uid of the person being viewed, as showPopup() stores it.
  VariantPtr viewee = model ? model->getProperty("my_uid") : nullptr;
  const std::string viewee_uid = viewee && viewee->isString() ? viewee->asConstString() : std::string();
  const std::string own_uid = std::to_string(biz::CurrentUser::GetOpenId());
  Variant::Map request;
  // The own card has no one-to-one conversation.
  request["conversation_id"] = Variant(viewee_uid == own_uid ? std::string() : viewee_uid + ":" + own_uid);
  request["show_mode"] = Variant(kOneToOneMeeting);
  if (View* conference = View::getViewFromPath(kConferenceView))
    conference->notify(conference_view::kViewEventShowPrepareView, std::make_shared<Variant>(request));
}

// Starts the fetch and shows the loading part at the given point; updateProfile() completes the
// card when the data arrives. Without both uid and tenant_id it returns before changing anything,
// and the code after that check relies on args being present.
void ProfilePopup::showPopup(VariantPtr args, AlertCallback /*done*/) {
  LOG(INFO) << "ShowPopup " << (args ? args->dump() : std::string("pointer nullptr."));
  int64_t uid = 0;
  int64_t tenant_id = 0;
  if (!page_args::ReadInt(args, "uid", &uid, page_args::kIntegers) ||
      !page_args::ReadInt(args, "tenant_id", &tenant_id, page_args::kIntegers)) {
    LOG(WARNING) << "ProfilePopup::showPopup without uid or tenant_id";
    return;
  }
  Variant::Map load;
  load["uid"] = args->at("uid");
  load["tenant_id"] = args->at("tenant_id");
  if (args->has("is_from_contact"))
    load["is_from_contact"] = args->at("is_from_contact");
  ViewModelPtr model = viewModel();
  if (model)
    model->action(profile_popup_view_mode::kActionGetUserProfile, std::make_shared<Variant>(load));

  int64_t px = 0;
  int64_t py = 0;
  page_args::ReadInt(args, "popup_px", &px, page_args::kIntegers);
  page_args::ReadInt(args, "popup_py", &py, page_args::kIntegers);
  // Cleared first, so a card opened without an apply id cannot accept the request of the card
  // before.
  apply_id_ = 0;
  page_args::ReadInt(args, "apply_id", &apply_id_, page_args::kIntegers);
  // Stored as text because openConference() accepts the property only as a string.
  if (model)
    model->setProperty("my_uid", std::make_shared<Variant>(std::to_string(uid)), true);
  if (!ui_)
    return;
  ui_->move(profile_popup::CardPosition(px, py, profile_popup::AvailableArea()));
  ui_->showLoading();
}

}  // namespace client_zell
