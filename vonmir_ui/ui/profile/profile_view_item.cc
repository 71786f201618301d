/*
 * Builds the fixed-size widgets around a contact card's body: a header with a painted tag, a
 * loading page, and a friend-request form that holds a header of its own. Card data enters as a
 * dictionary through setupLayout or showProfile, which read it key by key and overwrite what an
 * earlier card left. The tag and the gender mark are placed by hand, so each change of the name
 * has to end in placeTagAndGender. Button clicks leave as signals, and nothing here acts on them.
 */
#include "vonmir_ui/ui/profile/profile_view_item.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

// Qt's macro must be used outside any namespace.
static void InitContactScreensResources() {
  // Registers the pictures compiled into the program; linked from a static library they would not
  // register themselves, and the ":/images/" paths would load nothing.
  Q_INIT_RESOURCE(contact_screens);
}

namespace client_zell {

namespace {

const char kHeaderBandStyle[] = "background-color:#F7F9FA; border:none;";
const char kBodyBandStyle[] = "background-color:white; border:none;";
const char kSpinner[] = ":/images/qr_loading.gif";
// The two bands fill the loading page exactly, 120 + 200 = 320 px (ProfileLoadingUI::kHeight), so
// a change to one needs a change to the other.
constexpr int kHeaderBandHeight = 120;
constexpr int kBodyBandHeight = 200;
constexpr int kSpinnerSize = 32;

const char kTagPicture[] = ":/images/profile_tag.png";
const char kTagMark[] = ":/images/profile_zell_icon.png";
constexpr int kTagWidth = 55;
constexpr int kTagHeight = 30;
constexpr int kActionButtonSize = 32;
constexpr int kAvatarSize = 60;
const char kActionButtonId[] = "header_action_icon";
const char kHeaderStyle[] =
    "QWidget{background-color:white;}"
    "#header_action_icon{background-color:#F6F6F6; border:none; color:#696969;}"
    "#header_action_icon:hover{color:#3F9DFB;}"
    "#header_action_icon:disabled{color: rgb(204, 204, 204);}";
const char kVideoCallGlyph[] = "&#xe7e5;";
const char kAddContactGlyph[] = "&#xe8d2;";
const char kFemaleGlyph[] = "&#xe8cc";
const char kMaleGlyph[] = "&#xe8cf";
const char kFemaleStyle[] = "color:#F55545;";
const char kMaleStyle[] = "color:#3F9DFB;";

const char kBackGlyph[] = "&#xe778;";
const char kTitleBandStyle[] = "background-color:#F7F9FA; border:none;";
const char kMessageStyle[] = "border:1px solid gray;";
constexpr int kTitleBandHeight = 30;
constexpr int kMessageHeight = 40;
// Both sides together: the 400 px form leaves 340 px for the message, which is centred with 30 px
// on each side.
constexpr int kMessageSideMargins = 60;

QPushButton* MakeActionButton(const char* glyph, QWidget* parent) {
  QPushButton* button = new QPushButton(parent);
  button->setFont(GetFontNewIcon(16));
  button->setText(IconFontText(glyph));
  button->setFixedSize(kActionButtonSize, kActionButtonSize);
  button->setAttribute(Qt::WA_TranslucentBackground);
  // Cuts the 32 px square to a circle, so that the corners neither paint nor take clicks.
  button->setMask(QRegion(0, 0, kActionButtonSize, kActionButtonSize, QRegion::Ellipse));
  return button;
}

// The last two characters of the name, or all of a shorter one.
QString Wording(const QString& nick) {
  return LastCharacters(nick, 2);
}

}  // namespace

ProfileHeaderTagUI::ProfileHeaderTagUI(const QString& tagName, QWidget* parent) : QWidget(parent), tag_name_(tagName) {
  InitContactScreensResources();
  back_image = std::make_unique<QImage>(kTagPicture);
  front_image = std::make_unique<QImage>(kTagMark);
}

void ProfileHeaderTagUI::setTagName(const QString& tagName) {
  // The text is painted into the picture itself: a new tag starts from the clean one.
  back_image = std::make_unique<QImage>(kTagPicture);
  tag_name_ = tagName;
}

void ProfileHeaderTagUI::paintEvent(QPaintEvent* /*event*/) {
  // The picture is null when the resource could not be loaded, and a painter cannot start on a
  // null image.
  if (back_image->isNull())
    return;
  {
    // The inner scope ends this painter before the picture is drawn on the widget below: mark and
    // text go into the picture first, then the picture goes to the screen.
    QPainter on_picture(back_image.get());
    on_picture.setCompositionMode(QPainter::CompositionMode_SourceOver);
    on_picture.drawImage(5, (back_image->height() - front_image->height()) / 2, *front_image);
    on_picture.setFont(getFontInPx(14, false));
    on_picture.setPen(Qt::white);
    // The mark starts at x = 5, so the text begins 2 px after its right edge; 15 is the text's
    // baseline, not its top.
    on_picture.drawText(front_image->width() + 7, 15, tag_name_);
  }
  QPainter painter(this);
  painter.drawImage(0, 2, *back_image);
}

ProfileHeaderUI::ProfileHeaderUI(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);

