/*
 * Lets the user cut a square out of a picture and writes it to a PNG file. A chosen path goes
 * through decodeLater to a worker and returns to pictureDecoded on the UI thread, which gives the
 * picture to the board. The board reports its selection in the coordinates of the scaled picture;
 * MapSelection turns it into picture pixels in select_rect_, which both the preview and the saved
 * file are cut from. Callbacks should be set before showUp, because cancelling its file dialog
 * calls reject at once. The window deletes itself on closing.
 */
#include "vonmir_ui/ui/avatar_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QDateTime>
#include <QDebug>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "biz/application/app_context.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kWindowWidth = 560;
constexpr int kWindowHeight = 440;
constexpr int kBoardSide = 300;
constexpr int kPreviewSide = 160;
constexpr int kTitleHeight = 46;
constexpr int kHandleSide = 5;
const QColor kBoardColor(235, 235, 235);
const QColor kSelectionColor(77, 150, 243, 88);
const QColor kHandleColor(77, 150, 243, 222);
const char kOkStyle[] = "QPushButton{border:none; color: white; background-color: rgb(77, 150, 243);}";
const char kPlainStyle[] = "QPushButton{border:1px solid lightGray; color: black; background-color: white;}";

// The user's own pictures, whoever runs the client.
QString DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QPushButton* MakeButton(const char* key, const QSize& size, const char* style, QWidget* parent) {
  auto* button = new QPushButton(Localized(key), parent);
  QFont font = QApplication::font();
  font.setPixelSize(16);
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedSize(size);
  button->setStyleSheet(style);
  return button;
}

// The leading stretch pushes what is added later to the right or the bottom, unless the caller
// adds another stretch to share the free space.
template <typename Layout>
Layout* StretchedLayout() {
  auto* layout = new Layout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch();
  return layout;
}

}  // namespace

EasySelectWidget::EasySelectWidget(QWidget* parent) : EasyWidget(parent) {
  setMoveEnabled(true, true);
  setScaleEnabled(true, 10);
  // Scaling is allowed at the four corners alone and keeps the aspect ratio, so the square set by
  // updateSize stays a square.
  QVector<bool> corners(ScaleDirectionCount, false);
  corners[ScaleLeftTop] = corners[ScaleRightTop] = corners[ScaleLeftBottom] = corners[ScaleRightBottom] = true;
  setScaleDetachDirection(corners);
  setScaleKeepAspectRatio(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

void EasySelectWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kSelectionColor);
  const int w = width();
  const int h = height();
  // Handles are centred on the corner pixels. A handle of 5 reaches 2 pixels past the widget's
  // edge and is cut there, which leaves 3x3 visible in each corner.
  const QPoint corners[] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
  for (const QPoint& corner : corners) {
    painter.fillRect(QRect(corner.x() - kHandleSide / 2, corner.y() - kHandleSide / 2, kHandleSide, kHandleSide),
                     kHandleColor);
  }
}

AvatarEditBoard::AvatarEditBoard(QWidget* parent) : QWidget(parent) {
  pixmap_label_ = new QLabel(this);
  pixmap_label_->setScaledContents(true);
  // The selection is a child of the label, not of the board, so its geometry is already relative
  // to the picture's top left corner and needs no correction for the label's position on the
  // board.
  rect_widget_ = new EasySelectWidget(pixmap_label_);
  connect(rect_widget_, &EasyWidget::widgetManullyScaled, this, &AvatarEditBoard::onSelectWidgetChanged);
  connect(rect_widget_, &EasyWidget::widgetManullyMoved, this, &AvatarEditBoard::onSelectWidgetChanged);
}

void AvatarEditBoard::setAvatar(const QImage& picture) {
  // The label keeps the picture at full size and scales it when drawing; updateSize reads the
  // original size back from it, so the pixmap has to be set first.
  pixmap_label_->setPixmap(QPixmap::fromImage(picture));
  has_picture_ = !picture.isNull();
  updateSize();
}

// Sends the selection together with the size it is measured against, so the receiver can scale it
// without knowing how the board laid out the picture.
void AvatarEditBoard::onSelectWidgetChanged() {
  emit rectSelected(QRectF(rect_widget_->geometry()), QRectF(0, 0, pixmap_label_->width(), pixmap_label_->height()));
}

void AvatarEditBoard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBoardColor);
}

void AvatarEditBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateSize();
}

// Runs for a new picture and for each resize, and puts the selection back in the middle both
// times. Without a picture or with an empty board there is nothing to place.
void AvatarEditBoard::updateSize() {
  const QSize board = size();
  if (!has_picture_ || board.width() == 0 || board.height() == 0)
    return;
  const QSize picture = pixmap_label_->pixmap(Qt::ReturnByValue).size();
  const int iw = picture.width();
  const int ih = picture.height();
  if (iw <= 0 || ih <= 0)
    return;

  // The longer side fills the board and the other follows in proportion: 600x300 on a 300x300
  // board gives a 300x150 label at (0, 75). Fitting one side is enough because AvatarEdit makes
  // the board square.
  QSize label;
  if (iw > ih)
    label = QSize(board.width(), static_cast<int>(static_cast<float>(ih) / iw * board.width()));
  else
    label = QSize(static_cast<int>(board.height() * (static_cast<float>(iw) / ih)), board.height());
  pixmap_label_->setFixedSize(label);
  pixmap_label_->move((board.width() - label.width()) / 2, (board.height() - label.height()) / 2);
  // Confined to the label as sized for this picture, so that a re-upload does not keep the last one's bounds.
  rect_widget_->setLimitMoveRect(QRect(QPoint(0, 0), label));

  // The selection starts at a third of the board, or less for a tiny picture. For the 600x300
  // picture the side is 100 and the selection lies at (100, 25) in the label.
  const int side = std::min({iw, ih, board.width() / 3});
  rect_widget_->setGeometry((label.width() - side) / 2, (label.height() - side) / 2, side, side);
  update();
  // Reports the new selection without waiting for the user to touch it; otherwise the window would
  // keep the rectangle of the previous picture.
  onSelectWidgetChanged();
}

AvatarEdit::AvatarEdit(QWidget* parent) : EasyWidget(parent) {
  // close() deletes the window, so it must be created with new, and a caller must not keep using a
  // plain pointer to it after accept or reject.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(kWindowWidth, kWindowHeight);
  setMoveEnabled(true, false);
  setScaleEnabled(false, 10);

  auto* bar = new EasyBar(this);
  bar->setCursor(Qt::ArrowCursor);
  bar->setFixedHeight(kTitleHeight);
  bar->setColor(QColor(0, 0, 0, 0));
  bar->minButton()->hide();
  bar->maxButton()->hide();
  bar->closeButton()->show();

  edit_board_ = new AvatarEditBoard(this);
  edit_board_->setFixedSize(kBoardSide, kBoardSide);
  // This label stays empty. It holds the place in the layout where paintEvent draws the preview.
  out_label_ = new QLabel(this);
  out_label_->setFixedSize(kPreviewSide, kPreviewSide);
  ok_button_ = MakeButton("pc_common_ok", QSize(68, 32), kOkStyle, this);
  cancel_button_ = MakeButton("pc_common_cancel", QSize(68, 32), kPlainStyle, this);
  upload_button_ = MakeButton("pc_common_re_upload", QSize(90, 36), kPlainStyle, this);

  auto* right = StretchedLayout<QVBoxLayout>();
  right->addWidget(out_label_);
  right->addSpacing(16);
  right->addWidget(upload_button_);
  right->addSpacing(16);
  auto* middle = StretchedLayout<QHBoxLayout>();
  middle->addWidget(edit_board_);
  middle->addStretch();
  middle->addLayout(right);
  middle->addStretch();
  auto* buttons = StretchedLayout<QHBoxLayout>();
  buttons->addWidget(cancel_button_);
  buttons->addSpacing(14);
  buttons->addWidget(ok_button_);
  buttons->addSpacing(16);
  auto* body = new QWidget(this);
  body->setAttribute(Qt::WA_StyledBackground);
  auto* body_layout = StretchedLayout<QVBoxLayout>();
  body_layout->addLayout(middle);
  body_layout->addSpacing(40);
  body_layout->addLayout(buttons);
  body_layout->addSpacing(14);
  body->setLayout(body_layout);
  auto* window_layout = new QVBoxLayout(this);
  window_layout->setContentsMargins(0, 0, 0, 0);
  window_layout->setSpacing(0);
  window_layout->addWidget(bar);
  window_layout->addWidget(body);

  // The title bar's close button takes the same way as Cancel, so the reject callback runs for
  // both.
  connect(bar, &EasyBar::signalClose, this, &AvatarEdit::reject);
  connect(cancel_button_, &QPushButton::clicked, this, &AvatarEdit::reject);
  connect(ok_button_, &QPushButton::clicked, this, &AvatarEdit::accept);
  connect(upload_button_, &QPushButton::clicked, this, [this] {
    const QString path = ChooseFile();
    if (!path.isEmpty())
      setOriginalAvatar(path);
  });
  // Keeps the selection in pixels of in_pixmap_ and repaints, so the preview follows the
  // selection.
  connect(edit_board_, &AvatarEditBoard::rectSelected, this, [this](const QRectF& selection, const QRectF& whole) {
    select_rect_ = MapSelection(selection, whole, in_pixmap_.size());
    update();
  });
}

