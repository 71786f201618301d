#include "vonmir_ui/ui/chat_edit.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QPointer>
#include <QUuid>

#include "base/logging.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "biz/application/app_context.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/common/emoji_loader.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui/x11_focus.h"
#include "vonmir_ui/ui/x11_selection.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kFontPixels = 14;
constexpr int kImageWidth = 160;
// The place a picture holds while the lane makes it ready.
constexpr int kAwaitedPictureHeight = 90;
// How far before the cursor a typed "@" still opens the picker, in UTF-16 units.
constexpr int kAtWindow = 12;
// How many UTF-8 bytes may follow the last "@" while a mention is still being typed.
constexpr int kAtKeywordBytes = 12;
constexpr int kMentionExtraWidth = 15;

const char kPickerPopup[] = "MemberAtPopup";

const char kPicturePrefix[] = "vonmirgov_clipbord_pic_";
const char kMenuStyle[] = ":/qss/qmenu.qss";

// An item for a log line: its kind with a length, size or id, never the text or a path.
std::string ItemLogText(const VariantPtr& item) {
  if (!item)
    return "null";
  if (!item->isMap())
    return "not a map";
  const int64_t type = page_args::Int(item, "type", 0, page_args::kIntegers);
  std::string text = "type=" + std::to_string(type);
  switch (type) {
    case ZVChatEdit::CONTENT_TYPE_TEXT:
      text += " length=" + std::to_string(Qt8(page_args::Text(item, "text")).size());
      break;
    case ZVChatEdit::CONTENT_TYPE_AT:
      text += " uid=" + Qt8(page_args::Text(item, "uid")).toStdString();
      break;
    case ZVChatEdit::CONTENT_TYPE_IMAGE:
      text += " width=" + std::to_string(page_args::Int(item, "image_width", 0, page_args::kIntegers)) +
              " height=" + std::to_string(page_args::Int(item, "image_heght", 0, page_args::kIntegers));
      break;
    default:
      break;
  }
  return text;
}

VariantPtr NewMap() {
  return std::make_shared<Variant>(Variant::Map());
}

VariantPtr ListOf(const VariantPtr& item) {
  auto list = std::make_shared<Variant>(Variant::Array());
  list->asArray().push_back(*item);
  return list;
}

// The default emoticons' table, read once for every box (its pictures are decoded as it loads), on first use.
const ZVEmojiLoader& Faces() {
  static ZVEmojiLoader* faces = new ZVEmojiLoader();
  faces->init();
  return *faces;
}

QFont MentionFont(const QTextFormat& format) {
  return GetFontRegular(format.property(OP_FontSize).toInt());
}

void RegisterMetaTypes() {
  static const bool registered = [] {
    qRegisterMetaType<client_zell::VariantPtr>("client_zell::VariantPtr");
    qRegisterMetaType<client_zell::ZVClipboradCopyData>("ZVClipboradCopyData");
    return true;
  }();
  (void)registered;
}

constexpr utility::DecodeLane kLane = utility::DecodeLane::kOpened;
// What the box shows of a picture is made at twice its width, for a screen of twice the density; a tall picture
// shows no taller than this.
const QSize kShownFit(2 * kImageWidth, 32 * kImageWidth);
const QSize kPastedFit(kLargestPastedPictureSide, kLargestPastedPictureSide);
// The pictures the box keeps for its document to show, the latest: enough for any message and its undo.
constexpr size_t kMostKeptPictures = 64;

// In the lane. What the box shows of `sent`, a picture of `sides` the reader decodes: its kind stays kFile when
// the decoder could not make it, with why.
BroughtIn Shown(const QString& sent, const QSize& sides) {
  BroughtIn made;
  utility::DecodedPicture shown = utility::DecodeStill(kLane, sent, kShownFit);
  if (!shown.decoded()) {
    made.refused = RefusalOfDecode(shown);
    return made;
  }
  made.kind = BroughtIn::Kind::kPicture;
  made.picture = BoxPicture{sent, sides, std::move(shown.frames.front())};
  return made;
}

