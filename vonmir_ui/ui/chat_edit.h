// The chat input box: one text document of plain text, @-mentions (one blue character each), default emoticons
// (one picture each, in the text as "[name]") and images (each in a paragraph of its own, 160 px wide), exported
// as a list of content items and filled from them. It asks for
// the member picker while a mention is typed, sends its content on Enter (once the pastes asked before it are in),
// and brings in the clipboard (through a worker thread) and dropped files: images wait in the box, files and
// folders are sent at once. The chat
// pane creates it as "text_edit". UI thread, except the paste worker.
//
// A content item is a map with "type" (ContentType) and the keys of its kind: "text" (0); "member", "uid", when a
// quote put it in "quote" true, and when exported "no_text" true (1); "image_path", "image_width", "image_heght" (2);
// "file_path" (3, 4). In exported text a mention is written "@" + open id + " ".
#ifndef VONMIR_UI_UI_CHAT_EDIT_H_
#define VONMIR_UI_UI_CHAT_EDIT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QUrl>
#include <QVariant>

#include "vonmir_mvvm/ui_base/base_variant.h"

class QKeyEvent;
class QThread;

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
  OP_QUOTE,                                 // 0x100005 true on a mention a quote put in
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

// One content item crossing from the paste worker to the box inside a QVariant.
struct ZVClipboradCopyData {
  VariantPtr item;
};

// What the clipboard offered when the paste was asked, copied on the UI thread: the clipboard belongs to it.
// The image stays as the bytes of its first image type, or as the picture Qt already holds; the worker
// decodes it.
struct ZVClipboradSnapshot {
  bool has_mime = false;
  bool has_image = false;
  bool has_urls = false;
  QString text;
  QByteArray image_bytes;
  QImage image;
  QList<QUrl> urls;
};

// A new empty file, created exclusively, for one clipboard image or screen capture: in the folder
// "vonmirgov_qt_pic" of the application context's temporary folder, which is made (or kept) a directory of
// ours, no link and closed to others. Empty when there is no such folder or no file could be created. Any
// thread.
QString genTmpImagePath();

// The paste worker, living on the box's worker thread: turns a clipboard copy into content items.
class ZVClipboradCopy : public QObject {
  Q_OBJECT

 public slots:
  // An image becomes a new JPEG file and an image item; else each local URL an image or file item (other URLs
  // are skipped, and when none is local the text is used); else a non-empty text a text item.
  void doPaste(const client_zell::ZVClipboradSnapshot& clipboard);

 signals:
  // A ZVClipboradCopyData.
  void onPasteDone(QVariant item);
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
  // Waits for the paste worker to finish what it has begun.
  ~ZVChatEdit() override;

  // The whole document as a new array of items: per paragraph its mention and image items, then its text.
  VariantPtr content();
  // Inserts one item at the cursor, then signals onContentChanged(item); an image without a positive size
  // inserts nothing and signals nothing.
  void appendContent(VariantPtr item);
  // Empties the box, then signals onContentChanged(null). A send waiting for a paste (below) is dropped with it.
  void clearContent();
  // Whether a mention is being typed: the cursor is not at the start and at most 12 bytes (UTF-8) follow the
  // last "@" of the whole text.
  bool currentCursorIsAt();
  // Removes the typed "@" and what follows it up to the cursor, without asking for the picker.
  void DeleteBeforeAtText();
  // Takes out the mentions that quotes put in ("quote" true), wherever they are now.
  void removeQuoteMentions();
  // Turns each "@" + open_id + " " of the text into a mention of `nick`.
  void replaceAtOpenIdWithNick(std::string open_id, std::string nick);
  void SetCanPaste(bool can_paste) { can_paste_ = can_paste; }

  // New items; an image's size is read from its file (0 and 0 when it is no readable image).
  static VariantPtr buildTextContent(QString text);
  static VariantPtr buildAtContent(QString member, QString uid);
  static VariantPtr buildImageContent(QString path);
  static VariantPtr buildFileContent(QString path);
  static VariantPtr buildDirectoryContent(QString path);

 signals:
  // The request to paste; the box copies the clipboard at once and hands the copy to the worker.
  void doPaste();
  // An array of items to send.
  void onSendContent(client_zell::VariantPtr content);
  // The item just put in, or null after a clear.
  void onContentChanged(client_zell::VariantPtr item);
  // Show or hide the member picker, with the text typed after the "@".
  void onShowAtMember(bool show, QString keyword);
  // The clipboard's copy on its way to the worker.
  void pasteClipboard(const client_zell::ZVClipboradSnapshot& clipboard);

 public slots:
  // A worker's item: a file is sent at once, anything else goes into the box.
  void onPasteDone(QVariant item);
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

 public:
  // Public: the chat pane hands it the drops on its message list.
  void dropEvent(QDropEvent* event) override;

 private:
  void copyClipboard();
  // Sends the box's content and empties it.
  void sendContent();
  // The worker has handed back every item of the paste `number`: a send waiting for it goes, then the keys
  // pressed meanwhile.
  void onPasteHandled(uint64_t number);
  // A key pressed when `pastes_before` pastes had been asked: Enter sends once they are in the box.
  void pressKey(QKeyEvent* event, uint64_t pastes_before);
  void insertMention(QTextCursor& cursor, const QString& member, const QString& uid, bool quote = false);
  // `text` at the cursor, each default emoticon in it as its picture.
  void insertText(QTextCursor& cursor, const QString& text);

  QThread* copy_worker_ = nullptr;
  ZVClipboradCopy* copy_ = nullptr;
  bool can_paste_ = true;
  // Enter sends what the user pasted before it, also when the worker has not handed it back yet: the send
  // waits for the pastes asked so far, and the keys pressed meanwhile (but pastes) wait for the send.
  uint64_t pastes_asked_ = 0;
  uint64_t pastes_handled_ = 0;
  uint64_t send_after_paste_ = 0;  // the paste a send waits for; 0: none
  struct PressedKey {
    std::unique_ptr<QKeyEvent> key;
    uint64_t pastes_before;
  };
  std::vector<PressedKey> keys_after_send_;
};

}  // namespace client_zell

Q_DECLARE_METATYPE(client_zell::VariantPtr)
Q_DECLARE_METATYPE(client_zell::ZVClipboradCopyData)
Q_DECLARE_METATYPE(client_zell::ZVClipboradSnapshot)

#endif  // VONMIR_UI_UI_CHAT_EDIT_H_