void AvatarEdit::setCallback(std::function<void(const QString&)> accept, std::function<void()> reject) {
  accept_callback_ = std::move(accept);
  reject_callback_ = std::move(reject);
}

// Returns an empty text when the dialog ends without a file, since value(0) of an empty list is a
// default string.
QString AvatarEdit::ChooseFile() {
  return RunFileDialog(nullptr, Localized("pc_conv_toolbar_dialog_open_file"), DefaultPath(),
                       tr("Images (*.png *.xpm *.jpg)"),
                       [](QFileDialog& dialog) {
                         dialog.setAcceptMode(QFileDialog::AcceptOpen);
                         dialog.setFileMode(QFileDialog::ExistingFile);
                       })
      .files.value(0);
}

void AvatarEdit::ShowInvalidImage(const QString& path) {
  qDebug() << "setOriginalAvatar " << path;
  QMessageBox box;
  box.setText(Localized("pc_im_invalid_image"));
  box.exec();
}

// The window is not shown here: it appears in pictureDecoded once there is a picture to edit.
// Cancelling the dialog counts as rejecting the whole edit.
void AvatarEdit::showUp() {
  const QString path = ChooseFile();
  if (path.isEmpty()) {
    reject();
    return;
  }
  decodeLater(path, true);
}

void AvatarEdit::decodeLater(const QString& path, bool opening) {
  decoding_ = true;
  // Taking a new ticket makes the earlier ones outdated, so when the user picks a second file
  // during a decode, the result of the first is dropped.
  const LatestRequest::Ticket ticket = decodes_.Next();
  QPointer<AvatarEdit> self(this);
  // What the user opened: never behind the avatars being decoded. The file is opened there too.
  utility::StartPictureDecode(utility::DecodeLane::kOpened, [path, opening, ticket, self] {
    // Checked before the work as well, which spares decoding a picture that has already been
    // replaced.
    if (!ticket.IsLatest())
      return;
    utility::DecodedPicture decoded =
        utility::DecodeStill(utility::DecodeLane::kOpened, path, QSize(kEditedPictureSide, kEditedPictureSide));
    // A failed decode travels on as a null image, so the error is shown on the UI thread. The
    // result stays a QImage because a QPixmap belongs to the UI thread.
    const QImage picture = decoded.decoded() ? std::move(decoded.frames.front()) : QImage();
    // Back on the UI thread, to a window still there and still waiting for this picture.
    PostToUi(self, ticket, [path, picture, opening](AvatarEdit& edit) { edit.pictureDecoded(path, picture, opening); });
  });
}

// A failure while opening ends the edit through reject. A failure on a later upload shows the
// message and leaves the current picture and selection as they were.
void AvatarEdit::pictureDecoded(const QString& path, const QImage& picture, bool opening) {
  decoding_ = false;
  if (picture.isNull()) {
    ShowInvalidImage(path);
    if (opening)
      reject();
    return;
  }
  in_path_ = path;
  // Must be set before setAvatar: the board reports its first selection during that call, and the
  // connected handler maps it with the size of in_pixmap_.
  in_pixmap_ = QPixmap::fromImage(picture);
  edit_board_->setAvatar(picture);
  update();
  if (!opening)
    return;
  // Only the first picture places and shows the window; on a 1920x1080 desktop it lands at (680,
  // 320). A later upload leaves it where the user moved it.
  const QRect desktop = QApplication::desktop()->rect();
  move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
  show();
}

