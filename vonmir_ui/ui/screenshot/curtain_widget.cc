/*
 * Runs one capture as a small state machine. startRoam() goes from StateWait to StateRoam: it
 * grabs the screens, shifts them to overlay coordinates and joins them into desktop_. A finished
 * drag locks the region and lays the board over it, the first drawing tool moves on to StateEdit,
 * and exit() returns to StateWait. alternative_rect is the region shared by mouse handling, board,
 * toolbar and result. Outside StateWait the overlay resists being hidden, closed or deactivated,
 * so exit() must change the state before it hides the window.
 */
#include "vonmir_ui/ui/screenshot/curtain_widget.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include "base/logging.h"
#include "vonmir_ui/ui/screenshot/board_widget.h"
#include "vonmir_ui/ui/screenshot/edit_tool_widget.h"
#include "vonmir_ui/ui/screenshot/picture_writer.h"
#include "vonmir_ui/ui/screenshot/screen_source.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

// Stands for no region: with right and bottom at -1 its width and height are -1 - 0 + 1 = 0, and
// IsValid() rejects it.
const QRect kNullRect(QPoint(0, 0), QPoint(-1, -1));
const char kSaveFailedKey[] = "pc_screenshot_save_failed";

// Edges are inclusive, so a rectangle whose right equals its left is one pixel wide and valid.
bool IsValid(const QRect& r) {
  return r.right() >= r.left() && r.bottom() >= r.top();
}

// An unset variable gives an empty string, so isEmpty() cannot tell unset from set to nothing.
QString Env(const char* name) {
  return QString::fromLocal8Bit(qgetenv(name));
}

// `part` of `whole` without a copy; the view keeps `whole`'s pixels alive as long as it lives.
QImage ViewOf(const QImage& whole, const QRect& part) {
  // A QImage copy shares its pixels. This one holds a reference until the cleanup function deletes
  // it, after the last image using the view is gone.
  auto* keeper = new QImage(whole);
  // Four bytes a pixel, so only 32-bit pictures work, and `part` must lie inside `whole`. With
  // 7680 bytes a line, a part at (10, 2) starts at 2 * 7680 + 10 * 4 = 15400.
  const uchar* first = keeper->constBits() + static_cast<qsizetype>(part.y()) * keeper->bytesPerLine() +
                       static_cast<qsizetype>(part.x()) * 4;
  return QImage(
      first, part.width(), part.height(), keeper->bytesPerLine(), keeper->format(),
      [](void* info) { delete static_cast<QImage*>(info); }, keeper);
}

// Rows of `from`'s `source` rectangle to `at` in `to`, a 32-bit ARGB picture.
void CopyRows(const QImage& from, const QRect& source, QImage* to, const QPoint& at) {
  // Nothing is clipped here: the caller passes rectangles that lie inside both pictures.
  for (int y = 0; y < source.height(); ++y) {
    std::memcpy(to->scanLine(at.y() + y) + static_cast<qsizetype>(at.x()) * 4,
                from.constScanLine(source.y() + y) + static_cast<qsizetype>(source.x()) * 4,
                static_cast<size_t>(source.width()) * 4);
  }
}

bool Opaque(const QImage& picture, const QRect& source) {
  for (int y = source.top(); y <= source.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = source.left(); x <= source.right(); ++x) {
      if (qAlpha(line[x]) != 255)
        return false;
    }
  }
  return true;
}

// Whether drawing `source` of `picture` over anything gives the picture's own pixels, so that its rows can be
// copied: painting converts every pixel on the way and is slow at a screen's size.
bool CopiesAsIs(const QImage& picture, const QRect& source) {
  // The order spares RGB32 pictures the scan, which an ARGB32 one needs in full to be found
  // opaque. Other formats go through the painter.
  return picture.format() == QImage::Format_RGB32 ||
         (picture.format() == QImage::Format_ARGB32 && Opaque(picture, source));
}