// In the lane. `file`, which its claim says the reader decodes, written by its decoder as a JPEG at its own sides
// (within kPastedFit), in `path`, a new file of the private folder (genTmpImagePath); an empty path when it could not
// be, and `why`.
QString BoundedCopy(const utility::PictureFile& file, const QString& path, QSize* sides, PictureRefusal* why) {
  *why = PictureRefusal::kFailed;
  if (path.isEmpty())
    return QString();
  // The decoder writes into a memory file of its own, of which only the JPEG its answer tells is taken: the file
  // sent is written here, never one a decoder held.
  utility::DecodedPicture written;
  const QByteArray bytes = utility::DecodeToBytes(kLane, file, kPastedFit, utility::EncodedAs::kJpeg, &written);
  const int out = open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool whole = out >= 0 && !bytes.isEmpty();
  for (int at = 0; whole && at < bytes.size();) {
    const ssize_t wrote = write(out, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
    whole = wrote > 0;
    at += whole ? static_cast<int>(wrote) : 0;
  }
  if (out >= 0)
    whole = close(out) == 0 && whole;
  if (!written.decoded() || !whole) {
    LOG(WARNING) << "the picture brought into the box was not written, " << (out < 0 ? "no file" : "not decoded");
    QFile::remove(path);
    if (out >= 0)
      *why = RefusalOfDecode(written);
    return QString();
  }
  *why = PictureRefusal::kNone;
  *sides = written.decoded_sides;
  return path;
}

// In the lane. A file brought in: a picture the reader decodes, or a file.
BroughtIn FileIn(const QString& path) {
  BroughtIn file;
  file.path = path;
  if (QFileInfo(path).isDir()) {
    file.kind = BroughtIn::Kind::kFolder;
    return file;
  }
  const utility::PictureFile opened = utility::PictureFile::Open(path.toStdString());
  const utility::DecodedPicture claim = utility::ClaimOf(kLane, opened, kShownFit);
  if (!claim.decoded()) {
    // A file that is no picture by its start nor by a header the reader read goes without a word about pictures.
    if (claim.sides.isValid() || StartsAsAPicture(path.toStdString()))
      file.refused = RefusalOfClaim(opened, claim);
    return file;
  }
  // Sent as it is, whatever its sides or what it carries beside its pixels; only what the box shows is decoded.
  BroughtIn picture = Shown(path, claim.sides);
  if (picture.kind != BroughtIn::Kind::kPicture) {
    file.refused = picture.refused;
    return file;
  }
  return picture;
}

// In the lane. Pasted picture bytes as the JPEG their decoder writes at their sides; when they do not decode, why.
std::vector<BroughtIn> PastedPicture(const QByteArray& bytes) {
  BroughtIn refused;
  refused.kind = BroughtIn::Kind::kRefused;
  const utility::PictureFile pasted = utility::PictureFile::OfBytes(bytes);
  const utility::DecodedPicture claim = utility::ClaimOf(kLane, pasted, kPastedFit);
  if (!claim.decoded()) {
    refused.refused = RefusalOfClaim(pasted, claim);
    return {refused};
  }
  QSize sides;
  const QString path = genTmpImagePath();
  LOG(INFO) << "doPaste has image :" << path.toStdString();
  const QString sent = BoundedCopy(pasted, path, &sides, &refused.refused);
  if (sent.isEmpty())
    return {refused};
  BroughtIn picture = Shown(sent, sides);
  if (picture.kind != BroughtIn::Kind::kPicture) {
    QFile::remove(sent);
    refused.refused = picture.refused;
    return {refused};
  }
  return {picture};
}

// From the lane to the box on the UI thread, if it is still there; `paste` numbers the paste they came of. Given
// the box's `contents`, they land only while the box holds those (not emptied for another conversation since).
void Deliver(QPointer<ZVChatEdit> box, std::vector<BroughtIn> items, uint64_t paste = 0, uint64_t contents = 0) {
  PostToUi(box, [items = std::move(items), paste, contents](ZVChatEdit& alive) {
    if (!contents || alive.contents() == contents)
      alive.broughtIn(items, paste);
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Mentions as text objects

QSizeF ATTextObjectHandler::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const QFontMetricsF metrics(MentionFont(format));
  return QSizeF(metrics.horizontalAdvance(format.property(OP_Text).toString()) + kMentionExtraWidth, metrics.height());
}

void ATTextObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                     const QTextFormat& format) {
  painter->save();
  painter->setFont(MentionFont(format));
  painter->setPen(Qt::blue);
  painter->drawText(rect.translated(2, 4), Qt::AlignBottom | Qt::AlignHCenter, format.property(OP_Text).toString());
  painter->restore();
}

QSizeF ContentTextObjectHandler::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const QFontMetricsF metrics(MentionFont(format));
  return QSizeF(metrics.horizontalAdvance(format.property(OP_Text).toString()), metrics.height());
}

void ContentTextObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                          const QTextFormat& format) {
  painter->save();
  painter->setFont(MentionFont(format));
  painter->setPen(Qt::black);
  painter->drawText(rect, Qt::AlignBottom | Qt::AlignHCenter, format.property(OP_Text).toString());
  painter->restore();
}

QSizeF FaceTextObjectHandler::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const QFontMetricsF metrics(MentionFont(format));
  return QSizeF(metrics.height(), metrics.height());
}

void FaceTextObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                       const QTextFormat& format) {
  const QString token = format.property(OP_Text).toString();
  QImage picture;
  if (Faces().emojiToImage(token.mid(1, token.size() - 2), picture)) {
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, picture);
    painter->restore();
    return;
  }
  painter->save();
  painter->setFont(MentionFont(format));
  painter->drawText(rect, Qt::AlignBottom | Qt::AlignHCenter, token);
  painter->restore();
}

// ---------------------------------------------------------------------------------------------------------------
// The clipboard image file

QString genTmpImagePath() {
  const std::string temp = biz::AppContext::Instance().tmp_files_dir().value();
  if (temp.empty()) {
    LOG(WARNING) << "genTmpImagePath: no temporary folder";
    return QString();
  }
  // Another user could otherwise read the picture, or plant a file or link under the name we write.
  const std::string folder = temp + "/" + biz::kPastedPicturesDirName;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    LOG(WARNING) << "genTmpImagePath: cannot make the folder, errno=" << errno;
    return QString();
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (dir < 0 || fstat(dir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      ((info.st_mode & 077) != 0 && fchmod(dir, info.st_mode & 0700) != 0)) {
    LOG(WARNING) << "genTmpImagePath: the folder is not a private folder of ours";
    if (dir >= 0)
      close(dir);
    return QString();
  }
  QString path;
  for (int attempt = 0; attempt < 4 && path.isEmpty(); ++attempt) {
    const std::string name = kPicturePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".jpg";
    const int file = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file >= 0) {
      close(file);
      path = QString::fromStdString(folder + "/" + name);
    } else if (errno != EEXIST) {
      LOG(WARNING) << "genTmpImagePath: cannot create the file, errno=" << errno;
      break;
    }
  }
  close(dir);
  return path;
}

// ---------------------------------------------------------------------------------------------------------------
// What is brought in

