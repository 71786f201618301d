// The chat input box offscreen: export and insert of content items, the "@" rules, mentions re-created from
// text, keys with and without the member picker, Enter right after a paste, drops, the context menu, pastes over
// the in-process clipboard made ready by the picture decoder, why a picture is not taken, the private folder of
// clipboard images, and what the log lines leave out.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "cef_jsapi/tests/log_capture.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/patient_decoders.h"
#include "testing/stalled_pictures.h"
#include "testing/peak_memory.h"
#include "testing/ui_stall.h"
#include "utility/fatal_pictures.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoder_process.h"
#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "utility/picture_reader.h"
#include "vonmir_ui/testing/box_pictures.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/shown_toasts.h"
#include "vonmir_ui/testing/test_pictures.h"
#include "vonmir_ui/testing/ui_queue.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui_base/localized.h"
#include "vonmir_ui/ui/picture_decode_pool.h"

namespace client_zell {
namespace {

using ui_testing::WaitFor;

std::string Dump(VariantPtr value) {
  return value ? value->dump() : "<none>";
}

// The member picker: visible as the test says, recording the events it gets.
class Picker : public BaseQtPopupView {
 public:
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override {}
  void notify(int event, VariantPtr) override { events.push_back(event); }
  void showPopup(VariantPtr, AlertCallback) override {}
  Info info() override {
    Info info;
    info.is_visible = visible;
    return info;
  }
  bool visible = false;
  std::vector<int> events;
};

Picker* ThePicker() {
  static Picker* picker = [] {
    PopupViewContainer::Instance().getObjectFactory().registerObjectCreator("MemberAtPopup",
                                                                            [] { return std::make_shared<Picker>(); });
    return static_cast<Picker*>(PopupViewContainer::Instance().getObject("MemberAtPopup", true));
  }();
  return picker;
}

// A picture of `width` x `height` in `dir`.
QString Picture(const QTemporaryDir& dir, const QString& name, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const QString path = dir.filePath(name);
  picture.save(path, "PNG");
  return path;
}

QString SmallFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

class ChatEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    ASSERT_TRUE(dir_.isValid());
    biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_.filePath("temp").toStdString()));
    // The shipped default emoticons.
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR "/resources"));
    biz::AppContext::Instance().set_locale("zh_CN");
    QDir().mkpath(dir_.filePath("temp"));
    ThePicker()->visible = false;
    ThePicker()->events.clear();
    edit_ = std::make_unique<ZVChatEdit>(nullptr);
    edit_->resize(400, 200);
  }

  void TearDown() override {
    edit_.reset();
    utility::PictureDecoderProcess::SetLimitsForTesting(utility::PictureDecoderLimits());
    utility::ForgetFatalPicturesForTesting();
  }

  // An image item lands once its decoder has made it ready.
  void Put(VariantPtr item) {
    if (page_args::Int(item, "type", 0, page_args::kIntegers) == ZVChatEdit::CONTENT_TYPE_IMAGE) {
      edit_->appendContent(item);
      ASSERT_TRUE(ui_testing::WaitForBox());
      return;
    }
    edit_->appendContent(item);
  }
  void PutText(const QString& text) { Put(ZVChatEdit::buildTextContent(text)); }
  void PutMention(const QString& member, const QString& uid) { Put(ZVChatEdit::buildAtContent(member, uid)); }
  std::string Export() { return Dump(edit_->content()); }

  void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(edit_.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(edit_.get(), &release);
  }

  void Drop(const QList<QUrl>& urls, const QString& text = QString()) {
    QMimeData mime;
    if (!urls.isEmpty())
      mime.setUrls(urls);
    if (!text.isEmpty())
      mime.setText(text);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    edit_->dropEvent(&drop);
  }

  QTemporaryDir dir_;
  std::unique_ptr<ZVChatEdit> edit_;
};

// ---------------------------------------------------------------------------------------------------------------
// Export and insert