// `as_is` is the caller's earlier CopiesAsIs() answer, passed in so that the pixels are not
// scanned twice. The painter blends, so without `as_is` the target must already be cleared.
void PutOver(const QImage& picture, const QRect& source, bool as_is, QImage* to, const QPoint& at) {
  if (!as_is) {
    QPainter painter(to);
    painter.drawImage(at, picture, source);
  } else if (picture.format() == QImage::Format_RGB32) {
    // Its fourth byte is not always set; painting would take it as opaque.
    for (int y = 0; y < source.height(); ++y) {
      const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(source.y() + y)) + source.x();
      auto* line = reinterpret_cast<QRgb*>(to->scanLine(at.y() + y)) + at.x();
      for (int x = 0; x < source.width(); ++x)
        line[x] = from[x] | 0xff000000u;
    }
  } else {
    CopyRows(picture, source, to, at);
  }
}

}  // namespace

DesktopInfo::DesktopInfo()
    : XDG_CURRENT_DESKTOP(Env("XDG_CURRENT_DESKTOP")),
      XDG_SESSION_TYPE(Env("XDG_SESSION_TYPE")),
      WAYLAND_DISPLAY(Env("WAYLAND_DISPLAY")),
      KDE_FULL_SESSION(Env("KDE_FULL_SESSION")),
      GNOME_DESKTOP_SESSION_ID(Env("GNOME_DESKTOP_SESSION_ID")),
      GDMSESSION(Env("GDMSESSION")),
      DESKTOP_SESSION(Env("DESKTOP_SESSION")) {}

bool DesktopInfo::waylandDectected() const {
  // Either sign is enough: a session type of exactly "wayland", or a display name such as
  // "wayland-0".
  return XDG_SESSION_TYPE == "wayland" || WAYLAND_DISPLAY.contains("wayland", Qt::CaseInsensitive);
}

DesktopInfo::WM DesktopInfo::windowManager() const {
  // GNOME is tested first and wins when variables of both desktops are set.
  if (XDG_CURRENT_DESKTOP.contains("GNOME", Qt::CaseInsensitive) || !GNOME_DESKTOP_SESSION_ID.isEmpty())
    return GNOME;
  if (!KDE_FULL_SESSION.isEmpty() || DESKTOP_SESSION == "kde-plasma")
    return KDE;
  return OTHER;
}

// In a container of 0..1919 by 0..1079, content 400 wide ending at x 1000 starts at 1000 - 400 + 1
// = 601; ending at 299 it would start at -100, so it starts at 0. Content 40 high wanted at y 1071
// would pass the bottom, so it goes to 1080 - 80 = 1000.
QRect fitRect(const QRect& container, const QRect& content) {
  const int w = content.width();
  const int h = content.height();
  const int right = std::min(container.right(), content.right());
  // Too wide to end at `right`: it starts at the container's left edge instead.
  const int left = right - w >= container.left() ? right - w + 1 : container.left();
  const int top_wanted = std::max(container.top(), content.top());
  const int top = top_wanted + h <= container.bottom() + 1 ? top_wanted : container.bottom() + 1 - 2 * h;
  return QRect(left, top, w, h);
}

void snapShot() {}

QRect getSnapShotRect(int /*x*/, int /*y*/) {
  return kNullRect;
}

QRect getCurrentSnapShotRect() {
  return kNullRect;
}

CurtainWidget::CurtainWidget(QWidget* parent)
    : QWidget(parent), alternative_rect(kNullRect), screen_source_(std::make_unique<SystemScreenSource>()) {
  init();
}

CurtainWidget::~CurtainWidget() {
  clearScreenInfos();
}

// Takes ownership. The source must not be null, as startRoam() calls it without a check.
void CurtainWidget::setScreenSource(std::unique_ptr<ScreenSource> source) {
  screen_source_ = std::move(source);
}

void CurtainWidget::setSaveFileChooserForTesting(std::function<QString(const QString&)> chooser) {
  save_file_chooser_ = std::move(chooser);
}