std::vector<BroughtIn> PastedIn(const ZVClipboradSnapshot& clipboard) {
  // The text's length only: what the user pasted is theirs, not the log's.
  LOG(INFO) << "doPaste text:" << clipboard.text.size();
  if (clipboard.has_mime) {
    LOG(INFO) << "doPaste has mine";
    if (clipboard.has_image) {
      QByteArray bytes = clipboard.image_bytes;
      // A picture of the client's own held by Qt: its pixels go to the decoder as PNG bytes, as any.
      if (bytes.isEmpty() && !clipboard.image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        clipboard.image.save(&buffer, "PNG");
      }
      if (bytes.isEmpty())
        return {};
      return PastedPicture(bytes);
    }
    if (clipboard.has_urls) {
      LOG(INFO) << "doPaste has urls";
      QStringList paths;
      for (const QUrl& url : clipboard.urls) {
        // A web link is no file to send; when nothing else is local, the clipboard's text comes instead.
        if (url.isLocalFile())
          paths.append(url.toLocalFile());
        else
          LOG(INFO) << "doPaste skips a URL that is not a local file";
      }
      if (!paths.isEmpty())
        return FilesIn(paths);
    }
  }
  if (clipboard.text.isEmpty())
    return {};
  BroughtIn text;
  text.kind = BroughtIn::Kind::kText;
  text.text = clipboard.text;
  return {text};
}

std::vector<BroughtIn> FilesIn(const QStringList& paths) {
  std::vector<BroughtIn> made;
  for (const QString& path : paths)
    made.push_back(FileIn(path));
  return made;
}

// ---------------------------------------------------------------------------------------------------------------
// The paste worker

namespace {

// The image types a paste takes, the most faithful first; then any other image type offered.
const char* const kImageTargets[] = {"image/png", "image/jpeg", "image/bmp", "image/gif", "image/webp"};
const char kUriListTarget[] = "text/uri-list";
// Text as UTF-8, then as Latin-1 (STRING).
const char* const kUtf8Targets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"};
const char kLatin1Target[] = "STRING";

ZVClipboradSnapshot::Refused RefusalOf(X11Selection::Outcome outcome) {
  switch (outcome) {
    case X11Selection::Outcome::kRead:
    case X11Selection::Outcome::kEmpty:
    case X11Selection::Outcome::kStopped:
      return ZVClipboradSnapshot::Refused::kNone;
    case X11Selection::Outcome::kTooLarge:
      return ZVClipboradSnapshot::Refused::kTooLarge;
    case X11Selection::Outcome::kNoAnswer:
    case X11Selection::Outcome::kNoServer:
      return ZVClipboradSnapshot::Refused::kUnreadable;
  }
  return ZVClipboradSnapshot::Refused::kUnreadable;
}

// A URI list as RFC 2483 writes it: a URI a line, lines starting with "#" are comments.
QList<QUrl> UrisOf(const QByteArray& list) {
  QList<QUrl> urls;
  for (const QByteArray& line : list.split('\n')) {
    const QByteArray uri = line.trimmed();
    if (!uri.isEmpty() && !uri.startsWith('#'))
      urls.append(QUrl::fromEncoded(uri));
  }
  return urls;
}

int unanswered_pastes = 0;

// On the UI thread: what Qt holds of the clipboard, within kLargestPaste. An offer Qt holds in this process is shared,
// not copied, so looking at its size costs nothing.
ZVClipboradSnapshot CopiedClipboard() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
  ZVClipboradSnapshot snapshot;
  snapshot.text = clipboard->text(QClipboard::Clipboard);
  if (snapshot.text.size() > kLargestPaste / 2) {
    snapshot.text.clear();
    snapshot.refused = ZVClipboradSnapshot::Refused::kTooLarge;
  }
  if (!mime)
    return snapshot;
  snapshot.has_mime = true;
  // A picture may come as encoded bytes alone (as the client's own copy offers one).
  snapshot.has_image = mime->hasImage() || !mime->formats().filter(QRegularExpression("^image/")).isEmpty();
  if (snapshot.has_image) {
    for (const QString& format : mime->formats()) {
      if (format.startsWith("image/")) {
        snapshot.image_bytes = mime->data(format);
        if (!snapshot.image_bytes.isEmpty())
          break;
      }
    }
    if (snapshot.image_bytes.size() > kLargestPaste) {
      snapshot.image_bytes.clear();
      snapshot.refused = ZVClipboradSnapshot::Refused::kTooLarge;
      return snapshot;
    }
    // A picture put on the clipboard as such has no bytes to copy.
    if (snapshot.image_bytes.isEmpty())
      snapshot.image = qvariant_cast<QImage>(mime->imageData());
  }
  snapshot.has_urls = mime->hasUrls();
  snapshot.urls = mime->urls();
  return snapshot;
}

// A snapshot the UI thread copied shares its text and bytes with what Qt holds of the clipboard there: it is let go
// of on the UI thread too, where Qt lets go of the other shares with atomics of its own the thread sanitizer does not
// see. Dropped where it is if the UI thread is gone.
std::shared_ptr<const ZVClipboradSnapshot> DroppedOnUi(ZVClipboradSnapshot copied) {
  return std::shared_ptr<const ZVClipboradSnapshot>(new ZVClipboradSnapshot(std::move(copied)),
                                                    [](const ZVClipboradSnapshot* gone) {
                                                      if (!CefPostTask(TID_UI, [gone] { delete gone; }))
                                                        delete gone;
                                                    });
}

}  // namespace

// What the lane made of one paste, handed to the worker waiting for it; or that nobody waits any more.
struct ZVClipboradCopy::Handed {
  std::mutex lock;
  std::condition_variable done;
  bool given = false;
  bool abandoned = false;
  std::vector<BroughtIn> items;
};

ZVClipboradCopy::ZVClipboradCopy(const std::string& display, Answer answer)
    : x11_(display.empty() ? nullptr : std::make_unique<X11Selection>(display)), answer_(std::move(answer)) {}

ZVClipboradCopy::~ZVClipboradCopy() = default;