TEST_F(ChatEditTest, ExportListsMentionsAndImagesBeforeTheTextOfTheirParagraph) {
  const QString picture = Picture(dir_, "p.png", 100, 50);
  struct Case {
    const char* name;
    std::vector<VariantPtr> items;
    std::string expected;
  } cases[] = {
      {"empty", {}, "[]"},
      {"text, mention, text",
       {ZVChatEdit::buildTextContent("hi "), ZVChatEdit::buildAtContent("A", "a1"), ZVChatEdit::buildTextContent("!")},
       "[{member:A; no_text:true; type:1; uid:a1; }, {text:hi @a1 !; type:0; }, ]"},
      {"empty paragraph between two",
       {ZVChatEdit::buildTextContent("a\n\nb")},
       "[{text:a; type:0; }, {text:b; type:0; }, ]"},
      {"image between two lines",
       {ZVChatEdit::buildTextContent("x"), ZVChatEdit::buildImageContent(picture, {}),
        ZVChatEdit::buildTextContent("y")},
       "[{text:x; type:0; }, {image_heght:50; image_path:" + picture.toStdString() +
           "; image_width:100; type:2; }, {text:y; type:0; }, ]"},
      {"two mentions of one member side by side",
       {ZVChatEdit::buildAtContent("A", "a1"), ZVChatEdit::buildAtContent("A", "a1")},
       "[{member:A; no_text:true; type:1; uid:a1; }, {text:@a1 @a1 ; type:0; }, ]"},
      {"text after a mention is no mention",
       {ZVChatEdit::buildAtContent("A", "a1"), ZVChatEdit::buildTextContent("ok")},
       "[{member:A; no_text:true; type:1; uid:a1; }, {text:@a1 ok; type:0; }, ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit_->clearContent();
    for (const VariantPtr& item : c.items)
      Put(item);
    EXPECT_EQ(c.expected, Export());
    // Export leaves the document as it was.
    EXPECT_EQ(c.expected, Export());
  }
}

TEST_F(ChatEditTest, TypingAfterAMentionStaysText) {
  PutMention("A", "a1");
  Key(Qt::Key_Z, Qt::NoModifier, "z");
  Key(Qt::Key_Z, Qt::NoModifier, "z");
  EXPECT_EQ("[{member:A; no_text:true; type:1; uid:a1; }, {text:@a1 zz; type:0; }, ]", Export());
}

TEST_F(ChatEditTest, AnImageIsItsOwnParagraph160WideWithTheHeightInIntegers) {
  const QString picture = Picture(dir_, "wide.png", 300, 201);
  QSignalSpy changed(edit_.get(), &ZVChatEdit::onContentChanged);
  PutText("ab");
  Put(ZVChatEdit::buildImageContent(picture, {}));
  ASSERT_EQ(2, changed.count());
  EXPECT_EQ(3, edit_->document()->blockCount());
  const QTextBlock image_block = edit_->document()->findBlockByNumber(1);
  const QTextImageFormat format = image_block.begin().fragment().charFormat().toImageFormat();
  ASSERT_TRUE(format.isValid());
  EXPECT_EQ(picture, format.name());
  EXPECT_EQ(160.0, format.width());
  EXPECT_EQ(107.0, format.height());  // 201 * 160 / 300 = 107.2
  // The cursor stands after what was put in.
  EXPECT_EQ(edit_->document()->characterCount() - 1, edit_->textCursor().position());

  // Gone from disk: gone from the export.
  QFile::remove(picture);
  EXPECT_EQ("[{text:ab; type:0; }, ]", Export());
}

TEST_F(ChatEditTest, ItemsThatInsertNothingStillSignalExceptAnImageThatDoesNotDecode) {
  const QString broken = ui_testing::BrokenPicture(dir_, "broken.png");
  struct Case {
    VariantPtr item;
    int signals_expected;
  } cases[] = {
      {ZVChatEdit::buildImageContent(broken, {40, 20}), 0},
      {ZVChatEdit::buildFileContent(dir_.filePath("f.txt")), 1},
      {ZVChatEdit::buildDirectoryContent(dir_.path()), 1},
      {std::make_shared<Variant>(Variant::Map{{"type", Variant(9L)}}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Dump(c.item));
    QSignalSpy changed(edit_.get(), &ZVChatEdit::onContentChanged);
    QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
    Put(c.item);
    EXPECT_EQ(c.signals_expected, changed.count());
    EXPECT_EQ(0, sent.count());
    EXPECT_TRUE(edit_->document()->isEmpty());
  }
  QSignalSpy changed(edit_.get(), &ZVChatEdit::onContentChanged);
  edit_->clearContent();
  ASSERT_EQ(1, changed.count());
  EXPECT_EQ(nullptr, changed[0][0].value<VariantPtr>());
}

// A picture put in for one conversation (its kept draft) never lands in the box emptied for the next one while
// its decoder made it ready; one put in after the emptying does.
TEST_F(ChatEditTest, APictureMadeReadyWhileTheBoxWasEmptiedStaysOut) {
  const QString picture = Picture(dir_, "draft.png", 40, 20);
  edit_->takePictures({picture});
  edit_->clearContent();
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_EQ(0u, ui_testing::PicturesIn(edit_.get()));

  edit_->takePictures({picture});
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_EQ(1u, ui_testing::PicturesIn(edit_.get()));
}

TEST_F(ChatEditTest, BuildersMakeTheirItems) {
  EXPECT_EQ("{image_heght:48; image_path:/p.png; image_width:64; type:2; }",
            Dump(ZVChatEdit::buildImageContent("/p.png", {64, 48})));
  EXPECT_EQ("{image_heght:0; image_path:/five.jpg; image_width:0; type:2; }",
            Dump(ZVChatEdit::buildImageContent("/five.jpg", {})));
  EXPECT_EQ("{file_path:/x; type:3; }", Dump(ZVChatEdit::buildFileContent("/x")));
  EXPECT_EQ("{file_path:/d; type:4; }", Dump(ZVChatEdit::buildDirectoryContent("/d")));
  EXPECT_EQ("{member:N; type:1; uid:u; }", Dump(ZVChatEdit::buildAtContent("N", "u")));
}

TEST_F(ChatEditTest, AMentionIsDrawnInBlueAndAnImage160PixelsWide) {
  const QString picture = Picture(dir_, "p.png", 320, 100);
  PutText(QString::fromUtf8("你好 "));
  PutMention(QString::fromUtf8("王小明"), "u1");
  PutText(" see:");
  Put(ZVChatEdit::buildImageContent(picture, {}));
  PutText("end");
  edit_->show();
  const QImage shot = edit_->grab().toImage();
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/chat_edit.png");
  // Antialiased: count what is mostly blue.
  int blue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor color = shot.pixelColor(x, y);
      blue += color.blue() > 150 && color.red() < 100 && color.green() < 100;
    }
  EXPECT_GT(blue, 20);
  // The picture is drawn 160 wide and 50 high (100 * 160 / 320).
  int green_rows = 0;
  int widest = 0;
  for (int y = 0; y < shot.height(); ++y) {
    const int green = ui_testing::CountPixels(shot, QRect(0, y, shot.width(), 1), QColor(Qt::darkGreen));
    green_rows += green > 0;
    widest = std::max(widest, green);
  }
  EXPECT_EQ(160, widest);
  EXPECT_EQ(50, green_rows);
}

// A picked emoticon ("[name]" from the picker, or in a restored text) shows as its picture, as the bubbles show it,
// and goes out as its name; a bracketed word that names no emoticon stays text.
TEST_F(ChatEditTest, AnEmoticonShowsAsItsPictureAndGoesOutAsItsName) {
  PutText(QString::fromUtf8("好[微笑]"));
  PutText(QString::fromUtf8("[大笑][大笑] 和 [没有这个]"));
  EXPECT_EQ(Export(), "[{text:好[微笑][大笑][大笑] 和 [没有这个]; type:0; }, ]");
  const QString shown = edit_->toPlainText();
  EXPECT_FALSE(shown.contains(QString::fromUtf8("[微笑]")));
  EXPECT_EQ(3, shown.count(QChar::ObjectReplacementCharacter));
  EXPECT_TRUE(shown.contains(QString::fromUtf8("[没有这个]")));
  edit_->show();
  const QImage shot = edit_->grab().toImage();
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/chat_edit_emoticons.png");
  // The faces are yellow; the box's text is black on white.
  int yellow = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor color = shot.pixelColor(x, y);
      yellow += color.red() > 200 && color.green() > 150 && color.blue() < 100;
    }
  EXPECT_GT(yellow, 3 * 40);
}