void CurtainWidget::init() {
  setCursor(Qt::CrossCursor);
  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_AlwaysStackOnTop);
  setAttribute(Qt::WA_TranslucentBackground);
  // Delivers moves with no button held, which the hover branch of mouseMoveEvent() relies on.
  setMouseTracking(true);

  board_ = new BoardWidget(this);
  board_->setAttribute(Qt::WA_NoMousePropagation);
  board_->hide();
  // ptr_tool_ is created further down; the lambda reads it only when a signal arrives, after
  // init() has set it.
  auto hide_tool_and_follow = [this] {
    ptr_tool_->hide();
    followBoardRect();
  };
  connect(board_, &EasyWidget::widgetManullyMoved, this, hide_tool_and_follow);
  connect(board_, &EasyWidget::widgetManullyScaled, this, hide_tool_and_follow);
  connect(board_, &EasyWidget::widgetManullyMoveEnd, this, &CurtainWidget::showTool);
  connect(board_, &EasyWidget::widgetManullyScaleEnd, this, &CurtainWidget::showTool);
  connect(board_, &EasyWidget::widgetDoubleClicked, this, [this] { emit requestExit(true); });
  connect(board_, &BoardWidget::actionSaveAs, this, &CurtainWidget::onSaveAs);
  connect(board_, &BoardWidget::actionCopy, this, [this] { emit requestExit(true); });
  connect(board_, &BoardWidget::actionComplete, this, [this] { emit requestExit(true); });
  connect(board_, &BoardWidget::actionQuit, this, [this] { emit requestExit(false); });

  ptr_tool_ = new EditToolWidget(this);
  ptr_tool_->reset();
  ptr_tool_->hide();
  connect(ptr_tool_, &EditToolWidget::toolActivated, this, [this](ToolType type) {
    // Drawing tools come before MaxEditType; the values after it are commands, which must not
    // reach the board as tools.
    if (type < MaxEditType)
      onEditToolActived(type);
    else if (type == SaveAs)
      onSaveAs();
    else if (type == Undo)
      board_->undo();
    else if (type == Cancel)
      emit requestExit(false);
    else if (type == Confirm)
      emit requestExit(true);
  });
  connect(ptr_tool_, &EditToolWidget::penChanged, board_, &BoardWidget::setPen);
  connect(ptr_tool_, &EditToolWidget::fontChanged, board_, &BoardWidget::setFont);
  connect(ptr_tool_, &EditToolWidget::textColorChanged, board_, &BoardWidget::setTextColor);

  toast_ = new ToastUI(this);
}

void CurtainWidget::clearScreenInfos() {
  // The list owns its entries. qDeleteAll() leaves the dangling pointers in place, so clear() has
  // to follow.
  qDeleteAll(screen_infos);
  screen_infos.clear();
}

void CurtainWidget::reset() {
  mouse_pressed_ = false;
  mouse_pressed_pos_ = QPoint(0, 0);
  mouse_move_pos_ = QPoint(0, 0);
  alternative_rect = kNullRect;
  const QRect desktop = QApplication::desktop()->geometry();
  setFixedSize(desktop.size());
  move(desktop.topLeft());
  // The board is a child: its limit is in the overlay's own coordinates.
  board_->setLimitMoveRect(QRect(QPoint(0, 0), size()));
  board_->hide();
  board_->reset();
  ptr_tool_->hide();
  ptr_tool_->reset();
  toast_->hide();
  // Makes a Save As still being written stale, so its late result cannot end the next capture or
  // show a toast over it.
  saves_.Drop();
  clearScreenInfos();
  desktop_ = QImage();
  repaint();
}

void CurtainWidget::grabWayland() {
  LOG(INFO) << "waylandDectected, use wayland ";
  auto* info = new ScreenInfo;
  const QString path = screen_source_->kwinScreenshotFile();
  // With no path or an unreadable file the entry is still added, with a null picture and an empty
  // rectangle; composeDesktop() then finds nothing to join. The file is removed only after it has
  // been read.
  if (!path.isEmpty())
    info->bg_pixmap = QImage(path);
  if (!info->bg_pixmap.isNull())
    QFile::remove(path);
  info->rect = info->bg_pixmap.rect();
  LOG(INFO) << "pixmap rect " << info->rect.width() << ", " << info->rect.height();
  screen_infos.append(info);
}