  label_nick_name = new QLabel(this);
  label_nick_name->setFont(getFontInPx(20, false));
  // Names are shown as typed; with the default format, a name that contains markup would be
  // rendered as rich text.
  label_nick_name->setTextFormat(Qt::PlainText);
  tag_ui_ = new ProfileHeaderTagUI(QString(), this);
  label_gender = new QLabel(this);
  label_org = new QLabel(this);
  label_org->setFont(getFontInPx(14, false));
  label_org->setStyleSheet("color:gray;");
  label_org->setTextFormat(Qt::PlainText);
  avatar = new ZVAvatar(this);
  // Hidden until setupLayout has a picture id and wording for it.
  avatar->hide();

  video_call_button = MakeActionButton(kVideoCallGlyph, this);
  add_contact_button = MakeActionButton(kAddContactGlyph, this);
  // kHeaderStyle selects the two buttons by this id, which gives them their hover and disabled
  // colours.
  ViewHelper::groupWidgetIds({video_call_button, add_contact_button}, kActionButtonId);
  setStyleSheet(kHeaderStyle);
  connect(video_call_button, &QPushButton::clicked, this, &ProfileHeaderUI::videoCallButtonClicked);
  connect(add_contact_button, &QPushButton::clicked, this, &ProfileHeaderUI::addContactButtonClicked);

  QHBoxLayout* name_row = new QHBoxLayout();
  name_row->setSpacing(0);
  name_row->addWidget(label_nick_name, 0, Qt::AlignLeft);
  name_row->addStretch();
  QHBoxLayout* org_row = new QHBoxLayout();
  org_row->addWidget(label_org, 0, Qt::AlignHCenter);
  org_row->addStretch();
  QHBoxLayout* button_row = new QHBoxLayout();
  button_row->setContentsMargins(0, 0, 0, 0);
  button_row->addWidget(video_call_button);
  button_row->addSpacing(2);
  button_row->addWidget(add_contact_button);
  button_row->addStretch();
  QVBoxLayout* text_column = new QVBoxLayout();
  text_column->setSpacing(2);
  text_column->addLayout(name_row);
  text_column->addLayout(org_row);
  text_column->addLayout(button_row);
  text_column->addSpacing(10);
  text_column->addStretch();
  QVBoxLayout* avatar_column = new QVBoxLayout();
  avatar_column->addWidget(avatar);
  avatar_column->addStretch();
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(30, 20, 30, 0);
  layout->addLayout(text_column);
  layout->addStretch();
  layout->addLayout(avatar_column);
}

