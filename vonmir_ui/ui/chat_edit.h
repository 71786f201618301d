// The chat input box: one text document of plain text, @-mentions (one blue character each), default emoticons
// (one picture each, in the text as "[name]") and images (each in a paragraph of its own, 160 px wide), exported
// as a list of content items and filled from them. It asks for the member picker while a mention is typed, sends
// its content on Enter (once the pastes asked before it are in), and brings in the clipboard and files (dropped,
// pasted, chosen): a picture waits in the box, files and folders are sent at once, in the order they came. A picture is
// looked at only by the decoder of the lane of what the user opened (utility/picture_decoders.h), never in the client:
// it decides what is a picture, writes the bounded copy that is sent of a larger picture or of pasted picture bytes,
// and makes what the box shows of it; the box's document never reads a picture file itself. The chat pane creates it as
// "text_edit". UI thread; the clipboard is read by the paste worker on a thread of its own (ZVClipboradCopy), and
// what the clipboard and files bring is made ready in that lane.
//
// A content item is a map with "type" (ContentType) and the keys of its kind: "text" (0); "member", "uid" and,
// when exported, "no_text" true (1); "image_path", "image_width", "image_heght" (2); "file_path" (3, 4). In exported
// text a mention is written "@" + open id + " ".
#ifndef VONMIR_UI_UI_CHAT_EDIT_H_
#define VONMIR_UI_UI_CHAT_EDIT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QString>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include "vonmir_mvvm/ui_base/base_variant.h"
#include "vonmir_ui/ui/chat_edit_refusal.h"

class QKeyEvent;

namespace client_zell {

enum TextObject {
  TO_ObjectAt = QTextFormat::UserObject + 1,  // 4097
  TO_ObjectContent,                           // 4098
  TO_ObjectFace,                              // 4099
};

enum ObjectProperty {
  OP_Text = QTextFormat::UserProperty + 1,  // 0x100001 "@" + nick; an emoticon's "[name]"
  OP_FontSize,                              // 0x100002 pixels, int
  OP_UID,                                   // 0x100003 open id
  OP_MEMBER,                                // 0x100004 nick
  OP_AWAITED,                               // 0x100006 true on a picture's place while the lane makes it ready
};

// Draws a mention: "@" + nick in blue, 15 px wider than the text.
class ATTextObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit ATTextObjectHandler(QObject* parent) : QObject(parent) {}
  QSizeF intrinsicSize(QTextDocument* doc, int pos_in_document, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos_in_document,
                  const QTextFormat& format) override;
};

// Draws OP_Text in black at its own size; the box itself never inserts such objects.
class ContentTextObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit ContentTextObjectHandler(QObject* parent) : QObject(parent) {}
  QSizeF intrinsicSize(QTextDocument* doc, int pos_in_document, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos_in_document,
                  const QTextFormat& format) override;
};

// Draws a default emoticon as its picture, square at the height of the box's text; its "[name]" where the table
// has no picture for it.
class FaceTextObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit FaceTextObjectHandler(QObject* parent) : QObject(parent) {}
  QSizeF intrinsicSize(QTextDocument* doc, int pos_in_document, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos_in_document,
                  const QTextFormat& format) override;
};

// Picture bytes pasted go as a JPEG the decoder wrote at their own sides, up to this on a side (the largest fit a
// decoder takes).
constexpr int kLargestPastedPictureSide = 16384;

// A picture made ready for the box: the file that is sent, its sides, and how it shows (at most twice the box's
// width, made by the decoder).
struct BoxPicture {
  QString path;
  QSize sides;
  QImage shown;
};

// One of the things brought into the box, in the order they came.
struct BroughtIn {
  enum class Kind {
    kPicture,
    kFile,
    kFolder,
    kText,
    kRefused,  // a picture not taken, which brings nothing
  };
  Kind kind = Kind::kFile;
  QString path;  // a file's or a folder's
  QString text;
  BoxPicture picture;
  // Why a picture was not taken: of a file, one sent as a file; of kRefused, one that brings nothing.
  PictureRefusal refused = PictureRefusal::kNone;
};

// The most a paste reads of what the clipboard offers, of a picture or a text: a picture larger is no picture from
// outside (kLargestPictureFile), and a text larger no message.
constexpr int64_t kLargestPaste = int64_t{32} * 1024 * 1024;

// What the clipboard offered when the paste was asked, read by the paste worker from the X server's owner (or
// copied on the UI thread where Qt holds it: the client's own, a platform without X), never more than kLargestPaste
// of it. The image stays as the bytes of its image type, or as the picture Qt already holds (one of the client's
// own); only the decoder reads the bytes.
struct ZVClipboradSnapshot {
  enum class Refused {
    kNone,
    kTooLarge,    // an offer past kLargestPaste
    kUnreadable,  // its owner did not answer, or no X server
  };
  bool has_mime = false;
  bool has_image = false;
  bool has_urls = false;
  QString text;
  QByteArray image_bytes;
  QImage image;
  QList<QUrl> urls;
  Refused refused = Refused::kNone;
};