void ZVClipboradCopy::ask(uint64_t number, std::unique_ptr<ZVClipboradSnapshot> copied) {
  std::lock_guard<std::mutex> hold(lock_);
  asked_.push_back({number, std::move(copied)});
}

void ZVClipboradCopy::stop() {
  std::shared_ptr<Handed> waiting;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    waiting = waiting_;
  }
  if (x11_)
    x11_->Stop();
  if (waiting) {
    std::lock_guard<std::mutex> hold(waiting->lock);
    waiting->abandoned = true;
    waiting->done.notify_all();
  }
}

void ZVClipboradCopy::handOver() {
  std::lock_guard<std::mutex> hold(lock_);
}

void ZVClipboradCopy::doPaste() {
  Request request;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopped_ || asked_.empty())
      return;
    request = std::move(asked_.front());
    asked_.erase(asked_.begin());
  }
  const std::shared_ptr<const ZVClipboradSnapshot> clipboard =
      request.copied ? DroppedOnUi(std::move(*request.copied)) : std::make_shared<const ZVClipboradSnapshot>(readX11());
  ZVClipboradCopyData data;
  data.paste = request.number;
  data.refused = clipboard->refused;
  // Made ready in the lane of what the user opened, behind what was brought in before it; the worker waits, so that
  // pastes are answered in their order.
  auto handed = std::make_shared<Handed>();
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopped_)
      return;
    waiting_ = handed;
  }
  utility::StartPictureDecode(kLane, [handed, clipboard] {
    {
      std::lock_guard<std::mutex> hold(handed->lock);
      if (handed->abandoned)
        return;
    }
    std::vector<BroughtIn> items = PastedIn(*clipboard);
    std::lock_guard<std::mutex> hold(handed->lock);
    handed->items = std::move(items);
    handed->given = true;
    handed->done.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(handed->lock);
    handed->done.wait(hold, [&handed] { return handed->given || handed->abandoned; });
    if (handed->abandoned)
      return;
    data.items = std::move(handed->items);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.reset();
  }
  answer_(std::move(data));
}

ZVClipboradSnapshot ZVClipboradCopy::readX11() {
  ZVClipboradSnapshot clipboard;
  QStringList targets;
  const X11Selection::Outcome listed = x11_ ? x11_->Targets(&targets) : X11Selection::Outcome::kNoServer;
  if (listed != X11Selection::Outcome::kRead) {
    clipboard.refused = RefusalOf(listed);
    return clipboard;
  }
  clipboard.has_mime = true;
  QString image;
  for (const char* type : kImageTargets) {
    if (image.isEmpty() && targets.contains(type))
      image = type;
  }
  for (const QString& target : targets) {
    if (image.isEmpty() && target.startsWith("image/"))
      image = target;
  }
  if (!image.isEmpty()) {
    clipboard.has_image = true;
    X11Selection::Fetched fetched = x11_->Fetch(image, kLargestPaste);
    clipboard.refused = RefusalOf(fetched.outcome);
    clipboard.image_bytes = std::move(fetched.bytes);
    return clipboard;
  }
  if (targets.contains(kUriListTarget)) {
    const X11Selection::Fetched fetched = x11_->Fetch(kUriListTarget, kLargestPaste);
    clipboard.refused = RefusalOf(fetched.outcome);
    clipboard.urls = UrisOf(fetched.bytes);
    clipboard.has_urls = !clipboard.urls.isEmpty();
  }
  QString text;
  bool utf8 = true;
  for (const char* type : kUtf8Targets) {
    if (text.isEmpty() && targets.contains(type))
      text = type;
  }
  if (text.isEmpty() && targets.contains(kLatin1Target)) {
    text = kLatin1Target;
    utf8 = false;
  }
  if (!text.isEmpty() && clipboard.refused == ZVClipboradSnapshot::Refused::kNone) {
    const X11Selection::Fetched fetched = x11_->Fetch(text, kLargestPaste);
    clipboard.refused = RefusalOf(fetched.outcome);
    clipboard.text = utf8 ? QString::fromUtf8(fetched.bytes) : QString::fromLatin1(fetched.bytes);
  }
  return clipboard;
}

// ---------------------------------------------------------------------------------------------------------------
// The box

ZVChatEdit::ZVChatEdit(QWidget* parent) : QTextEdit(parent) {
  RegisterMetaTypes();
  setFont(GetFontRegular(kFontPixels));
  setAcceptDrops(true);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setFocusPolicy(Qt::StrongFocus);
  setAlignment(Qt::AlignVCenter);
  // Its own paste (Shift+Insert) brings plain text only: no HTML image of a local file for Enter to upload.
  setAcceptRichText(false);
  document()->documentLayout()->registerHandler(TO_ObjectAt, new ATTextObjectHandler(this));
  document()->documentLayout()->registerHandler(TO_ObjectContent, new ContentTextObjectHandler(this));
  document()->documentLayout()->registerHandler(TO_ObjectFace, new FaceTextObjectHandler(this));
  connect(this, &QTextEdit::textChanged, this, &ZVChatEdit::onTextChanged);
  // The worker reads an X server's clipboard over a connection of its own; elsewhere the box copies what Qt holds.
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  copy_worker_ = new QThread;
  copy_worker_->setObjectName("ZVClipboradCopy");
  QPointer<ZVChatEdit> box(this);
  copy_ = new ZVClipboradCopy(
      x11 ? qEnvironmentVariable("DISPLAY").toStdString() : std::string(), [box](ZVClipboradCopyData data) {
        PostToUi(box, [data = std::move(data)](ZVChatEdit& alive) { alive.onPasteDone(QVariant::fromValue(data)); });
      });
  copy_->moveToThread(copy_worker_);
  // In this order: the request is put to the worker before the worker is told to serve it.
  connect(this, &ZVChatEdit::doPaste, this, &ZVChatEdit::askPaste);
  connect(this, &ZVChatEdit::doPaste, copy_, &ZVClipboradCopy::doPaste);
  connect(
      copy_worker_, &QThread::finished, copy_, [copy = copy_] { copy->handOver(); }, Qt::DirectConnection);
  copy_worker_->start(QThread::InheritPriority);
}