// May be called again for another card: each optional field has a branch that clears or collapses
// its widget, so nothing of the earlier card stays visible.
void ProfileHeaderUI::setupLayout(VariantPtr card) {
  if (!card)
    return;
  const QString alias = Qt8(page_args::Text(*card, "alias"));
  const QString nick = Qt8(page_args::Text(*card, "nick"));
  // An alias wins over the nick here, while the avatar's wording below still comes from the nick.
  label_nick_name->setText(alias.isEmpty() ? nick : alias);

  std::string tag;
  const bool tagged = page_args::ReadText(*card, "vieweeDomainTag", &tag);
  if (tagged) {
    tag_ui_->setTagName(Qt8(tag));
    tag_ui_->setFixedSize(kTagWidth, kTagHeight);
  } else {
    // A zero size takes the tag out of sight and lets the gender mark move up to the name.
    tag_ui_->setFixedSize(0, 0);
  }

  label_gender->setFont(GetFontNewIcon(14));
  std::string gender;
  if (page_args::ReadText(*card, "gender", &gender)) {
    // Only "F" selects the female mark; any other text that is read gives the male one.
    const bool female = gender == "F";
    label_gender->setText(IconFontText(female ? kFemaleGlyph : kMaleGlyph));
    label_gender->setStyleSheet(female ? kFemaleStyle : kMaleStyle);
  } else {
    label_gender->setText(QString());
    label_gender->setStyleSheet(QString());
  }

  label_org->setText(Qt8(page_args::Text(*card, "orgline")));

  // Starts from both buttons shown, since an earlier card may have hidden them. The conditions
  // that follow only take away, and the tag's comes last because it hides both whatever the others
  // decided.
  setButtonsVisible(true);
  video_call_button->setEnabled(page_args::Bool(*card, "opSendMessage", false));
  const bool contact = page_args::Bool(*card, "contact", false);
  // Someone who is already a contact keeps the button, but greyed out; for the signed-in user it
  // is hidden altogether.
  add_contact_button->setEnabled(!contact);
  const bool current_user = page_args::Bool(*card, "currentUser", false);
  if (current_user) {
    video_call_button->setEnabled(false);
    add_contact_button->hide();
  }
  if (tagged)
    setButtonsVisible(false);

  avatar->setImageMediaId(Qt8(page_args::Text(*card, "avatarMediaId")));
  // At most two characters from the end of the nick: "Marian" gives "an".
  avatar->setImageWording(Wording(nick));
  avatar->setStyleSheet("background-color:blue;color:white;");
  avatar->setFixedSize(kAvatarSize, kAvatarSize);
  avatar->show();

  LOG(INFO) << "add_contact current user " << current_user << ", contact " << !contact;
  // Last, because it depends on both the name's text and the tag's size set above.
  placeTagAndGender();
}

void ProfileHeaderUI::setButtonsVisible(bool visible) {
  // Remembers only what was asked for here: setupLayout hides the add button by itself for the
  // signed-in user, and buttonsVisible() still answers true then.
  frame_buttons_visible = visible;
  add_contact_button->setVisible(visible);
  video_call_button->setVisible(visible);
}

void ProfileHeaderUI::setNickName(const QString& name) {
  label_nick_name->setText(name);
  placeTagAndGender();
}

void ProfileHeaderUI::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout positions the name label, so the two widgets that follow it are placed again after
  // a resize.
  placeTagAndGender();
}

void ProfileHeaderUI::placeTagAndGender() {
  // Setting the text only schedules a new layout; without this the geometry read next would still
  // be that of the old name.
  label_nick_name->adjustSize();
  const QRect name = label_nick_name->geometry();
  tag_ui_->move(name.right() + 2, name.top() + 5);
  // With the name's right edge at 100, a 55 px tag starts at 102 and ends at 156, which puts the
  // mark at 158. A collapsed tag has its right edge at 101, and the mark goes to 103.
  label_gender->move(tag_ui_->geometry().right() + 2, name.top());
}