// The paste worker's answer to one request: what the paste brought, once made ready in the decoder's lane, and
// why it brought nothing of what the clipboard offered.
struct ZVClipboradCopyData {
  uint64_t paste = 0;
  std::vector<BroughtIn> items;
  ZVClipboradSnapshot::Refused refused = ZVClipboradSnapshot::Refused::kNone;
};

// A new empty file, created exclusively, for one clipboard image or screen capture: in the folder
// "vonmirgov_qt_pic" of the application context's temporary folder, which is made (or kept) a directory of
// ours, no link and closed to others. Empty when there is no such folder or no file could be created. Any
// thread.
QString genTmpImagePath();

// What a paste brings: an image a new JPEG file at its own sides, written by the decoder, or why not; else each local
// URL a picture or a file (other URLs are skipped, and when none is local the text is used); else a non-empty text. In
// the lane of what the user opened.
std::vector<BroughtIn> PastedIn(const ZVClipboradSnapshot& clipboard);
// What files bring, in their order: a folder; a picture the reader decodes, sent as it is; or a file, with why it
// is not taken as a picture when it is one by its start or its header. In that lane too.
std::vector<BroughtIn> FilesIn(const QStringList& paths);

class X11Selection;

// The paste worker: on a thread of its own, it reads the clipboard a request names (the X server's owner over a
// connection of its own, in pieces and within kLargestPaste, or the copy the UI thread took), hands it to the
// decoder's lane and answers once the lane made it ready. Requests are served in their order.
class ZVClipboradCopy : public QObject {
  Q_OBJECT

 public:
  // What the worker hands back each paste to, on its own thread.
  using Answer = std::function<void(ZVClipboradCopyData)>;

  // `display` names the X server to read the clipboard of; empty where the UI thread copies it.
  ZVClipboradCopy(const std::string& display, Answer answer);
  ~ZVClipboradCopy() override;

  // What the next doPaste serves: paste `number`, from `copied` when the UI thread copied the clipboard, else
  // from the X server. Any thread.
  void ask(uint64_t number, std::unique_ptr<ZVClipboradSnapshot> copied);
  // A paste under way gives up at its next wait, and none is served after. Any thread.
  void stop();
  // The worker's last step on its thread as it ends, and its owner's first after waiting for that: Qt's wait for a
  // thread is a futex the thread sanitizer does not see, and this lock is one it sees.
  void handOver();

 public slots:
  // On the worker's thread: serves the next request, waiting for the clipboard's owner and then the lane.
  void doPaste();

 private:
  struct Handed;
  ZVClipboradSnapshot readX11();

  struct Request {
    uint64_t number = 0;
    std::unique_ptr<ZVClipboradSnapshot> copied;
  };
  std::mutex lock_;
  std::vector<Request> asked_;
  bool stopped_ = false;
  std::shared_ptr<Handed> waiting_;  // the lane's answer the worker waits for
  std::unique_ptr<X11Selection> x11_;
  const Answer answer_;
};

class ZVChatEdit : public QTextEdit {
  Q_OBJECT

 public:
  enum ContentType {
    CONTENT_TYPE_TEXT = 0,
    CONTENT_TYPE_AT = 1,
    CONTENT_TYPE_IMAGE = 2,
    CONTENT_TYPE_FILE = 3,
    CONTENT_TYPE_DIRECTORY = 4,
  };

  explicit ZVChatEdit(QWidget* parent);
  ~ZVChatEdit() override;

  // The whole document as a new array of items: per paragraph its mention and image items, then its text.
  VariantPtr content();
  // Inserts one item at the cursor, then signals onContentChanged(item). An image item is brought in as its file
  // is (takeFiles): made ready in the decoder's lane, it lands later.
  void appendContent(VariantPtr item);
  // Files the user brought in (a drop, a paste, the file dialog, a page): made ready in the decoder's lane, then
  // in their order a folder or a file is sent and a picture waits in the box. Nothing is read on the UI thread.
  void takeFiles(const QStringList& paths);
  // The same for files that are pictures (a capture, a picture of the chat's, a kept draft's): one that does not
  // decode is left out, neither put in nor sent, the box saying why, and none lands once the box was emptied
  // meanwhile.
  void takePictures(const QStringList& paths);
  // A kept draft's picture at the cursor: it holds its place at once, and counts as the box's content, while the
  // lane makes it ready; then it shows there, or goes when it does not decode.
  void awaitPicture(const QString& path);
  // The lane's answer for a picture awaited while the box held its `contents` now; `item` is what it made.
  // UI thread.
  void pictureArrived(const QString& path, const BroughtIn& item);
  // Counts the box's emptyings: what it holds since the last.
  uint64_t contents() const { return contents_; }
  // What a lane made of what was brought in, in its order; `paste` numbers the paste it came of (0: none). A
  // picture not taken is told in the window's toast (the first, when several were not). UI thread.
  void broughtIn(const std::vector<BroughtIn>& items, uint64_t paste = 0);
  // Empties the box, then signals onContentChanged(null). A send waiting for a paste (below) is dropped with it.
  void clearContent();
  // Whether a mention is being typed: the cursor is not at the start and at most 12 bytes (UTF-8) follow the
  // last "@" of the whole text.
  bool currentCursorIsAt();
  // Removes the typed "@" and what follows it up to the cursor, without asking for the picker.
  void DeleteBeforeAtText();
  // Turns each "@" + open_id + " " of the text into a mention of `nick`.
  void replaceAtOpenIdWithNick(std::string open_id, std::string nick);
  void SetCanPaste(bool can_paste) { can_paste_ = can_paste; }
  // Pastes asked of any box and not answered yet, nor dropped with their box: for the tests' waits. UI thread.
  static int pastesUnanswered();