// ---------------------------------------------------------------------------------------------------------------
// "@"

TEST_F(ChatEditTest, TheAtWindowIsTwelveCharactersBeforeTheCursor) {
  struct Case {
    QString text;
    bool show;
    QString keyword;
  } cases[] = {
      {"ab@cd", true, "cd"},
      {"@", true, ""},
      {"@" + QString(11, 'k'), true, QString(11, 'k')},
      {"@" + QString(12, 'k'), false, ""},
      {"no at", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    edit_->clearContent();
    QSignalSpy asked(edit_.get(), &ZVChatEdit::onShowAtMember);
    PutText(c.text);
    ASSERT_GE(asked.count(), 1);
    EXPECT_EQ(c.show, asked.last()[0].toBool());
    EXPECT_EQ(c.keyword, asked.last()[1].toString());
  }
  // A change that leaves the cursor at the start: hide, whatever the text holds.
  edit_->clearContent();
  PutText("x@b");
  QSignalSpy asked(edit_.get(), &ZVChatEdit::onShowAtMember);
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(1, QTextCursor::KeepAnchor);
  edit_->setTextCursor(cursor);
  edit_->textCursor().removeSelectedText();
  ASSERT_EQ("@b", edit_->toPlainText().toStdString());
  ASSERT_GE(asked.count(), 1);
  EXPECT_FALSE(asked.last()[0].toBool());
}

TEST_F(ChatEditTest, AMentionIsBeingTypedWhileAtMostTwelveBytesFollowTheLastAt) {
  struct Case {
    QString text;
    bool typing;
  } cases[] = {
      {QString::fromUtf8("@中文字符"), true},     // 12 bytes
      {QString::fromUtf8("@中文字符串"), false},  // 15 bytes
      {"x@" + QString(12, 'k'), true},           {"x@" + QString(13, 'k'), false}, {"plain", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    edit_->clearContent();
    PutText(c.text);
    EXPECT_EQ(c.typing, edit_->currentCursorIsAt());
    // The whole text counts, not only the part before the cursor; but not with the cursor at the start.
    QTextCursor cursor = edit_->textCursor();
    cursor.setPosition(1);
    edit_->setTextCursor(cursor);
    EXPECT_EQ(c.typing, edit_->currentCursorIsAt());
    cursor.setPosition(0);
    edit_->setTextCursor(cursor);
    EXPECT_FALSE(edit_->currentCursorIsAt());
  }
}

TEST_F(ChatEditTest, ChoosingAMemberReplacesTheTypedAtWithoutAskingForThePicker) {
  PutText("hi @ab");
  QSignalSpy asked(edit_.get(), &ZVChatEdit::onShowAtMember);
  edit_->DeleteBeforeAtText();
  EXPECT_EQ(0, asked.count());
  EXPECT_EQ("hi ", edit_->toPlainText().toStdString());
  PutMention("Ann", "a1");
  EXPECT_EQ("[{member:Ann; no_text:true; type:1; uid:a1; }, {text:hi @a1 ; type:0; }, ]", Export());
  // Typing goes on asking as before.
  PutText("@");
  EXPECT_GE(asked.count(), 1);
  EXPECT_TRUE(asked.last()[0].toBool());
}

TEST_F(ChatEditTest, MentionsComeBackFromTheirMarkersAndExportGivesTheTextBack) {
  const QString text = "x @u1 y @u1 \n@u2 @u1z";
  PutText(text);
  edit_->replaceAtOpenIdWithNick("u1", "N");
  const QString plain = edit_->toPlainText();
  const QString mention(QChar::ObjectReplacementCharacter);
  EXPECT_EQ("x " + mention + "y " + mention + "\n@u2 @u1z", plain);
  EXPECT_EQ(
      "[{member:N; no_text:true; type:1; uid:u1; }, {member:N; no_text:true; type:1; uid:u1; }, {text:x @u1 y @u1 ; "
      "type:0; }, {text:@u2 @u1z; type:0; }, ]",
      Export());
  // One undo step per paragraph.
  edit_->undo();
  EXPECT_EQ(text, edit_->toPlainText());
}

// ---------------------------------------------------------------------------------------------------------------
// Keys

TEST_F(ChatEditTest, KeysByModifiersAndPicker) {
  QGuiApplication::clipboard()->setText("clip");
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool picker_visible;
    bool can_paste;
    int sends;
    int picker_event;
    int pastes;
    QString after;
  } cases[] = {
      {"Enter sends", Qt::Key_Return, Qt::NoModifier, "\r", false, true, 1, 0, 0, ""},
      {"keypad Enter sends", Qt::Key_Enter, Qt::KeypadModifier, "\r", false, true, 1, 0, 0, ""},
      {"Ctrl+Enter sends", Qt::Key_Return, Qt::ControlModifier, "", false, true, 1, 0, 0, ""},
      {"Alt+Enter sends", Qt::Key_Return, Qt::AltModifier, "", false, true, 1, 0, 0, ""},
      {"Shift+Ctrl+Enter sends", Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, "", false, true, 1, 0, 0, ""},
      {"Shift+Enter breaks the line", Qt::Key_Return, Qt::ShiftModifier, "\r", false, true, 0, 0, 0, "ab\n"},
      {"Enter with the picker picks", Qt::Key_Return, Qt::NoModifier, "\r", true, true, 0, 1016, 0, "ab"},
      {"keypad Enter with the picker picks", Qt::Key_Enter, Qt::KeypadModifier, "\r", true, true, 0, 1016, 0, "ab"},
      {"Esc with the picker closes it", Qt::Key_Escape, Qt::NoModifier, "", true, true, 0, 1012, 0, "ab"},
      {"Up with the picker", Qt::Key_Up, Qt::NoModifier, "", true, true, 0, 1014, 0, "ab"},
      {"Down with the picker", Qt::Key_Down, Qt::NoModifier, "", true, true, 0, 1015, 0, "ab"},
      {"a letter with the picker is typed", Qt::Key_Q, Qt::NoModifier, "q", true, true, 0, 0, 0, "abq"},
      {"Ctrl+V pastes through the worker", Qt::Key_V, Qt::ControlModifier, "", false, true, 0, 0, 1, "ab"},
      {"Ctrl+V when not permitted does nothing", Qt::Key_V, Qt::ControlModifier, "", false, false, 0, 0, 0, "ab"},
      {"Ctrl+V with the picker is the text edit's", Qt::Key_V, Qt::ControlModifier, "", true, true, 0, 0, 0, "abclip"},
      {"Shift+Ctrl+V is the text edit's", Qt::Key_V, Qt::ShiftModifier | Qt::ControlModifier, "", false, true, 0, 0, 0,
       "ab"},
      {"Esc without the picker", Qt::Key_Escape, Qt::NoModifier, "", false, true, 0, 0, 0, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit_->clearContent();
    PutText("ab");
    ThePicker()->visible = c.picker_visible;
    ThePicker()->events.clear();
    edit_->SetCanPaste(c.can_paste);
    QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
    QSignalSpy pasted(edit_.get(), &ZVChatEdit::doPaste);
    Key(c.key, c.modifiers, c.text);
    EXPECT_EQ(c.sends, sent.count());
    if (c.sends) {
      EXPECT_EQ("[{text:ab; type:0; }, ]", Dump(sent[0][0].value<VariantPtr>()));
    }
    EXPECT_EQ(c.picker_event ? std::vector<int>{c.picker_event} : std::vector<int>{}, ThePicker()->events);
    EXPECT_EQ(c.pastes, pasted.count());
    EXPECT_EQ(c.after, edit_->toPlainText());
  }
  // The worker's pastes of the rows above land before the box goes.
  ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText() == "ab" || edit_->toPlainText().endsWith("clip"); }));
}