void AvatarEdit::accept() {
  // Nothing is written when there is no accept callback. If saving fails, neither callback runs,
  // and the window closes all the same.
  if (accept_callback_ && saveEditAvatar()) {
    qDebug() << "out_path_ " << out_path_;
    accept_callback_(out_path_);
  }
  close();
}

void AvatarEdit::reject() {
  if (reject_callback_)
    reject_callback_();
  close();
}

void AvatarEdit::setOriginalAvatar(const QString& file_path) {
  // The user may pick a picture a peer sent: decoded by its decoder like any.
  decodeLater(file_path, false);
}

// Trims the selection to the shown picture, then scales it to picture pixels. With a whole of
// 300x150 and a 600x300 picture, (100, 25, 100, 100) becomes (200, 50, 200, 200). An empty whole
// gives an empty rectangle instead of a division by zero.
QRectF AvatarEdit::MapSelection(const QRectF& selection, const QRectF& whole, const QSize& picture) {
  const float x = std::max(static_cast<float>(selection.x()), 0.0f);
  const float y = std::max(static_cast<float>(selection.y()), 0.0f);
  const float w = std::min(static_cast<float>(selection.width()), static_cast<float>(whole.width()) - x);
  const float h = std::min(static_cast<float>(selection.height()), static_cast<float>(whole.height()) - y);
  const float ww = static_cast<float>(whole.width());
  const float wh = static_cast<float>(whole.height());
  if (ww <= 0 || wh <= 0)
    return QRectF();
  const float iw = static_cast<float>(picture.width());
  const float ih = static_cast<float>(picture.height());
  return QRectF(iw * x / ww, ih * y / wh, iw * w / ww, ih * h / wh);
}

bool AvatarEdit::saveEditAvatar() {
  // The user's own temporary folder, closed to other users: the shared system one would let them read or
  // plant the picture.
  const QString temp = QString::fromStdString(biz::AppContext::Instance().tmp_files_dir().value());
  bool saved = false;
  QPixmap copy;
  const QString folder = temp + "/" + biz::kPastedPicturesDirName;
  // An empty temporary path is refused, because the folder name would otherwise start at the root
  // of the file system.
  if (!temp.isEmpty() && (QDir(folder).exists() || QDir().mkpath(folder))) {
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    // The edges are rounded, not the width, and QRect counts its right and bottom pixels as
    // inside, hence the -1. A left of 200 and a width of 200 give 200 to 399; a left of 10.4 and a
    // width of 20.4 give 10 to 30, which is 21 pixels.
    const int left = qRound(select_rect_.left());
    const int top = qRound(select_rect_.top());
    const int right = qRound(select_rect_.left() + select_rect_.width()) - 1;
    const int bottom = qRound(select_rect_.top() + select_rect_.height()) - 1;
    copy = in_pixmap_.copy(QRect(QPoint(left, top), QPoint(right, bottom)));

    // Created exclusively: a second save in the same millisecond takes a suffix instead of replacing the first.
    const QString stem = folder + "/" + QString::number(QDateTime::currentMSecsSinceEpoch());
    QFile file(stem);
    // The plain name is tried first, then "_1" to "_99". After that the loop gives up, and isOpen
    // below tells whether one of them worked.
    for (int n = 1; !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && n < 100; ++n)
      file.setFileName(stem + "_" + QString::number(n));
    if (file.isOpen()) {
      out_path_ = file.fileName();
      // The format is named because the file name has no extension to take it from. A file that
      // could not be written in full is removed, so no partial picture stays behind.
      saved = copy.save(&file, "PNG");
      file.close();
      if (!saved)
        file.remove();
    }
  }
  qDebug() << "saveEditAvatar" << (saved ? "true" : "false") << select_rect_ << in_pixmap_ << copy << out_path_;
  return saved;
}

void AvatarEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // The label sits inside the body widget, so its corner has to be mapped to the window's own
  // coordinates before painting there.
  const QRect preview(out_label_->mapTo(this, QPoint(0, 0)), out_label_->size());
  // The board colour fills the preview before there is a picture and shows through transparent
  // parts of one. The selected part is then stretched over the 160x160 area.
  painter.fillRect(preview, kBoardColor);
  if (!in_pixmap_.isNull())
    painter.drawPixmap(QRectF(preview), in_pixmap_, select_rect_);
  painter.setPen(Qt::gray);
  painter.drawRect(0, 0, width() - 2, height() - 2);
}

}  // namespace client_zell
