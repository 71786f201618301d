// The chat input box on a real X server: the clipboard is held by another program (xclip) and the keys come
// through XTest, as a user's would. Clipboard images land as new JPEG files in the private folder, pasted
// files are sent, web links are skipped, and the text edit's own paste (Shift+Insert) brings plain text only. The
// paste worker reads another program's offer off the UI thread and within its bound.
#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "platform/cef/testing/xvfb_environment.h"
#include "testing/peak_memory.h"
#include "utility/sanitized_build.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/shown_toasts.h"
#include "vonmir_ui/ui/x11_selection.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using ui_testing::WaitFor;

std::string Dump(VariantPtr value) {
  return value ? value->dump() : "<none>";
}

// The items of `list` of one type.
std::vector<VariantPtr> OfType(const VariantPtr& list, int64_t type) {
  std::vector<VariantPtr> found;
  for (const Variant& item : list->asConstArray())
    if (item.at("type").asInt64() == type)
      found.push_back(std::make_shared<Variant>(item));
  return found;
}

class ChatEditX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Widgets here talk to the X server the environment started, not to the offscreen platform.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_.filePath("temp").toStdString()));
    QDir().mkpath(dir_.filePath("temp"));
    edit_ = std::make_unique<ZVChatEdit>(nullptr);
    edit_->resize(400, 300);
    edit_->show();
    edit_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit_.get()));
    ASSERT_TRUE(WaitFor([&] { return edit_->hasFocus(); }));
  }

  void TearDown() override { edit_.reset(); }

  // xclip holds the clipboard with `data` as `target` until another owner takes it; Qt has heard of it once
  // the owner changed and it lists `format`.
  void Offer(const char* target, const QString& format, const QByteArray& data) {
    const QString file = dir_.filePath("clip.data");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();
    // The last owner may have offered the same type: only the change of owner tells the new offer apart.
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
    const std::string command =
        std::string("xclip -selection clipboard -t ") + target + " -i '" + file.toStdString() + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    ASSERT_TRUE(WaitFor([&] {
      const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
      return changed.count() > 0 && mime && mime->formats().contains(format);
    })) << target;
  }

  QString Picture(const QString& name, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = dir_.filePath(name);
    picture.save(path, "PNG");
    return path;
  }

  static QByteArray Png(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
  }

  static void Press(std::vector<unsigned long> keys) {
    for (unsigned long key : keys)
      cef_testing::FakeKey(key, true);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
      cef_testing::FakeKey(*it, false);
  }

  QTemporaryDir dir_;
  std::unique_ptr<ZVChatEdit> edit_;
};