// A paste under way is given up, at its next wait for the clipboard's owner or the lane; what the lane has begun for
// a box that is gone is finished there and reaches nothing.
ZVChatEdit::~ZVChatEdit() {
  unanswered_pastes -= static_cast<int>(pastes_asked_ - pastes_handled_);
  copy_->stop();
  copy_worker_->quit();
  copy_worker_->wait();
  copy_->handOver();
  delete copy_;
  delete copy_worker_;
}

VariantPtr ZVChatEdit::buildTextContent(QString text) {
  VariantPtr item = NewMap();
  (*item)["type"] = Variant(static_cast<long>(CONTENT_TYPE_TEXT));
  (*item)["text"] = Variant(text.toStdString());
  return item;
}

VariantPtr ZVChatEdit::buildAtContent(QString member, QString uid) {
  VariantPtr item = NewMap();
  (*item)["type"] = Variant(static_cast<long>(CONTENT_TYPE_AT));
  (*item)["member"] = Variant(member.toStdString());
  (*item)["uid"] = Variant(uid.toStdString());
  return item;
}

VariantPtr ZVChatEdit::buildImageContent(QString path, QSize sides) {
  VariantPtr item = NewMap();
  (*item)["type"] = Variant(static_cast<long>(CONTENT_TYPE_IMAGE));
  (*item)["image_path"] = Variant(path.toStdString());
  (*item)["image_width"] = Variant(static_cast<long>(std::max(sides.width(), 0)));
  (*item)["image_heght"] = Variant(static_cast<long>(std::max(sides.height(), 0)));
  return item;
}

VariantPtr ZVChatEdit::buildFileContent(QString path) {
  VariantPtr item = NewMap();
  (*item)["type"] = Variant(static_cast<long>(CONTENT_TYPE_FILE));
  (*item)["file_path"] = Variant(path.toStdString());
  return item;
}

VariantPtr ZVChatEdit::buildDirectoryContent(QString path) {
  VariantPtr item = NewMap();
  (*item)["type"] = Variant(static_cast<long>(CONTENT_TYPE_DIRECTORY));
  (*item)["file_path"] = Variant(path.toStdString());
  return item;
}

VariantPtr ZVChatEdit::content() {
  auto list = std::make_shared<Variant>(Variant::Array());
  for (QTextBlock block = document()->rootFrame()->firstCursorPosition().block(); block.isValid();
       block = block.next()) {
    QString text;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid())
        continue;
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isCharFormat()) {
        qDebug() << "=============== unknow format";
        continue;
      }
      if (format.isImageFormat()) {
        const QString path = format.toImageFormat().name();
        const auto picture = std::find_if(pictures_.begin(), pictures_.end(),
                                          [&path](const BoxPicture& kept) { return kept.path == path; });
        // An image whose file has gone is left out; one still awaited is there, its sides not known yet.
        if (format.boolProperty(OP_AWAITED)) {
          if (arriving_.contains(path) && QFileInfo::exists(path))
            list->asArray().push_back(*buildImageContent(path, QSize()));
        } else if (picture != pictures_.end() && QFileInfo::exists(path)) {
          list->asArray().push_back(*buildImageContent(path, picture->sides));
        }
      } else if (format.objectType() == TO_ObjectAt) {
        const QString uid = format.property(OP_UID).toString();
        VariantPtr mention = buildAtContent(format.property(OP_MEMBER).toString(), uid);
        (*mention)["no_text"] = Variant(true);
        list->asArray().push_back(*mention);
        // Mentions side by side with the same member share one fragment: one item, a marker each.
        for (int i = 0; i < fragment.length(); ++i)
          text += "@" + uid + " ";
      } else if (format.objectType() == TO_ObjectFace) {
        // The same emoticon side by side shares one fragment too.
        for (int i = 0; i < fragment.length(); ++i)
          text += format.property(OP_Text).toString();
      } else {
        text += fragment.text();
      }
    }
    if (!text.isEmpty())
      list->asArray().push_back(*buildTextContent(text));
  }
  return list;
}

void ZVChatEdit::insertMention(QTextCursor& cursor, const QString& member, const QString& uid) {
  QTextCharFormat format;
  format.setObjectType(TO_ObjectAt);
  format.setProperty(OP_Text, "@" + member);
  format.setProperty(OP_FontSize, kFontPixels);
  format.setProperty(OP_UID, uid);
  format.setProperty(OP_MEMBER, member);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

void ZVChatEdit::insertText(QTextCursor& cursor, const QString& text) {
  // One pass over the text, however long a paste: each bracketed token is looked up once.
  static const QRegularExpression kToken(QStringLiteral("\\[([^\\[\\]\\s]{1,16})\\]"));
  // Plain formats: text typed after a mention or an emoticon must not take on its properties.
  int done = 0;
  QImage picture;
  for (QRegularExpressionMatchIterator it = kToken.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch token = it.next();
    if (!Faces().emojiToImage(token.captured(1), picture))
      continue;
    cursor.insertText(text.mid(done, token.capturedStart() - done), QTextCharFormat());
    QTextCharFormat face;
    face.setObjectType(TO_ObjectFace);
    face.setProperty(OP_Text, token.captured(0));
    face.setProperty(OP_FontSize, kFontPixels);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), face);
    done = token.capturedEnd();
  }
  cursor.insertText(text.mid(done), QTextCharFormat());
}