// Enter right after Ctrl+V sends the text pasted, also before the worker has handed it back, and keys typed then
// start the next message: each of a burst of pastes, each followed by Enter at once, goes as a message of its own.
TEST_F(ChatEditTest, EnterRightAfterAPasteSendsWhatWasPasted) {
  QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
  QGuiApplication::clipboard()->setText("pasted");
  constexpr int kPastes = 30;
  for (int i = 0; i < kPastes; ++i) {
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Return, Qt::NoModifier, "\r");
  }
  Key(Qt::Key_N, Qt::NoModifier, "n");
  Key(Qt::Key_E, Qt::NoModifier, "e");
  ASSERT_TRUE(WaitFor([&] { return sent.count() == kPastes && edit_->toPlainText() == "ne"; }))
      << sent.count() << " sent; the box holds " << edit_->toPlainText().toStdString();
  for (int i = 0; i < kPastes; ++i)
    EXPECT_EQ("[{text:pasted; type:0; }, ]", Dump(sent[i][0].value<VariantPtr>())) << i;

  // Emptied for another conversation while a send waits: nothing goes, and the box takes what comes next.
  Key(Qt::Key_V, Qt::ControlModifier);
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  edit_->clearContent();
  ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText() == "pasted"; }));
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(kPastes + 1, sent.count());
}

TEST_F(ChatEditTest, EnterOnAnEmptyBoxSendsAnEmptyList) {
  QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  ASSERT_EQ(1, sent.count());
  EXPECT_EQ("[]", Dump(sent[0][0].value<VariantPtr>()));
}

// ---------------------------------------------------------------------------------------------------------------
// Drop