TEST_F(ChatEditX11Test, EachPastedImageIsANewJpegInThePrivateFolder) {
  Offer("image/png", "image/png", Png(300, 200));
  Press({XK_Control_L, XK_v});
  ASSERT_TRUE(WaitFor([&] { return OfType(edit_->content(), 2).size() == 1; }));
  const VariantPtr first = OfType(edit_->content(), 2)[0];
  const QString first_path = QString::fromStdString(first->at("image_path").asConstString());
  EXPECT_EQ(300, first->at("image_width").asInt64());
  EXPECT_EQ(200, first->at("image_heght").asInt64());
  const QString folder = dir_.filePath("temp/vonmirgov_qt_pic");
  EXPECT_TRUE(first_path.startsWith(folder + "/")) << first_path.toStdString();
  struct stat info {};
  ASSERT_EQ(0, ::stat(QFile::encodeName(folder).constData(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  const std::string kind = [&] {
    std::string out;
    FILE* pipe = popen(("file -b '" + first_path.toStdString() + "'").c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof(buffer), pipe))
      out += buffer;
    if (pipe)
      pclose(pipe);
    return out;
  }();
  EXPECT_EQ(0u, kind.find("JPEG image data")) << kind;
  QFile first_file(first_path);
  ASSERT_TRUE(first_file.open(QIODevice::ReadOnly));
  const QByteArray first_bytes = first_file.readAll();
  first_file.close();

  // A later paste of another picture leaves the one waiting in the box as it was.
  Offer("image/png", "image/png", Png(50, 80));
  emit edit_->doPaste();
  ASSERT_TRUE(WaitFor([&] { return OfType(edit_->content(), 2).size() == 2; }));
  const QString second_path = QString::fromStdString(OfType(edit_->content(), 2)[1]->at("image_path").asConstString());
  EXPECT_NE(first_path, second_path);
  EXPECT_EQ(QSize(50, 80), QImage(second_path).size());
  ASSERT_TRUE(first_file.open(QIODevice::ReadOnly));
  EXPECT_EQ(first_bytes, first_file.readAll());
  EXPECT_EQ(QSize(300, 200), QImage(first_path).size());
}

TEST_F(ChatEditX11Test, PastedFilesWaitAsImagesOrGoAtOnceAndWebLinksAreSkipped) {
  const QString picture = Picture("pic.png", 40, 30);
  const QString five = dir_.filePath("five.jpg");
  QFile small(five);
  ASSERT_TRUE(small.open(QIODevice::WriteOnly));
  small.write("12345");
  small.close();
  QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
  const QByteArray uris = QUrl::fromLocalFile(picture).toEncoded() + "\r\nhttps://example.org/page\r\n" +
                          QUrl::fromLocalFile(five).toEncoded() + "\r\n";
  Offer("text/uri-list", "text/uri-list", uris);
  Press({XK_Control_L, XK_v});
  ASSERT_TRUE(WaitFor([&] { return sent.count() == 1 && OfType(edit_->content(), 2).size() == 1; }));
  EXPECT_EQ("[{file_path:" + five.toStdString() + "; type:3; }, ]", Dump(sent[0][0].value<VariantPtr>()));
  EXPECT_EQ(picture.toStdString(), OfType(edit_->content(), 2)[0]->at("image_path").asConstString());

  // Only a web link: no file goes out. Requests are served in order, so the text pasted after it marks the end.
  Offer("text/uri-list", "text/uri-list", "https://example.org/only\r\n");
  emit edit_->doPaste();
  Offer("UTF8_STRING", "text/plain", QString::fromUtf8("hello 世界").toUtf8());
  emit edit_->doPaste();
  ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText().endsWith(QString::fromUtf8("hello 世界")); }));
  EXPECT_EQ(1, sent.count());
  const VariantPtr content = edit_->content();
  for (const Variant& item : content->asConstArray())
    EXPECT_NE(3, item.at("type").asInt64());
}

TEST_F(ChatEditX11Test, PastedTextIsSentWithEnterAndShiftEnterBreaksTheLine) {
  Offer("UTF8_STRING", "text/plain", QByteArray("first"));
  Press({XK_Control_L, XK_v});
  ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText() == "first"; }));
  Press({XK_Shift_L, XK_Return});
  ASSERT_TRUE(WaitFor([&] { return edit_->document()->blockCount() == 2; }));
  Press({XK_s});
  ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText() == "first\ns"; }));
  QSignalSpy sent(edit_.get(), &ZVChatEdit::onSendContent);
  Press({XK_Return});
  ASSERT_TRUE(WaitFor([&] { return sent.count() == 1; }));
  EXPECT_EQ("[{text:first; type:0; }, {text:s; type:0; }, ]", Dump(sent[0][0].value<VariantPtr>()));
  EXPECT_TRUE(edit_->document()->isEmpty());
}