void CurtainWidget::grabX11() {
  LOG(INFO) << " use org xcb ";
  int number = 0;
  for (const GrabbedScreen& screen : screen_source_->grabScreens()) {
    auto* info = new ScreenInfo;
    info->number = number++;
    info->rect = screen.geometry;
    info->bg_pixmap = screen.picture;
    screen_infos.append(info);
  }
}

void CurtainWidget::startRoam() {
  reset();
  if (desktop_info_.waylandDectected())
    grabWayland();
  else
    grabX11();
  // Screens left of or above the primary one have negative coordinates. With screens at (-1920, 0)
  // and (0, 0) the corner is (-1920, 0), and they move to (0, 0) and (1920, 0). The corner never
  // goes above zero.
  QPoint corner(0, 0);
  for (const ScreenInfo* info : screen_infos) {
    corner.setX(std::min(corner.x(), info->rect.left()));
    corner.setY(std::min(corner.y(), info->rect.top()));
  }
  for (ScreenInfo* info : screen_infos)
    info->relative_rect = info->rect.translated(-corner);
  // Needs the relative rectangles set just above.
  composeDesktop();
  state_ = StateRoam;
  show();
  activateWindow();
  setFocus();
  // A second startRoam() without exit() in between does not connect the slot twice.
  connect(qApp, &QApplication::focusChanged, this, &CurtainWidget::onFocusChanged, Qt::UniqueConnection);
  showFullScreen();
}

void CurtainWidget::exit() {
  // Comes first: in any other state event() answers the hide below by showing the overlay again.
  state_ = StateWait;
  disconnect(qApp, &QApplication::focusChanged, this, &CurtainWidget::onFocusChanged);
  reset();
  hide();
}

QImage CurtainWidget::GetCaptureImage() {
  return finishedPicture().compose();
}

AnnotatedPicture CurtainWidget::finishedPicture() const {
  if (board_->isEditing())
    return board_->paintController()->finishedPicture();
  return AnnotatedPicture(GetLockRectImage());
}

// Editing and the result cut the region from this one picture: starting to edit then copies nothing, and the
// screens' own pictures are not kept beside it.
void CurtainWidget::composeDesktop() {
  QRect all;
  for (const ScreenInfo* info : screen_infos)
    all |= info->relative_rect;
  if (all.isEmpty())
    return;
  // Measured from the overlay's origin. Screens of 1920 by 1080 at (0, 0) and 1280 by 1024 at
  // (1920, 0) give 3200 by 1080, and the 56 rows under the second belong to no screen. The new
  // pixels are undefined, so such gaps must be cleared.
  desktop_ = QImage(all.right() + 1, all.bottom() + 1, QImage::Format_ARGB32);
  // Each picture's part that lies on its screen, and whether its rows can be copied as they are.
  std::vector<std::pair<QRect, bool>> parts;
  // Cleared only where no picture is copied: a screen's size of memory is slow to touch twice.
  QRegion to_clear(desktop_.rect());
  for (const ScreenInfo* info : screen_infos) {
    const QRect source = QRect(QPoint(0, 0), info->relative_rect.size()) & info->bg_pixmap.rect();
    parts.emplace_back(source, !source.isEmpty() && CopiesAsIs(info->bg_pixmap, source));
    if (parts.back().second)
      to_clear -= source.translated(info->relative_rect.topLeft());
  }
  {
    QPainter painter(&desktop_);
    // Source mode overwrites. Blending a transparent colour would leave the undefined pixels
    // unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : to_clear)
      painter.fillRect(r, Qt::transparent);
  }
  for (int i = 0; i < screen_infos.size(); ++i) {
    if (!parts[i].first.isEmpty()) {
      PutOver(screen_infos[i]->bg_pixmap, parts[i].first, parts[i].second, &desktop_,
              screen_infos[i]->relative_rect.topLeft());
    }
  }
  for (ScreenInfo* info : screen_infos) {
    // A picture of another size than its screen (a scaled grab) keeps being drawn as it is.
    if (info->bg_pixmap.size() == info->relative_rect.size())
      info->bg_pixmap = ViewOf(desktop_, info->relative_rect);
  }
}