TEST_F(ChatEditTest, DropInsertsImagesAndSendsFilesAndFoldersAtOnceInTheirOrder) {
  const QString picture = Picture(dir_, "p.png", 40, 20);
  const QString five = SmallFile(dir_, "five.jpg", "12345");
  QDir(dir_.path()).mkdir("folder");
  const QString folder = dir_.filePath("folder");
  struct Case {
    const char* name;
    QList<QUrl> urls;
    QString text;
    std::vector<std::string> sent;
    std::string box;
  } cases[] = {
      {"image, file named like an image, folder",
       {QUrl::fromLocalFile(picture), QUrl::fromLocalFile(five), QUrl::fromLocalFile(folder)},
       "",
       {"[{file_path:" + five.toStdString() + "; type:3; }, ]",
        "[{file_path:" + folder.toStdString() + "; type:4; }, ]"},
       "[{image_heght:20; image_path:" + picture.toStdString() + "; image_width:40; type:2; }, ]"},
      {"a web link ends the walk", {QUrl("https://example.org/a.png"), QUrl::fromLocalFile(five)}, "", {}, "[]"},
      {"a file after the link is never reached",
       {QUrl::fromLocalFile(five), QUrl("https://example.org/")},
       "",
       {"[{file_path:" + five.toStdString() + "; type:3; }, ]"},
       "[]"},
      {"dropped text is not inserted", {}, "dropped words", {}, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit_->clearContent();
    QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
    Drop(c.urls, c.text);
    ASSERT_TRUE(ui_testing::WaitForBox());
    std::vector<std::string> got;
    for (const QList<QVariant>& one : sent)
      got.push_back(Dump(one[0].value<VariantPtr>()));
    EXPECT_EQ(c.sent, got);
    EXPECT_EQ(c.box, Export());
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Context menu and paste

TEST_F(ChatEditTest, TheContextMenuPastesThroughTheWorkerAndFollowsTheSelection) {
  QGuiApplication::clipboard()->setText("menu text");
  PutText("abc");
  struct Case {
    bool select;
    bool can_paste;
  } cases[] = {{false, true}, {true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.select) + std::to_string(c.can_paste));
    if (c.select)
      edit_->selectAll();
    else
      edit_->moveCursor(QTextCursor::End);
    edit_->SetCanPaste(c.can_paste);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(50, 60));
    edit_->contextMenuEvent(&event);
    QList<QMenu*> menus = edit_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(1, menus.size());
    QMenu* menu = menus[0];
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(7, actions.size());
    const char* keys[] = {"pc_conv_chat_edit_menu_undo",      "pc_conv_chat_edit_menu_redo",
                          "pc_conv_chat_edit_menu_cut",       "pc_conv_chat_edit_menu_copy",
                          "pc_conv_chat_edit_menu_paste",     "pc_conv_chat_edit_menu_delete",
                          "pc_conv_chat_edit_menu_select_all"};
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(biz::I18NManager::Instance().GetLocalizedString(keys[i]), actions[i]->text().toStdString());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    for (int i : {2, 3, 5})
      EXPECT_EQ(c.select, actions[i]->isEnabled()) << i;
    EXPECT_EQ(c.can_paste, actions[4]->isEnabled());
    EXPECT_TRUE(actions[6]->isEnabled());
    EXPECT_FALSE(menu->styleSheet().isEmpty());
    if (c.can_paste && !c.select) {
      QSignalSpy asked(edit_.get(), &ZVChatEdit::doPaste);
      actions[4]->trigger();
      EXPECT_EQ(1, asked.count());
      ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText() == "abcmenu text"; }));
    }
    if (c.select) {
      actions[5]->trigger();
      EXPECT_TRUE(edit_->toPlainText().isEmpty());
      PutText("abc");
    }
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(ChatEditTest, PastedFilesAreSentAndPastedTextIsLoggedByLengthOnly) {
  const QString five = SmallFile(dir_, "five.jpg", "12345");
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(five)});
  mime->setText("secret clipboard words");
  QGuiApplication::clipboard()->setMimeData(mime);
  jsapi_testing::LogCapture log;
  QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
  emit edit_->doPaste();
  ASSERT_TRUE(WaitFor([&] { return sent.count() == 1; }));
  EXPECT_EQ("[{file_path:" + five.toStdString() + "; type:3; }, ]", Dump(sent[0][0].value<VariantPtr>()));
  EXPECT_TRUE(edit_->toPlainText().isEmpty());

  QGuiApplication::clipboard()->setText("secret clipboard words");
  emit edit_->doPaste();
  ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText() == "secret clipboard words"; }));
  const std::vector<std::string> lines = log.Take();
  bool counted = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(std::string::npos, line.find("secret")) << line;
    EXPECT_EQ(std::string::npos, line.find("five.jpg")) << line;
    counted = counted || line == "0 doPaste text:22\n";
  }
  EXPECT_TRUE(counted);
}

// A picture the client itself copied, offered as PNG bytes alone, pastes as a picture.
TEST_F(ChatEditTest, APictureCopiedAsPngBytesPastesAsAPicture) {
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  QGuiApplication::clipboard()->setMimeData(CopiedPicture(png));
  const QDir folder(dir_.filePath("temp/vonmirgov_qt_pic"));
  emit edit_->doPaste();
  EXPECT_TRUE(WaitFor([&] {
    const QStringList files = folder.entryList(QDir::Files);
    return files.size() == 1 && QImageReader(folder.filePath(files[0])).read().size() == picture.size();
  }));
}