void ZVChatEdit::appendContent(VariantPtr item) {
  LOG(INFO) << "appendContent " << ItemLogText(item);
  QTextCursor cursor = textCursor();
  switch (page_args::Int(item, "type", 0, page_args::kIntegers)) {
    case CONTENT_TYPE_TEXT:
      setFont(GetFontRegular(kFontPixels));
      insertText(cursor, Qt8(page_args::Text(item, "text")));
      break;
    case CONTENT_TYPE_AT:
      insertMention(cursor, Qt8(page_args::Text(item, "member")), Qt8(page_args::Text(item, "uid")));
      break;
    case CONTENT_TYPE_IMAGE:
      // Its picture is made ready first; it lands then, in its own paragraph.
      takePictures({Qt8(page_args::Text(item, "image_path"))});
      return;
    default:
      break;
  }
  setTextCursor(cursor);
  emit onContentChanged(item);
}

void ZVChatEdit::clearContent() {
  // Emptied for another conversation's draft while a send waited: that send, and the keys behind it, go nowhere.
  send_after_paste_ = 0;
  keys_after_send_.clear();
  ++contents_;
  arriving_.clear();
  clear();
  emit onContentChanged(nullptr);
}

void ZVChatEdit::onTextChanged() {
  const int position = textCursor().position();
  if (position <= 0) {
    emit onShowAtMember(false, QString());
    return;
  }
  const int start = std::max(position - kAtWindow, 0);
  const QString window = toPlainText().mid(start, position - start);
  const int at = window.lastIndexOf('@');
  if (at < 0) {
    emit onShowAtMember(false, QString());
    return;
  }
  emit onShowAtMember(true, window.mid(at + 1));
}

bool ZVChatEdit::currentCursorIsAt() {
  if (textCursor().position() <= 0)
    return false;
  const QByteArray text = toPlainText().toUtf8();
  const int at = text.lastIndexOf('@');
  return at >= 0 && text.size() - at - 1 <= kAtKeywordBytes;
}

void ZVChatEdit::DeleteBeforeAtText() {
  QTextCursor cursor = textCursor();
  const int position = cursor.position();
  if (position <= 0 || !toPlainText().left(position).contains('@'))
    return;
  // The removal itself must not ask for the picker again.
  disconnect(this, &QTextEdit::textChanged, this, &ZVChatEdit::onTextChanged);
  cursor.clearSelection();
  while (!cursor.selectedText().contains('@') && cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor)) {
  }
  cursor.removeSelectedText();
  setTextCursor(cursor);
  connect(this, &QTextEdit::textChanged, this, &ZVChatEdit::onTextChanged);
}

