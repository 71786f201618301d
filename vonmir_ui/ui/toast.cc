/*
 * Shows a short message over its parent and closes it after a delay. A request map is read into a
 * type, a text and two delays, and the toast appears at once or after a timer; the type then picks
 * the frame, label style and icon, and the last step measures the text, sizes and centres the
 * toast and starts the hide timer. One widget serves successive messages, so a new request closes
 * the current toast and drops one still waiting.
 */
#include "vonmir_ui/ui/toast.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "vonmir_ui/ui/toolkit_resources.h"

namespace client_zell {

namespace {

// Around the centring space, and around the label inside the toast.
const int kParentMargin = 40;
const int kLabelMargin = 70;
// The least width kept for what stands beside the label; a layout that needs more gets more.
const int kToastPadding = 40;
// Added to the measured text, so that the label is not exactly as wide as its glyphs.
const int kTextPadding = 20;
const int kToastTop = 80;
const double kLineSpacing = 1.5;

// The selector matches the object name given in setupUi(), which keeps the border and background
// on the toast and off its children. Renaming the one without the other loses the frame.
const char kSuccessFrame[] = "#toast_ui_widget{border:1px solid #95DE64;background-color:#F6FFED;min-height:40px;}";
const char kErrorFrame[] = "#toast_ui_widget{border:1px solid #FFA39E;background-color:#FFF1F0;min-height:40px;}";
const char kInfoFrame[] = "#toast_ui_widget{border:none;background-color:rgb(237, 248, 255);min-height:40px;}";
const char kSuccessLabel[] = "font-size:12px;font-family:\"Microsoft Yahei\";min-width:100px;min-height:40px;";
const char kOtherLabel[] =
    "font-size:12px;font-family:\"Microsoft Yahei\";min-width:100px;min-height:40px;background:blue;";

// Whole seconds from a request map, as milliseconds that a timer takes.
int SecondsToMs(int64_t seconds) {
  if (seconds <= 0)
    return 0;
  // Compared before multiplying: INT_MAX / 1000 is 2147483, so that many seconds still fit as
  // 2147483000 ms, and one more is held at INT_MAX instead of overflowing.
  if (seconds > INT_MAX / 1000)
    return INT_MAX;
  return static_cast<int>(seconds * 1000);
}

// A word wider than the label (an address) gets places to break after its separators: the label wraps at word
// boundaries only, and would otherwise run past its right edge.
QString Breakable(const QString& text, const QFontMetrics& metrics, int width) {
  const QChar kZeroWidthSpace(0x200B);
  // split() keeps empty parts, so a run of several spaces comes back unchanged when the words are
  // joined.
  const QStringList words = text.split(' ');
  QString out;
  for (int i = 0; i < words.size(); ++i) {
    const QString& word = words[i];
    if (i > 0)
      out += ' ';
    // A word that fits is copied untouched. A wider one such as "a/b?c=1" gets an invisible break
    // after "/", "?" and "="; one without such separators stays in one piece.
    if (metrics.horizontalAdvance(word) <= width) {
      out += word;
      continue;
    }
    for (QChar c : word) {
      out += c;
      if (QStringLiteral("/?&=").contains(c))
        out += kZeroWidthSpace;
    }
  }
  return out;
}

}  // namespace

ToastUI::ToastUI(QWidget* parent) : QWidget(parent) {
  // Comes first, so that the image resources are in place before a kind loads its icon.
  EnsureToolkitResources();
  button_icon = new QPushButton(this);
  button_icon->setFlat(true);
  button_icon->setStyleSheet("background-color:rgba(0, 0, 0, 0);");
  button_icon->setIconSize(QSize(18, 18));

  label_message = new QLabel(this);
  label_message->setText("Message test");
  // Messages come from servers: markup in them is shown, never rendered.
  label_message->setTextFormat(Qt::PlainText);
  label_message->setAttribute(Qt::WA_TranslucentBackground);
  label_message->setWordWrap(true);
  label_message->setAlignment(Qt::AlignVCenter);

  // One single-shot timer is kept for the life of the widget and restarted for each toast.
  timer_hide = new QTimer(this);
  timer_hide->setSingleShot(true);
  connect(timer_hide, &QTimer::timeout, this, &QWidget::close);

  // Needs the icon and the label, which it puts into the layout.
  setupUi();
  hide();
}

ToastUI::~ToastUI() = default;

void ToastUI::setupUi() {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setObjectName("toast_ui_widget");
  // A subclass of QWidget paints a background from its style sheet only with this attribute.
  setAttribute(Qt::WA_StyledBackground);
  // The toast must not take the keyboard from the field the user is typing in.
  setFocusPolicy(Qt::NoFocus);
  toastLayout = new QHBoxLayout(this);
  toastLayout->setContentsMargins(5, 5, 5, 5);
  toastLayout->addStretch();
  toastLayout->addWidget(button_icon, 0, Qt::AlignVCenter);
  toastLayout->addWidget(label_message, 1, Qt::AlignVCenter);
  toastLayout->addStretch();
}

// The request must not be null, and "messageType" and "message" are read without a check for their
// presence. The two delays are optional.
void ToastUI::showToast(VariantPtr request) {
  const Variant& map = *request;
  auto type = static_cast<MessageType>(map.at("messageType").asInt64());
  QString message = QString::fromStdString(map.at("message").asConstString());
  // The values under both delay keys count seconds, whatever the names say: 3 becomes 3000 ms. The
  // default is in milliseconds already and is not converted.
  int hide_delay_ms = map.has("hide_delay_ms") ? SecondsToMs(map.at("hide_delay_ms").asInt64()) : kDefaultHideDelayMs;
  int show_delay_ms = map.has("show_delay_ms") ? SecondsToMs(map.at("show_delay_ms").asInt64()) : 0;

  close();
  // A toast still waiting for its delay is dropped with its timer, so the latest request wins.
  if (timer_show) {
    timer_show->stop();
    delete timer_show;
    timer_show = nullptr;
  }
  timer_show = new QTimer(this);
  timer_show->setSingleShot(true);
  // The values are captured by copy, because the locals are gone when the timer fires.
  connect(timer_show, &QTimer::timeout, this,
          [this, type, message, hide_delay_ms] { showToast(type, message, hide_delay_ms); });
  if (show_delay_ms > 0)
    timer_show->start(show_delay_ms);
  else
    showToast(type, message, hide_delay_ms);
}

// A type outside the three shows nothing; after a request the previous toast is closed by then all
// the same.
void ToastUI::showToast(const MessageType& type, const QString& message, int hide_delay_ms) {
  switch (type) {
    case MessageSuccess:
      showSuccessToast(message, hide_delay_ms);
      break;
    case MessageError:
      showErrorToast(message, hide_delay_ms);
      break;
    case MessageInfo:
      showInfoToast(message, hide_delay_ms);
      break;
    default:
      break;
  }
}

void ToastUI::showSuccessToast(const QString& message, int hide_delay_ms) {
  // The kind is applied before measuring, since the style sets the label's font size and minimum
  // width.
  applyKind(kSuccessFrame, kSuccessLabel, ":/images/icon_toast_success.png");
  label_message->setText(message);
  showToast(hide_delay_ms);
}

void ToastUI::showErrorToast(const QString& message, int hide_delay_ms) {
  applyKind(kErrorFrame, kOtherLabel, ":/images/icon_toast_error.png");
  label_message->setText(message);
  showToast(hide_delay_ms);
}

void ToastUI::showInfoToast(const QString& message, int hide_delay_ms) {
  applyKind(kInfoFrame, kOtherLabel, ":/images/icon_toast_info.png");
  label_message->setText(message);
  showToast(hide_delay_ms);
}

// The list replaces the earlier one. It is read when a toast is laid out, so a view counts by its
// visibility and width at that moment.
void ToastUI::setWidthDeltaViews(const QVector<std::shared_ptr<BaseQtView>>& views) {
  vs_views_ = views;
}

void ToastUI::applyKind(const QString& frame_style, const QString& label_style, const QString& icon) {
  setStyleSheet(frame_style);
  label_message->setStyleSheet(label_style);
  button_icon->setIcon(QIcon(icon));
}

// The layout's minimum width less the label's own: margins, icon and spacing. If the layout needs
// 160 and its label 100, the result is 60. The cached sizes are dropped first because a change of
// style may have outdated them.
int ToastUI::LayoutChromeWidth() const {
  toastLayout->invalidate();
  QLayoutItem* label_item = toastLayout->itemAt(toastLayout->indexOf(label_message));
  return toastLayout->minimumSize().width() - label_item->minimumSize().width();
}

// With a parent of 1000 and a visible view of 200, 760 is available. A chrome of 40 gives a label
// of 760 - 70 - 40 = 650, provided toast_max_width_ is no less than 690. A text of 1500 then needs
// 3 lines, and the toast is 690 wide at x = 35.
void ToastUI::showToast(int hide_delay_ms) {
  QWidget* parent = parentWidget();
  int available = (parent ? parent->width() : 0) - kParentMargin;
  for (const auto& view : vs_views_) {
    QWidget* widget = view ? view->getWidget() : nullptr;
    if (widget && widget->isVisible())
      available -= widget->width();
  }
  // The icon, the spacing and the margins beside the label: at least the usual 40 pixels, more when the layout
  // needs it, so that the icon never draws over the first characters of a text that fills the width.
  int chrome = std::max(kToastPadding, LayoutChromeWidth());
  int label_width = std::min(available - kLabelMargin, toast_max_width_) - chrome;
  QFontMetrics metrics(label_message->font());
  if (label_width > 0)
    label_message->setText(Breakable(label_message->text(), metrics, label_width));
  int text_width = metrics.horizontalAdvance(label_message->text()) + kTextPadding;
  int lines = 1;
  // Rounds up: 1500 over 650 is 2 with a remainder, so 3 lines.
  if (text_width > label_width && label_width > 0)
    lines = text_width / label_width + (text_width % label_width ? 1 : 0);
  qDebug() << "label_width " << label_width << " text_width " << text_width << lines;
  const int shown_width = std::min(text_width, label_width);
  // Wrapped at its words, a text may take a line more than its width says.
  label_message->setMinimumSize(0, 0);
  label_message->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Asked after the limits are lifted: a label takes its minimum width into account, so the fixed
  // size of the previous toast would distort the height.
  const int wrapped_height = label_message->heightForWidth(shown_width);
  label_message->setFixedSize(shown_width,
                              std::max(static_cast<int>(metrics.height() * lines * kLineSpacing), wrapped_height));
  // The width is fixed first, so that adjustSize() is left to find the height.
  setFixedWidth(label_message->width() + chrome);
  adjustSize();
  // Centred in the width less the margin, which lies to its right.
  move((available - width()) / 2, kToastTop);
  show();
  raise();
  // Restarting gives this toast its full time, even when the timer of an earlier one was still
  // running.
  timer_hide->stop();
  timer_hide->start(hide_delay_ms);
}

}  // namespace client_zell