// Without an X server to read, the paste takes what Qt holds, within the same bound as another program's offer: a
// picture past it is not taken, and the box says why.
TEST_F(ChatEditTest, APictureOfferedPastTheBoundIsNotTakenAndTheBoxSaysWhy) {
  QGuiApplication::clipboard()->setMimeData(CopiedPicture(QByteArray(static_cast<int>(kLargestPaste) + 1, '\0')));
  const QDir folder(dir_.filePath("temp/vonmirgov_qt_pic"));
  emit edit_->doPaste();
  ASSERT_TRUE(WaitFor([&] {
    return ui_testing::ShownToasts(edit_.get()) == QStringList{Localized("pc_conv_chat_edit_paste_too_large")};
  }));
  EXPECT_EQ("[]", Dump(edit_->content()));
  EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty());
}

// A picture not taken, pasted as bytes or dropped as a file, with the real decoder: the box's toast says why and
// what became of it (a dropped file goes as a file). The decoder's time limit, a kill in the middle of the decode
// and what the sign-in remembers of a picture are each a reason of their own. A file that is no picture goes
// without a word.
TEST_F(ChatEditTest, APictureNotTakenIsToldWhy) {
  enum class Road { kPasted, kDropped };
  enum class Decoder {
    kAsIs,
    kTimeLimit,      // far below the picture's decode, which its decoder holds
    kKilled,         // in the middle of the picture's decode, which its decoder holds, and so the one after it
    kGivenUpBefore,  // the picture given up earlier in the sign-in
    kKilledBefore,   // the picture killed a decoder earlier
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    Road road;
    Decoder decoder;
    const char* said;  // nullptr: nothing
  };
  using picture_testing::PngColour;
  using picture_testing::PngOfZeros;
  // Its decode for the box held by its decoder as long as the test says.
  picture_testing::StallingDecoders stalls;
  const QByteArray slow = picture_testing::Written(640, 480, "PNG");
  const QByteArray deep = PngOfZeros(10000, 10000, 16, PngColour::kRgba);
  QByteArray cut = picture_testing::Written(400, 300, "PNG");
  cut.truncate(cut.size() / 2);
  cut.append("not the rest of a picture");
  const QByteArray heavy =
      picture_testing::Written(8, 8, "PNG") + QByteArray(static_cast<int>(utility::kLargestPictureFile), '\0');
  const QByteArray ordinary = picture_testing::Written(40, 30, "PNG");
  const Case cases[] = {
      {"a file past 32 MB", heavy, Road::kDropped, Decoder::kAsIs, "图片超过 32 MB，已作为文件发送"},
      {"sides past the reader's bounds, dropped", deep, Road::kDropped, Decoder::kAsIs, "图片尺寸过大，已作为文件发送"},
      {"sides past the reader's bounds, pasted", deep, Road::kPasted, Decoder::kAsIs, "图片尺寸过大，未能粘贴"},
      {"a picture cut short, dropped", cut, Road::kDropped, Decoder::kAsIs, "图片已损坏或格式不受支持，已作为文件发送"},
      {"a picture cut short, pasted", cut, Road::kPasted, Decoder::kAsIs, "图片已损坏或格式不受支持，未能粘贴"},
      {"no picture, pasted", "no picture at all", Road::kPasted, Decoder::kAsIs, "图片已损坏或格式不受支持，未能粘贴"},
      {"a document, dropped", "%PDF-1.4\n%no picture\n", Road::kDropped, Decoder::kAsIs, nullptr},
      {"past the decoder's time limit, dropped", slow, Road::kDropped, Decoder::kTimeLimit,
       "图片处理超时，已作为文件发送"},
      {"given up earlier, pasted", ordinary, Road::kPasted, Decoder::kGivenUpBefore, "图片处理超时，未能粘贴"},
      {"its decoder killed, dropped", slow, Road::kDropped, Decoder::kKilled, "图片处理出错，已作为文件发送"},
      {"a decoder killed by it earlier, pasted", ordinary, Road::kPasted, Decoder::kKilledBefore,
       "图片处理出错，未能粘贴"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (ToastUI* toast : edit_->findChildren<ToastUI*>())
      toast->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString path = SmallFile(dir_, "brought-" + QString::number(++made), c.bytes);
    switch (c.decoder) {
      case Decoder::kAsIs:
      case Decoder::kKilled:
      case Decoder::kTimeLimit:
        break;
      case Decoder::kGivenUpBefore:
        utility::RememberGivenUpPicture(utility::PictureFile::OfBytes(c.bytes));
        break;
      case Decoder::kKilledBefore:
        utility::RememberFatalPicture(utility::PictureFile::OfBytes(c.bytes));
        break;
    }
    // A decoder started and done with its start, which would count as the picture's wait, so that what it does
    // next is the picture's decode. A picture of its own each time: a slow answer is kept, and not asked again.
    const QString warm = Picture(dir_, "warm-" + QString::number(made) + ".png", 20, 10);
    utility::StartPictureDecode(utility::DecodeLane::kOpened,
                                [warm] { utility::DecodeStill(utility::DecodeLane::kOpened, warm, QSize(48, 48)); });
    ASSERT_TRUE(ui_testing::WaitForBox());
    const pid_t decoder = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
    ASSERT_GT(decoder, 0);
    const int held = stalls.Held(c.bytes);
    if (c.decoder == Decoder::kTimeLimit || c.decoder == Decoder::kKilled)
      stalls.Stall(c.bytes, "pixels");
    if (c.decoder == Decoder::kTimeLimit) {
      utility::PictureDecoderLimits hasty;
      hasty.wall = std::chrono::milliseconds(100);
      utility::PictureDecoderProcess::SetLimitsForTesting(hasty);
    }
    QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
    if (c.road == Road::kDropped) {
      Drop({QUrl::fromLocalFile(path)});
    } else {
      auto* mime = new QMimeData;
      mime->setData("image/png", c.bytes);
      QGuiApplication::clipboard()->setMimeData(mime);
      emit edit_->doPaste();
    }
    if (c.decoder == Decoder::kKilled) {
      // Past its claim and in the middle of the decode for the box; then the fresh decoder that tries it once more.
      for (int death = 1; death <= 2; ++death) {
        ASSERT_TRUE(ui_testing::WaitForUiQueue([&] { return stalls.Held(c.bytes) >= held + death || sent.count(); }));
        ASSERT_EQ(0, sent.count()) << "decoded before its decoder was killed";
        const pid_t decoding = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
        ASSERT_EQ(death == 1, decoding == decoder);
        ASSERT_EQ(0, kill(decoding, SIGKILL));
      }
    }
    ASSERT_TRUE(ui_testing::WaitForBox());
    stalls.Release(c.bytes);
    utility::PictureDecoderProcess::SetLimitsForTesting(utility::PictureDecoderLimits());
    EXPECT_EQ(0u, ui_testing::PicturesIn(edit_.get()));
    if (c.road == Road::kDropped) {
      ASSERT_EQ(1, sent.count());
      EXPECT_EQ("[{file_path:" + path.toStdString() + "; type:3; }, ]", Dump(sent[0][0].value<VariantPtr>()));
    } else {
      EXPECT_EQ(0, sent.count());
    }
    EXPECT_EQ(c.said ? QStringList{QString::fromUtf8(c.said)} : QStringList(), ui_testing::ShownToasts(edit_.get()));
    utility::ForgetFatalPicturesForTesting();
  }
  // A picture that is taken says nothing.
  for (ToastUI* toast : edit_->findChildren<ToastUI*>())
    toast->close();
  Drop({QUrl::fromLocalFile(Picture(dir_, "ordinary.png", 40, 20))});
  ASSERT_TRUE(ui_testing::WaitForBox());
  EXPECT_EQ(1u, ui_testing::PicturesIn(edit_.get()));
  EXPECT_TRUE(ui_testing::ShownToasts(edit_.get()).isEmpty());
}

// A box that goes while what it was brought is being made ready: the lane finishes it, every file written is
// whole, and nothing reaches the box that is gone.
TEST_F(ChatEditTest, ABoxThatGoesLeavesNoCutPictureAndIsReachedByNothing) {
  QImage picture(2400, 1800, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  QGuiApplication::clipboard()->setImage(picture);
  const QDir folder(dir_.filePath("temp/vonmirgov_qt_pic"));
  for (int i = 0; i < 3; ++i)
    emit edit_->doPaste();
  // The file is made before the decoder writes it: once there is one, the lane has begun.
  ASSERT_TRUE(WaitFor([&] { return !folder.entryList(QDir::Files).isEmpty(); }));
  edit_.reset();
  ASSERT_TRUE(PictureDecodePool()->waitForDone(60000));
  const QStringList files = folder.entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    QImageReader reader(folder.filePath(name));
    const QImage written = reader.read();
    EXPECT_EQ(picture.size(), written.size()) << reader.errorString().toStdString();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(files, folder.entryList(QDir::Files));
}

// A picture brought into the box is sent as it is: a dropped picture the reader decodes as its own file, whatever its
// sides or what it carries beside its pixels; pasted picture bytes as a JPEG its decoder wrote at their full sides; a
// file the reader refuses as a file.
TEST_F(ChatEditTest, APictureBroughtInIsSentAsItIs) {
  const QString folder = dir_.filePath("temp/vonmirgov_qt_pic");
  const QString small = Picture(dir_, "small.png", 40, 20);
  const QString wide =
      SmallFile(dir_, "wide.png", picture_testing::PngOfZeros(6000, 30, 8, picture_testing::PngColour::kRgb));
  const QString profiled = SmallFile(dir_, "profiled.jpg", picture_testing::JpegWithColourProfile(2 * 1024 * 1024));
  const QString refused =
      SmallFile(dir_, "deep.png", picture_testing::PngOfZeros(10000, 10000, 16, picture_testing::PngColour::kRgba));
  QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
  Drop({QUrl::fromLocalFile(small), QUrl::fromLocalFile(wide), QUrl::fromLocalFile(profiled),
        QUrl::fromLocalFile(refused)});
  ASSERT_TRUE(ui_testing::WaitForBox());
  ASSERT_EQ(1, sent.count());
  EXPECT_EQ("[{file_path:" + refused.toStdString() + "; type:3; }, ]", Dump(sent[0][0].value<VariantPtr>()));

  // Picture bytes larger than a screen, as another program offers them.
  QImage large(5000, 300, QImage::Format_RGB32);
  large.fill(Qt::darkCyan);
  QGuiApplication::clipboard()->setImage(large);
  emit edit_->doPaste();
  ASSERT_TRUE(ui_testing::WaitForBox());

  const VariantPtr content = edit_->content();
  ASSERT_EQ(4u, content->asConstArray().size());
  const struct {
    QString path;
    QSize sides;
  } kDropped[] = {{small, QSize(40, 20)}, {wide, QSize(6000, 30)}, {profiled, QSize(64, 64)}};
  for (size_t i = 0; i < 3; ++i) {
    const Variant& item = content->asConstArray()[i];
    SCOPED_TRACE(kDropped[i].path.toStdString());
    EXPECT_EQ(kDropped[i].path.toStdString(), item.at("image_path").asConstString());
    EXPECT_EQ(kDropped[i].sides, QSize(item.at("image_width").asInt64(), item.at("image_heght").asInt64()));
  }
  const Variant& pasted = content->asConstArray()[3];
  const QString path = QString::fromStdString(pasted.at("image_path").asConstString());
  EXPECT_TRUE(path.startsWith(folder + "/")) << path.toStdString();
  QImageReader written(path);
  EXPECT_EQ(QByteArray("jpeg"), written.format());
  EXPECT_EQ(large.size(), written.size());
  EXPECT_EQ(large.size(), QSize(pasted.at("image_width").asInt64(), pasted.at("image_heght").asInt64()));
}

// Every received picture, pasted as bytes as any program may offer them and dropped as a file, within the bounds of
// memory and UI stall: the box takes the JPEG its decoder wrote at the picture's sides, or for the dropped file the
// file as it is; what does not decode is no picture (a dropped file goes as a file). The box takes an ordinary
// picture after them as ever.
TEST_F(ChatEditTest, EveryReceivedPicturePastedOrDroppedLandsBoundedOrAsNoPicture) {
  const QString folder = dir_.filePath("temp/vonmirgov_qt_pic");
  int made = 0;
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    const QString path = SmallFile(dir_, "received-" + QString::number(++made), picture.bytes);
    QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
    double stall_ms = 0;
    const double growth = peak_memory::PeakGrowthMb([&] {
      ui_stall::UiStallMeter meter;
      auto* mime = new QMimeData;
      mime->setData("image/png", picture.bytes);
      QGuiApplication::clipboard()->setMimeData(mime);
      emit edit_->doPaste();
      Drop({QUrl::fromLocalFile(path)});
      EXPECT_TRUE(ui_testing::WaitForUiQueue([] {
        return ZVChatEdit::pastesUnanswered() == 0 && utility::PictureDecodeThreads()->activeThreadCount() == 0;
      }));
      CefDoMessageLoopWork();
      QCoreApplication::sendPostedEvents();
      stall_ms = meter.LongestStallMs();
    });
    EXPECT_LT(growth, picture_testing::kMostGrowthMb);
    EXPECT_LT(stall_ms, picture_testing::kLongestStallMs);
    int originals = 0;
    const VariantPtr content = edit_->content();
    for (const Variant& item : content->asConstArray()) {
      if (item.at("type").asInt64() != ZVChatEdit::CONTENT_TYPE_IMAGE)
        continue;
      const QString image = QString::fromStdString(item.at("image_path").asConstString());
      if (image == path) {
        ++originals;
        continue;
      }
      QImageReader written(image);
      EXPECT_EQ(written.size(), QSize(item.at("image_width").asInt64(), item.at("image_heght").asInt64()));
      EXPECT_LE(std::max(written.size().width(), written.size().height()), kLargestPastedPictureSide);
      EXPECT_GT(written.size().width(), 0);
      EXPECT_TRUE(image.startsWith(folder + "/")) << image.toStdString();
      EXPECT_EQ(QByteArray("jpeg"), written.format());
    }
    // The dropped file landed once: as a picture, or sent as a file.
    EXPECT_LE(originals, 1);
    EXPECT_LE(sent.count(), 1);
    EXPECT_LE(static_cast<int>(ui_testing::PicturesIn(edit_.get())), 2 - sent.count());
    EXPECT_GE(static_cast<int>(ui_testing::PicturesIn(edit_.get())), 1 - sent.count());
    edit_->clear();
  }
  Drop({QUrl::fromLocalFile(Picture(dir_, "ordinary.png", 40, 20))});
  ASSERT_TRUE(ui_testing::WaitForBox());
  ASSERT_EQ(1u, ui_testing::PicturesIn(edit_.get()));
  EXPECT_EQ(40, edit_->content()->asConstArray()[0].at("image_width").asInt64());
}

// ---------------------------------------------------------------------------------------------------------------
// The clipboard image folder

TEST_F(ChatEditTest, EachClipboardImageGetsANewFileInAPrivateFolder) {
  const QString folder = dir_.filePath("temp/vonmirgov_qt_pic");
  QDir().mkpath(folder);
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  const QString first = genTmpImagePath();
  const QString second = genTmpImagePath();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_NE(first, second);
  for (const QString& path : {first, second}) {
    EXPECT_TRUE(path.startsWith(folder + "/vonmirgov_clipbord_pic_")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".jpg"));
    struct stat info {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(path).constData(), &info));
    EXPECT_EQ(0, info.st_size);
    EXPECT_EQ(0600u, info.st_mode & 0777);
  }
  struct stat info {};
  ASSERT_EQ(0, ::stat(QFile::encodeName(folder).constData(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);

  // A link in the folder's place, to wherever, is not used.
  QDir(folder).removeRecursively();
  QDir().mkpath(dir_.filePath("elsewhere"));
  ASSERT_EQ(
      0, ::symlink(QFile::encodeName(dir_.filePath("elsewhere")).constData(), QFile::encodeName(folder).constData()));
  EXPECT_TRUE(genTmpImagePath().isEmpty());
  EXPECT_TRUE(QDir(dir_.filePath("elsewhere")).isEmpty());
  // Without a temporary folder there is nowhere to put it.
  biz::AppContext::Instance().set_tmp_files_dir(base::FilePath());
  EXPECT_TRUE(genTmpImagePath().isEmpty());
}

}  // namespace
}  // namespace client_zell