  // New items.
  static VariantPtr buildTextContent(QString text);
  static VariantPtr buildAtContent(QString member, QString uid);
  static VariantPtr buildImageContent(QString path, QSize sides);
  static VariantPtr buildFileContent(QString path);
  static VariantPtr buildDirectoryContent(QString path);

 signals:
  // The request to paste, served by the paste worker (ZVClipboradCopy).
  void doPaste();
  // An array of items to send.
  void onSendContent(client_zell::VariantPtr content);
  // The item just put in, or null after a clear.
  void onContentChanged(client_zell::VariantPtr item);
  // Show or hide the member picker, with the text typed after the "@".
  void onShowAtMember(bool show, QString keyword);

 public slots:
  // On the UI thread: what the worker made of a paste.
  void onPasteDone(QVariant data);
  void onTextChanged();
  void contextMenuEvent(QContextMenuEvent* event) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  // Accepts as dragEnterEvent does: the text edit's own check would refuse a drag of files without text.
  void dragMoveEvent(QDragMoveEvent* event) override;
  // Only the pictures the decoder made for the box show: the document reads no file.
  QVariant loadResource(int type, const QUrl& name) override;

 public:
  // Public: the chat pane hands it the drops on its message list.
  void dropEvent(QDropEvent* event) override;

 private:
  // Asks the worker for the paste: the clipboard is copied here when Qt holds it in this process or no X server
  // is read, else the worker reads the owner's offer itself.
  void askPaste();
  // Tells the user why a paste brought nothing of what the clipboard offered.
  void sayRefused(ZVClipboradSnapshot::Refused refused);
  // Tells the user why a picture brought in was not taken, and what became of it.
  void sayNotTaken(PictureRefusal why, RefusedAs as);
  // Sends the box's content and empties it.
  void sendContent();
  // The lane has handed back every item of the paste `number`: a send waiting for it goes, then the keys
  // pressed meanwhile.
  void onPasteHandled(uint64_t number);
  // A key pressed when `pastes_before` pastes had been asked: Enter sends once they are in the box.
  void pressKey(QKeyEvent* event, uint64_t pastes_before);
  void insertMention(QTextCursor& cursor, const QString& member, const QString& uid);
  // `text` at the cursor, each default emoticon in it as its picture.
  void insertText(QTextCursor& cursor, const QString& text);
  void insertPicture(const BoxPicture& picture);
  // Keeps what the document shows of `picture`; the format that shows it.
  QTextImageFormat keepPicture(const BoxPicture& picture);

  bool can_paste_ = true;
  uint64_t contents_ = 1;
  // The pictures put in, by the path sent, the latest last: what the document shows of them and their sides.
  std::vector<BoxPicture> pictures_;
  // The pictures awaited from the lane, by the path they hold their place under.
  QStringList arriving_;
  // Enter sends what the user pasted before it, also when the lane has not handed it back yet: the send
  // waits for the pastes asked so far, and the keys pressed meanwhile (but pastes) wait for the send.
  uint64_t pastes_asked_ = 0;
  uint64_t pastes_handled_ = 0;
  uint64_t send_after_paste_ = 0;  // the paste a send waits for; 0: none
  struct PressedKey {
    std::unique_ptr<QKeyEvent> key;
    uint64_t pastes_before;
  };
  std::vector<PressedKey> keys_after_send_;
  ZVClipboradCopy* copy_ = nullptr;
  QThread* copy_worker_ = nullptr;
};

}  // namespace client_zell

Q_DECLARE_METATYPE(client_zell::VariantPtr)
Q_DECLARE_METATYPE(client_zell::ZVClipboradCopyData)

#endif  // VONMIR_UI_UI_CHAT_EDIT_H_