void ZVChatEdit::replaceAtOpenIdWithNick(std::string open_id, std::string nick) {
  const QString pattern = "@" + QString::fromStdString(open_id) + " ";
  const QString member = QString::fromStdString(nick);
  const QString uid = QString::fromStdString(open_id);
  for (int number = 0; number < document()->blockCount(); ++number) {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Each replacement changes the block's fragments: look again from its start until nothing matches.
    bool replaced = true;
    while (replaced) {
      replaced = false;
      const QTextBlock block = document()->findBlockByNumber(number);
      for (QTextBlock::iterator it = block.begin(); !it.atEnd() && !replaced; ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || !fragment.charFormat().isCharFormat())
          continue;
        const int index = fragment.text().indexOf(pattern);
        if (index < 0)
          continue;
        cursor.setPosition(fragment.position() + index);
        cursor.setPosition(fragment.position() + index + pattern.size(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        insertMention(cursor, member, uid);
        replaced = true;
      }
    }
    cursor.endEditBlock();
  }
}

void ZVChatEdit::keyPressEvent(QKeyEvent* event) {
  pressKey(event, pastes_asked_);
}

void ZVChatEdit::pressKey(QKeyEvent* event, uint64_t pastes_before) {
  const bool paste_key = event->key() == Qt::Key_V && event->modifiers() == Qt::ControlModifier;
  // A paste key reads the clipboard as it is now; its items come behind those of the pastes before it.
  if (send_after_paste_ && !paste_key) {
    keys_after_send_.push_back({std::make_unique<QKeyEvent>(event->type(), event->key(), event->modifiers(),
                                                            event->text(), event->isAutoRepeat(), event->count()),
                                pastes_before});
    return;
  }
  PopupView* picker = PopupViewContainer::Instance().getObject(kPickerPopup, true);
  const bool picker_visible = picker && picker->info().is_visible;
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (picker_visible) {
    int picker_event = 0;
    if (key == Qt::Key_Escape)
      picker_event = base_popup::kViewEventFailed;
    else if (enter)
      picker_event = member_at_popup::kViewEventSelected;
    else if (key == Qt::Key_Up)
      picker_event = member_at_popup::kViewEventSelectPrev;
    else if (key == Qt::Key_Down)
      picker_event = member_at_popup::kViewEventSelectNext;
    if (picker_event) {
      picker->notify(picker_event, nullptr);
      return;
    }
    QTextEdit::keyPressEvent(event);
    return;
  }
  if (enter) {
    if (event->modifiers() == Qt::ShiftModifier) {
      appendContent(buildTextContent("\n"));
      return;
    }
    if (pastes_handled_ < pastes_before) {
      send_after_paste_ = pastes_before;
      return;
    }
    sendContent();
    return;
  }
  if (key == Qt::Key_V && event->modifiers() == Qt::ControlModifier) {
    // Consumed either way: a forbidden paste does nothing at all.
    if (can_paste_)
      emit doPaste();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void ZVChatEdit::keyReleaseEvent(QKeyEvent* event) {
  QTextEdit::keyReleaseEvent(event);
}

void ZVChatEdit::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  // The page's own X window would otherwise take keys typed into the box.
  GrabKeyboardWhileFocused(this);
}

void ZVChatEdit::focusOutEvent(QFocusEvent* event) {
  releaseKeyboard();
  QTextEdit::focusOutEvent(event);
}

void ZVChatEdit::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool selected = textCursor().hasSelection();
  auto add = [menu](const char* key) { return menu->addAction(Localized(key)); };
  QAction* undo_action = add("pc_conv_chat_edit_menu_undo");
  QAction* redo_action = add("pc_conv_chat_edit_menu_redo");
  QAction* cut_action = add("pc_conv_chat_edit_menu_cut");
  QAction* copy_action = add("pc_conv_chat_edit_menu_copy");
  QAction* paste_action = add("pc_conv_chat_edit_menu_paste");
  QAction* delete_action = add("pc_conv_chat_edit_menu_delete");
  QAction* select_all_action = add("pc_conv_chat_edit_menu_select_all");
  connect(undo_action, &QAction::triggered, this, &QTextEdit::undo);
  connect(redo_action, &QAction::triggered, this, &QTextEdit::redo);
  connect(cut_action, &QAction::triggered, this, &QTextEdit::cut);
  connect(copy_action, &QAction::triggered, this, &QTextEdit::copy);
  // Through the worker, never the text edit's own paste.
  connect(paste_action, &QAction::triggered, this, &ZVChatEdit::doPaste);
  connect(delete_action, &QAction::triggered, this, [this] { textCursor().removeSelectedText(); });
  connect(select_all_action, &QAction::triggered, this, &QTextEdit::selectAll);
  undo_action->setEnabled(document()->isUndoAvailable());
  redo_action->setEnabled(document()->isRedoAvailable());
  cut_action->setEnabled(selected);
  copy_action->setEnabled(selected);
  delete_action->setEnabled(selected);
  paste_action->setEnabled(canPaste() && can_paste_);
  select_all_action->setEnabled(true);

  EnsureToolkitResources();
  QFile style(kMenuStyle);
  if (style.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = style.readAll();
    menu->setStyleSheet(QString::fromUtf8(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'))));
  }
  menu->move(event->globalPos());
  menu->show();
}

QTextImageFormat ZVChatEdit::keepPicture(const BoxPicture& picture) {
  pictures_.erase(std::remove_if(pictures_.begin(), pictures_.end(),
                                 [&picture](const BoxPicture& kept) { return kept.path == picture.path; }),
                  pictures_.end());
  pictures_.push_back(picture);
  if (pictures_.size() > kMostKeptPictures)
    pictures_.erase(pictures_.begin());
  // The document shows what the decoder made, under the name of the file sent.
  document()->addResource(QTextDocument::ImageResource, QUrl(picture.path), picture.shown);
  QTextImageFormat image;
  image.setName(picture.path);
  image.setWidth(kImageWidth);
  image.setHeight(static_cast<qreal>(int64_t{picture.sides.height()} * kImageWidth / picture.sides.width()));
  return image;
}

void ZVChatEdit::insertPicture(const BoxPicture& picture) {
  if (picture.sides.isEmpty() || picture.shown.isNull())
    return;
  const QTextImageFormat image = keepPicture(picture);
  QTextCursor cursor = textCursor();
  cursor.insertBlock();
  cursor.insertImage(image);
  cursor.insertBlock();
  setTextCursor(cursor);
  emit onContentChanged(buildImageContent(picture.path, picture.sides));
}

void ZVChatEdit::awaitPicture(const QString& path) {
  QTextImageFormat image;
  image.setName(path);
  image.setWidth(kImageWidth);
  image.setHeight(kAwaitedPictureHeight);
  image.setProperty(OP_AWAITED, true);
  QTextCursor cursor = textCursor();
  cursor.insertBlock();
  cursor.insertImage(image);
  cursor.insertBlock();
  setTextCursor(cursor);
  arriving_.append(path);
  QPointer<ZVChatEdit> box(this);
  const uint64_t contents = contents_;
  utility::StartPictureDecode(kLane, [box, path, contents] {
    std::vector<BroughtIn> made = FilesIn({path});
    BroughtIn item = made.empty() ? BroughtIn() : std::move(made.front());
    PostToUi(box, [path, contents, item = std::move(item)](ZVChatEdit& alive) {
      if (alive.contents() == contents)
        alive.pictureArrived(path, item);
    });
  });
}

void ZVChatEdit::pictureArrived(const QString& path, const BroughtIn& item) {
  const int awaited = arriving_.indexOf(path);
  if (awaited < 0)
    return;
  arriving_.removeAt(awaited);
  // Its place, unless the user took it out meanwhile.
  int position = -1;
  for (QTextBlock block = document()->begin(); block.isValid() && position < 0; block = block.next()) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat() && format.boolProperty(OP_AWAITED) && format.toImageFormat().name() == path) {
        position = it.fragment().position();
        break;
      }
    }
  }
  if (position < 0)
    return;
  QTextCursor cursor(document());
  cursor.setPosition(position);
  cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
  if (item.kind != BroughtIn::Kind::kPicture || item.picture.sides.isEmpty() || item.picture.shown.isNull()) {
    LOG(WARNING) << "a picture for the box does not decode and is left out";
    cursor.removeSelectedText();
    return;
  }
  cursor.removeSelectedText();
  cursor.insertImage(keepPicture(item.picture));
  // Its sides change the layout: what the user is writing stays in view.
  ensureCursorVisible();
  emit onContentChanged(buildImageContent(item.picture.path, item.picture.sides));
}

QVariant ZVChatEdit::loadResource(int type, const QUrl& name) {
  if (type != QTextDocument::ImageResource)
    return QTextEdit::loadResource(type, name);
  const QString path = name.toString();
  for (const BoxPicture& kept : pictures_) {
    if (kept.path == path)
      return kept.shown;
  }
  // Never the file: a picture the decoder did not make shows as nothing.
  QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
  nothing.fill(Qt::transparent);
  return nothing;
}