// Another program's offer, read off the UI thread and never past the bound: an offer of 400 MB, told or hidden
// behind a small announced size, is given up without holding the UI thread or growing the client by it, and the box
// says why nothing came; an owner that does not answer is given up too; an ordinary picture sent in chunks lands.
TEST_F(ChatEditX11Test, AnOfferIsReadOffTheUiThreadWithinTheBound) {
  constexpr int64_t kOffer = int64_t{400} * 1024 * 1024;
  // AddressSanitizer keeps the pieces read and freed resident in its quarantine (256 MB by default): a sanitizer
  // build's bound has that on top of a plain build's.
  constexpr double kMostGrowthMb = utility::kSanitizedBuild ? 150 + 256 : 150;
  const QString picture = dir_.filePath("chunked.png");
  {
    QFile out(picture);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Png(300, 200));
  }
  struct Case {
    const char* name;
    QStringList owner;
    const char* toast;  // the text key the box says, or none
    int64_t most_sent;  // what the owner may have sent before the box gave up
  } cases[] = {
      {"an offer of 400 MB", {"--zeros=" + QString::number(kOffer)}, "pc_conv_chat_edit_paste_too_large", 1 << 20},
      {"an offer of 400 MB announced as 1 KB",
       {"--zeros=" + QString::number(kOffer), "--announce=1024"},
       "pc_conv_chat_edit_paste_too_large",
       2 * kLargestPaste},
      {"an owner that does not answer", {"--zeros=4096", "--silent"}, "pc_conv_chat_edit_paste_unreadable", 0},
      {"an ordinary picture in chunks", {"--file=" + picture, "--chunk=1000"}, nullptr, 1 << 20},
      // Each byte well within a step's wait, the whole far beyond the read's (made short here).
      {"an owner that trickles",
       {"--zeros=4096", "--chunk=1", "--pause-ms=100"},
       "pc_conv_chat_edit_paste_unreadable",
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit_->clearContent();
    QProcess owner;
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(CLIPBOARD_OWNER_PROGRAM, QStringList{"--target=image/png"} + c.owner);
    ASSERT_TRUE(WaitFor([&] { return owner.canReadLine() || owner.state() == QProcess::NotRunning; }));
    ASSERT_EQ("ready\n", owner.readLine());
    ASSERT_TRUE(WaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));

    // The longest the UI thread went without running a timer while the paste was read and made ready.
    int64_t longest_gap_ms = 0;
    const double growth_mb = peak_memory::PeakGrowthMb([&] {
      QElapsedTimer since_tick;
      since_tick.start();
      QTimer watchdog;
      QObject::connect(&watchdog, &QTimer::timeout,
                       [&] { longest_gap_ms = std::max<int64_t>(longest_gap_ms, since_tick.restart()); });
      watchdog.start(10);
      client_zell::X11Selection::SetWholeWaitForTesting(std::string(c.name) == "an owner that trickles" ? 2000 : 0);
      emit edit_->doPaste();
      if (c.toast) {
        ASSERT_TRUE(WaitFor([&] { return ui_testing::ShownToasts(edit_.get()) == QStringList{Localized(c.toast)}; }));
      } else {
        ASSERT_TRUE(WaitFor([&] { return OfType(edit_->content(), 2).size() == 1; }));
        const VariantPtr image = OfType(edit_->content(), 2)[0];
        EXPECT_EQ(300, image->at("image_width").asInt64());
        EXPECT_EQ(200, image->at("image_heght").asInt64());
        EXPECT_TRUE(ui_testing::ShownToasts(edit_.get()).isEmpty());
      }
    });
    client_zell::X11Selection::SetWholeWaitForTesting(0);
    // Far above a loaded machine's scheduling, far below what reading such an offer on the UI thread takes.
    EXPECT_LT(longest_gap_ms, 1000);
    EXPECT_LT(growth_mb, kMostGrowthMb);
    if (c.toast)
      EXPECT_TRUE(OfType(edit_->content(), 2).empty());

    // Another owner ends this one; it said what it sent of a transfer that ended or was given up.
    QGuiApplication::clipboard()->setText("next");
    ASSERT_TRUE(owner.waitForFinished(60000));
    int64_t sent = 0;
    for (const QByteArray& line : owner.readAllStandardOutput().split('\n')) {
      if (line.startsWith("sent "))
        sent = std::max<int64_t>(sent, line.mid(5).toLongLong());
    }
    EXPECT_LE(sent, c.most_sent);
    for (ToastUI* toast : edit_->findChildren<ToastUI*>())
      toast->hide();
  }
}

TEST_F(ChatEditX11Test, ShiftInsertOfHtmlBringsPlainTextWithoutItsImages) {
  const QString picture = Picture("local.png", 20, 20);
  auto* mime = new QMimeData;
  mime->setHtml("<b>bold</b><img src=\"" + QUrl::fromLocalFile(picture).toString() + "\">");
  mime->setText("bold");
  QGuiApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }));
  Press({XK_Shift_L, XK_Insert});
  ASSERT_TRUE(WaitFor([&] { return edit_->toPlainText() == "bold"; }));
  EXPECT_EQ("[{text:bold; type:0; }, ]", Dump(edit_->content()));
  const QTextCharFormat format = edit_->document()->begin().begin().fragment().charFormat();
  EXPECT_NE(QFont::Bold, format.fontWeight());
}

}  // namespace
}  // namespace client_zell