QImage CurtainWidget::GetLockRectImage() const {
  if (!IsValid(alternative_rect))
    return QImage();
  if (desktop_.rect().contains(alternative_rect))
    return ViewOf(desktop_, alternative_rect);
  // A region that reaches past the picture gets transparent margins. With a 1920-wide desktop and
  // a region 40 wide from x 1900, the first 20 columns are copied and the other 20 stay
  // transparent.
  QImage image(alternative_rect.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QRect part = alternative_rect & desktop_.rect();
  if (!part.isEmpty())
    CopyRows(desktop_, part, &image, part.topLeft() - alternative_rect.topLeft());
  return image;
}

void CurtainWidget::startEdit(ToolType type) {
  state_ = StateEdit;
  // The board gets the region as it is now. In StateEdit neither the overlay nor the board lets
  // the mouse change the region, so picture and board keep matching.
  board_->startEdit(type, GetLockRectImage());
}

void CurtainWidget::onEditToolActived(ToolType type) {
  if (state_ == StateEdit) {
    board_->onEditTypeChanged(type);
    return;
  }
  startEdit(type);
  // Hands over the toolbar's current settings once; later changes reach the board through the
  // signals connected in init().
  board_->setPen(ptr_tool_->pen_);
  board_->setFont(ptr_tool_->font_);
  board_->setTextColor(ptr_tool_->text_color_);
}

void CurtainWidget::showTool() {
  const QPoint centre((alternative_rect.left() + alternative_rect.right()) / 2,
                      (alternative_rect.top() + alternative_rect.bottom()) / 2);
  // Stays the place if no screen contains the region's centre.
  QPoint place(0, 0);
  for (const ScreenInfo* info : screen_infos) {
    if (!info->relative_rect.contains(centre))
      continue;
    // Just below the region with right edges aligned: for a region of 100..499 by 100..299 a
    // 300-wide toolbar is wanted at (200, 300). fitRect() then keeps it on the screen that holds
    // the region's centre.
    const QRect wanted(alternative_rect.right() - ptr_tool_->width() + 1, alternative_rect.bottom() + 1,
                       ptr_tool_->width(), ptr_tool_->height());
    place = fitRect(info->relative_rect, wanted).topLeft();
    break;
  }
  ptr_tool_->move(place);
  ptr_tool_->raise();
  ptr_tool_->show();
}

void CurtainWidget::followBoardRect() {
  if (state_ == StateWait)
    return;
  // The board is a child of the overlay, so its geometry is already in overlay coordinates.
  alternative_rect = board_->geometry();
  update();
}

bool CurtainWidget::getCurrentWindowRect(QRect& out_rect) {
  // Overwrites the caller's rectangle even when the answer is false. mouseMoveEvent() passes
  // alternative_rect itself, so hovering in StateRoam clears it.
  out_rect = getCurrentSnapShotRect();
  return IsValid(out_rect);
}

QString CurtainWidget::SaveAsStartFolder() {
  const QString documents = QDir::homePath() + "/Documents/";
  return QDir(documents).exists() ? documents : QDir::homePath();
}

void CurtainWidget::onSaveAs() {
  const QString suggested = QDir(SaveAsStartFolder()).filePath("captrue.jpg");
  const QString chosen = save_file_chooser_
                             ? save_file_chooser_(suggested)
                             : QFileDialog::getSaveFileName(this, tr("Save File"), suggested, tr("Images (*.jpg)"));
  // An empty name means the dialog was cancelled, which ends the capture without accepting it.
  if (chosen.isEmpty()) {
    emit requestExit(false);
    return;
  }
  // Taken after the dialog, so cancelling leaves an earlier write current; a newer Save As makes
  // the earlier one stale.
  const LatestRequest::Ticket ticket = saves_.Next();
  ComposeAndWrite<CurtainWidget>(
      this, finishedPicture(), [chosen](const QImage& picture) { return picture.save(chosen); },
      [ticket](CurtainWidget& curtain, bool written, const QImage&) {
        if (!ticket.IsLatest())
          return;
        // The user would lose the capture believing it saved: it stays, and the toast says why.
        if (!written) {
          LOG(ERROR) << "screenshot save as failed";
          curtain.showError(Localized(kSaveFailedKey));
          return;
        }
        emit curtain.requestExit(false);
      });
}

void CurtainWidget::showError(const QString& text) {
  QRect screen = rect();
  const QPoint centre = alternative_rect.center();
  for (const ScreenInfo* info : screen_infos) {
    if (info->relative_rect.contains(IsValid(alternative_rect) ? centre : QPoint(0, 0))) {
      screen = info->relative_rect;
      break;
    }
  }
  toast_->showErrorToast(text, ToastUI::kDefaultHideDelayMs);
  // The toast centres itself on the whole overlay, which may span several screens.
  toast_->move(screen.left() + (screen.width() - toast_->width()) / 2, screen.top() + toast_->y());
  toast_->raise();
}

void CurtainWidget::onFocusChanged(QWidget* /*old*/, QWidget* now) {
  // A null `now` means that no widget of the application has focus any more; focus moving between
  // its own widgets is left alone.
  if (state_ != StateWait && !now)
    activateWindow();
}

bool CurtainWidget::event(QEvent* event) {
  if (state_ != StateWait) {
    switch (event->type()) {
      case QEvent::Hide:
        // Only exit() may hide the overlay; it sets StateWait first.
        QTimer::singleShot(0, this, [this] {
          if (state_ != StateWait) {
            show();
            raise();
          }
        });
        return true;
      case QEvent::Close:
        // Ignoring the event keeps the window open.
        event->ignore();
        raise();
        return true;
      case QEvent::WindowDeactivate:
        activateWindow();
        return true;
      default:
        break;
    }
  }
  return QWidget::event(event);
}

void CurtainWidget::mousePressEvent(QMouseEvent* event) {
  if (state_ != StateRoam && state_ != StateLock)
    return;
  mouse_pressed_ = true;
  mouse_pressed_pos_ = event->pos();
  mouse_move_pos_ = event->pos();
}

void CurtainWidget::mouseMoveEvent(QMouseEvent* event) {
  if (mouse_pressed_ && (state_ == StateRoam || state_ == StateLock)) {
    mouse_move_pos_ = event->pos();
    // normalized() makes a drag up or to the left give a valid rectangle too.
    alternative_rect = QRect(mouse_pressed_pos_, mouse_move_pos_).normalized();
    // The board still lies over the previous region; the release places and shows it again.
    board_->hide();
    ptr_tool_->hide();
    update();
    return;
  }
  if (!mouse_pressed_ && state_ == StateRoam && getCurrentWindowRect(alternative_rect))
    update();
}

void CurtainWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!mouse_pressed_)
    return;
  if (state_ == StateRoam) {
    // A plain click selects nothing, so the overlay stays in StateRoam and waits for a drag.
    if (!IsValid(alternative_rect)) {
      mouse_pressed_ = false;
      return;
    }
    state_ = StateLock;
  }
  if (state_ != StateLock) {
    mouse_pressed_ = false;
    return;
  }
  mouse_move_pos_ = event->pos();
  // A click inside StateLock leaves the region and the board where they are and only brings the
  // toolbar back.
  if (mouse_move_pos_ != mouse_pressed_pos_) {
    board_->setFixedSize(alternative_rect.size());
    board_->move(alternative_rect.topLeft());
    board_->show();
  }
  showTool();
  update();
  mouse_pressed_ = false;
}

void CurtainWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  emit requestExit(true);
}

void CurtainWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    emit requestExit(false);
}

void CurtainWidget::enterEvent(QEvent* event) {
  QWidget::enterEvent(event);
}

void CurtainWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
}

void CurtainWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  for (const ScreenInfo* info : screen_infos)
    painter.drawImage(info->relative_rect, info->bg_pixmap);
  PaintController::DrawLockRect(&painter, alternative_rect, rect());
}

}  // namespace client_zell