void ZVChatEdit::takeFiles(const QStringList& paths) {
  if (paths.isEmpty())
    return;
  QPointer<ZVChatEdit> box(this);
  utility::StartPictureDecode(kLane, [box, paths] { Deliver(box, FilesIn(paths)); });
}

void ZVChatEdit::takePictures(const QStringList& paths) {
  if (paths.isEmpty())
    return;
  QPointer<ZVChatEdit> box(this);
  // A conversation's picture never lands in the box of the one opened while it was made ready.
  const uint64_t contents = contents_;
  utility::StartPictureDecode(kLane, [box, paths, contents] {
    std::vector<BroughtIn> pictures = FilesIn(paths);
    for (BroughtIn& item : pictures) {
      if (item.kind == BroughtIn::Kind::kPicture)
        continue;
      LOG(WARNING) << "a picture for the box does not decode and is left out";
      item.kind = BroughtIn::Kind::kRefused;
      if (item.refused == PictureRefusal::kNone)
        item.refused = PictureRefusal::kNotAPicture;
    }
    Deliver(box, std::move(pictures), 0, contents);
  });
}

void ZVChatEdit::broughtIn(const std::vector<BroughtIn>& items, uint64_t paste) {
  const auto refused = std::find_if(items.begin(), items.end(),
                                    [](const BroughtIn& item) { return item.refused != PictureRefusal::kNone; });
  for (const BroughtIn& item : items) {
    switch (item.kind) {
      case BroughtIn::Kind::kPicture:
        insertPicture(item.picture);
        break;
      case BroughtIn::Kind::kFile:
        emit onSendContent(ListOf(buildFileContent(item.path)));
        break;
      case BroughtIn::Kind::kFolder:
        emit onSendContent(ListOf(buildDirectoryContent(item.path)));
        break;
      case BroughtIn::Kind::kText:
        appendContent(buildTextContent(item.text));
        break;
      case BroughtIn::Kind::kRefused:
        break;
    }
  }
  if (refused != items.end()) {
    sayNotTaken(refused->refused, refused->kind == BroughtIn::Kind::kFile ? RefusedAs::kSentAsFile
                                  : paste                                 ? RefusedAs::kNotPasted
                                                                          : RefusedAs::kLeftOut);
  }
  if (paste) {
    LOG(INFO) << "ZVChatEdit onPasteDone " << items.size() << " items";
    onPasteHandled(paste);
  }
}

void ZVChatEdit::sendContent() {
  VariantPtr list = content();
  clearContent();
  emit onSendContent(list);
}

void ZVChatEdit::onPasteHandled(uint64_t number) {
  pastes_handled_ = number;
  if (!send_after_paste_ || number < send_after_paste_)
    return;
  std::vector<PressedKey> keys;
  keys.swap(keys_after_send_);
  send_after_paste_ = 0;
  sendContent();
  // In the order pressed, each with the pastes asked before it; one may wait for a paste again, and the rest
  // with it.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (send_after_paste_) {
      keys_after_send_.insert(keys_after_send_.end(), std::make_move_iterator(keys.begin() + i),
                              std::make_move_iterator(keys.end()));
      return;
    }
    pressKey(keys[i].key.get(), keys[i].pastes_before);
  }
}

int ZVChatEdit::pastesUnanswered() {
  return unanswered_pastes;
}

void ZVChatEdit::askPaste() {
  const uint64_t number = ++pastes_asked_;
  ++unanswered_pastes;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !clipboard->ownsClipboard()) {
    copy_->ask(number, nullptr);
    return;
  }
  copy_->ask(number, std::make_unique<ZVClipboradSnapshot>(CopiedClipboard()));
}

void ZVChatEdit::onPasteDone(QVariant data) {
  const ZVClipboradCopyData pasted = qvariant_cast<ZVClipboradCopyData>(data);
  if (!pasted.paste)
    return;
  --unanswered_pastes;
  if (pasted.items.empty())
    sayRefused(pasted.refused);
  broughtIn(pasted.items, pasted.paste);
}

void ZVChatEdit::sayRefused(ZVClipboradSnapshot::Refused refused) {
  const char* key = nullptr;
  switch (refused) {
    case ZVClipboradSnapshot::Refused::kNone:
      return;
    case ZVClipboradSnapshot::Refused::kTooLarge:
      key = "pc_conv_chat_edit_paste_too_large";
      break;
    case ZVClipboradSnapshot::Refused::kUnreadable:
      key = "pc_conv_chat_edit_paste_unreadable";
      break;
  }
  LOG(WARNING) << "doPaste took nothing, " << key;
  ViewHelper::ShowViewToast(window(), biz::I18NManager::Instance().GetLocalizedString(key), ToastUI::MessageError);
}

void ZVChatEdit::sayNotTaken(PictureRefusal why, RefusedAs as) {
  LOG(WARNING) << "a picture brought into the box was not taken, reason=" << static_cast<int>(why)
               << " as=" << static_cast<int>(as);
  ViewHelper::ShowViewToast(window(), RefusalText(why, as), ToastUI::MessageError);
}

void ZVChatEdit::dragEnterEvent(QDragEnterEvent* event) {
  event->acceptProposedAction();
}

void ZVChatEdit::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
}

void ZVChatEdit::dropEvent(QDropEvent* event) {
  QStringList paths;
  if (const QMimeData* mime = event->mimeData()) {
    for (const QUrl& url : mime->urls()) {
      if (!url.isLocalFile())
        break;
      paths.append(url.toLocalFile());
    }
  }
  takeFiles(paths);
  // Dropped text is never inserted: the text edit's own drop is not run.
  event->acceptProposedAction();
}

}  // namespace client_zell