ProfileLoadingUI::ProfileLoadingUI(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  setContentsMargins(0, 0, 0, 0);
  label_header = new QLabel(this);
  label_header->setFixedSize(kWidth, kHeaderBandHeight);
  label_header->setStyleSheet(kHeaderBandStyle);
  label_body = new QLabel(this);
  label_body->setFixedSize(kWidth, kBodyBandHeight);
  label_body->setStyleSheet(kBodyBandStyle);

  label_gif = new QLabel(label_body);
  label_gif->setFixedSize(kSpinnerSize, kSpinnerSize);
  movie_gif = new QMovie(kSpinner, QByteArray(), this);
  // Frames are scaled to the label's size, as a QLabel would otherwise show them at their own.
  movie_gif->setScaledSize(QSize(kSpinnerSize, kSpinnerSize));
  label_gif->setMovie(movie_gif);
  movie_gif->start();

  QHBoxLayout* spinner_row = new QHBoxLayout();
  spinner_row->addStretch();
  spinner_row->addWidget(label_gif, 0, Qt::AlignHCenter);
  spinner_row->addStretch();
  QVBoxLayout* body_layout = new QVBoxLayout(label_body);
  body_layout->addStretch();
  body_layout->addLayout(spinner_row);
  body_layout->addStretch();

  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_header, 0, Qt::AlignHCenter);
  layout->addWidget(label_body, 0, Qt::AlignHCenter);
  layout->addStretch();
}

ProfileAddFriendUI::ProfileAddFriendUI(QWidget* parent) : QWidget(parent) {
  back_button = new QToolButton(this);
  // The glyph comes from the icon font: the text font has no arrow at this code.
  back_button->setFont(GetFontNewIcon(16));
  back_button->setText(IconFontText(kBackGlyph));
  connect(back_button, &QToolButton::clicked, this, &ProfileAddFriendUI::backButtonClicked);
  label_friend_verify = new QLabel(Localized("pc_profile_addfriend_apply_verify"), this);
  header_ui = new ProfileHeaderUI(this);
  edit_msg = new QLineEdit(this);
  edit_msg->setStyleSheet(kMessageStyle);

  setFixedSize(kWidth, kHeight);
  QFrame* title_band = new QFrame(this);
  title_band->setFixedSize(kWidth, kTitleBandHeight);
  title_band->setStyleSheet(kTitleBandStyle);
  QHBoxLayout* title_layout = new QHBoxLayout(title_band);
  title_layout->setContentsMargins(0, 0, 0, 0);
  title_layout->addWidget(back_button, 0, Qt::AlignHCenter);
  title_layout->addWidget(label_friend_verify, 0, Qt::AlignHCenter);
  title_layout->addStretch();
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(title_band);
  layout->addWidget(header_ui, 0, Qt::AlignHCenter);
  layout->addWidget(edit_msg, 0, Qt::AlignHCenter);
  // width() is already 400 here because the form's size was fixed above, which makes the field 340
  // px wide.
  edit_msg->setFixedSize(width() - kMessageSideMargins, kMessageHeight);
}

void ProfileAddFriendUI::showProfile(VariantPtr me) {
  header_ui->setupLayout(me);
  // Must follow setupLayout, which shows the buttons again for an untagged card. It also runs for
  // a null card, so the form never offers them.
  header_ui->setButtonsVisible(false);
  if (!me)
    return;
  const QString org_line = Qt8(page_args::Text(*me, "orgline"));
  QString message = Localized("pc_profile_addfriend_i_am");
  if (!org_line.isEmpty())
    message += org_line + Localized("pc_profile_addfriend_s");
  message += Qt8(page_args::Text(*me, "nick"));
  // Replaces whatever was typed. With "orgline" Sales and "nick" Li the text is the "i_am"
  // wording, "Sales", the "s" wording, then "Li"; without an organisation line the two middle
  // parts drop out.
  edit_msg->setText(message);
}

QString ProfileAddFriendUI::message() const {
  return edit_msg->text();
}

void ProfileAddFriendUI::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  edit_msg->setFixedSize(width() - kMessageSideMargins, kMessageHeight);
}

}  // namespace client_zell
