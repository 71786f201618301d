/*
 * Drives FileDialog with a scripted chooser in place of the standard one, then compares what the
 * chooser was asked with what the callback received. The fixture installs the script through
 * FileChooser::Set before each test and puts the previous chooser back afterwards. Start folders
 * are made below the scoped home, so the proposed path depends on what the test has created by
 * then. Two tests go past the script: one lets the standard chooser open and types into it from a
 * timer, the other replaces the runner of the QFileDialog to read its folder listing.
 */
#include "vonmir_ui/ui/file_dialog.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>
#include <QTest>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/scoped_home.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/file_dialog_seam.h"

namespace client_zell {
namespace {

using ui_testing::App;

// Answers from a script and remembers what it was asked.
struct ScriptedChooser : FileChooser {
  QString saveFileName(const QString& caption, const QString& proposed, const QString& filter) override {
    asked.push_back({"save", caption, proposed, filter});
    // Runs after the question is recorded and before it is answered, so a test can call back into
    // the dialog while its chooser is still open.
    if (during)
      during();
    return save_answer;
  }
  QStringList openFileNames(const QString& caption, const QString& folder, const QString& filter) override {
    asked.push_back({"open", caption, folder, filter});
    return open_answer;
  }
  QString existingDirectory(const QString& caption, const QString& folder) override {
    asked.push_back({"folder", caption, folder, QString()});
    return folder_answer;
  }

  // For a save, `where` is the whole proposed path, file name included; for the other two it is
  // the start folder. A folder question has no filter.
  struct Asked {
    QString what, caption, where, filter;
  };
  std::vector<Asked> asked;
  // Left unset, these answers are a null string or an empty list, which is how a cancelled chooser
  // answers.
  QString save_answer;
  QStringList open_answer;
  QString folder_answer;
  std::function<void()> during;
};

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    ASSERT_TRUE(home_.isValid());
    // If an assertion above fails, TearDown still runs and passes the null `previous_`, which
    // selects the standard chooser.
    previous_ = FileChooser::Set(&chooser_);
  }
  void TearDown() override { FileChooser::Set(previous_); }

  // Names no open_mode, which the dialog takes as a save. The extra "caller" entry shows whether
  // the caller's map survives the round trip.
  VariantPtr Save(const std::string& name) {
    return std::make_shared<Variant>(Variant::Map{{"file_name", Variant(name)}, {"caller", Variant("mine")}});
  }
  // The answer `dialog_` gives to `args`; "none" when the callback was not called.
  std::string Ask(VariantPtr args) {
    // Captured by reference and read as soon as doModal returns, so the answer has to arrive
    // during that call. A null answer reads "null", distinct from no answer at all.
    std::string got = "none";
    dialog_.doModal(args, [&got](VariantPtr answer) { got = answer ? answer->dump() : "null"; });
    return got;
  }

  ui_testing::ScopedHome home_;
  ScriptedChooser chooser_;
  FileChooser* previous_ = nullptr;
  // Declared last and so destroyed first, while the chooser and the home still exist.
  FileDialog dialog_;
};

TEST_F(FileDialogTest, SaveProposesASafeNameAndCompletesTheSuffix) {
  ASSERT_TRUE(QDir(home_.path()).mkpath("Downloads"));
  struct Case {
    std::string file_name;
    QString proposed;  // below ~/Downloads
    QString filter;
    QString typed;
    std::string saved;
  };
  // The proposed name keeps only the last path component, and an empty name or ".." becomes
  // "unknown". The suffix is what follows the last dot, so "report.final.pdf" filters on pdf. It
  // is compared with case: "/tmp/a.PNG" under "*.png" is saved as "/tmp/a.PNG.png". A suffix such
  // as "tar;rm -rf" stays in the name but not in the filter, and then nothing is appended.
  const Case cases[] = {
      {"photo.png", "photo.png", "Files (*.png)", "/tmp/a", "/tmp/a.png"},
      {"photo.png", "photo.png", "Files (*.png)", "/tmp/a.png", "/tmp/a.png"},
      {"photo.png", "photo.png", "Files (*.png)", "/tmp/a.PNG", "/tmp/a.PNG.png"},
      {"", "unknown", "Files (*.* *)", "/tmp/a", "/tmp/a"},
      {".bashrc", ".bashrc", "Files (*.bashrc)", "/tmp/b", "/tmp/b.bashrc"},
      {"report.final.pdf", "report.final.pdf", "Files (*.pdf)", "/tmp/r", "/tmp/r.pdf"},
      {"a.PNG", "a.PNG", "Files (*.PNG)", "/tmp/a.png", "/tmp/a.png.PNG"},
      {"../../x.sh", "x.sh", "Files (*.sh)", "/tmp/x", "/tmp/x.sh"},
      {"a/b", "b", "Files (*.* *)", "/tmp/b", "/tmp/b"},
      {"..", "unknown", "Files (*.* *)", "/tmp/u", "/tmp/u"},
      {"x.tar;rm -rf", "x.tar;rm -rf", "Files (*.* *)", "/tmp/x", "/tmp/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    // The chooser is shared by all rows; without this the count and index 0 below would refer to
    // earlier rows.
    chooser_.asked.clear();
    chooser_.save_answer = c.typed;
    VariantPtr args = Save(c.file_name);
    const std::string got = Ask(args);
    ASSERT_EQ(1u, chooser_.asked.size());
    EXPECT_EQ("save", chooser_.asked[0].what);
    EXPECT_EQ("保存文件", chooser_.asked[0].caption.toStdString());
    EXPECT_EQ(home_.path() + "/Downloads/" + c.proposed, chooser_.asked[0].where);
    EXPECT_EQ(c.filter, chooser_.asked[0].filter);
    // The caller's own map comes back with the path.
    EXPECT_EQ(c.saved, args->at("save_path").asConstString());
    EXPECT_EQ("mine", args->at("caller").asConstString());
    EXPECT_EQ(args->dump(), got);
  }
}

// Asks for a save and an open at three stages of the same home: no folders, the Chinese-named
// ones, then the English-named ones too. The Chinese folders still exist at the last stage, so its
// answers show that the English names win.
TEST_F(FileDialogTest, StartFoldersFallBackInOrder) {
  chooser_.save_answer = "/tmp/a.png";
  Ask(Save("a.png"));
  Ask(std::make_shared<Variant>(Variant::Map{{"open_mode", Variant("open")}}));
  ASSERT_TRUE(QDir(home_.path()).mkpath("下载"));
  ASSERT_TRUE(QDir(home_.path()).mkpath("文档"));
  Ask(Save("a.png"));
  Ask(std::make_shared<Variant>(Variant::Map{{"open_mode", Variant("open")}}));
  ASSERT_TRUE(QDir(home_.path()).mkpath("Downloads"));
  ASSERT_TRUE(QDir(home_.path()).mkpath("Documents"));
  // An explicit "save" mode has to behave like the requests above that name none.
  Ask(std::make_shared<Variant>(Variant::Map{{"file_name", Variant("a.png")}, {"open_mode", Variant("save")}}));
  Ask(std::make_shared<Variant>(Variant::Map{{"open_mode", Variant("open")}, {"folder_only", Variant(true)}}));
  const QString home = home_.path();
  std::vector<QString> where;
  for (const auto& asked : chooser_.asked)
    where.push_back(asked.where);
  // Saves are at even positions and opens at odd ones. A folder that was found ends in a slash,
  // while the bare home does not.
  EXPECT_EQ(std::vector<QString>({home + "/a.png", home, home + "/下载/a.png", home + "/文档/",
                                  home + "/Downloads/a.png", home + "/Documents/"}),
            where);
  EXPECT_EQ("Files (*)", chooser_.asked[1].filter);
  EXPECT_EQ("发送文件", chooser_.asked[1].caption.toStdString());
  EXPECT_EQ("folder", chooser_.asked[5].what);
}

TEST_F(FileDialogTest, ChoicesAndCancels) {
  const VariantPtr open = std::make_shared<Variant>(Variant::Map{{"open_mode", Variant("open")}});
  const VariantPtr folder =
      std::make_shared<Variant>(Variant::Map{{"open_mode", Variant("open")}, {"folder_only", Variant(true)}});
  chooser_.open_answer = QStringList({"/tmp/1", "/tmp/2 b", "/tmp/三"});
  // The dump writes ", " after every list element, the last one included.
  EXPECT_EQ("{result:[/tmp/1, /tmp/2 b, /tmp/三, ]; }", Ask(open));
  chooser_.open_answer = QStringList();
  EXPECT_EQ("{result:[]; }", Ask(open));
  chooser_.folder_answer = "/home/u/work";
  // The chosen folder comes back with a slash added: "/home/u/work" becomes "/home/u/work/".
  EXPECT_EQ("{result:[/home/u/work/, ]; }", Ask(folder));
  // A cancelled folder choice is no choice, not the root.
  chooser_.folder_answer = QString();
  EXPECT_EQ("{result:[]; }", Ask(folder));
  // A cancelled save answers a null variant, unlike a cancelled open, which answers a map with an
  // empty list.
  chooser_.save_answer = QString();
  EXPECT_EQ("null", Ask(Save("a.png")));
  // An unknown mode shows nothing, answers nothing and leaves the dialog free.
  const size_t asked = chooser_.asked.size();
  // Values that are not strings count as unknown modes too.
  for (const Variant& mode : {Variant("print"), Variant(1L), Variant(true)})
    EXPECT_EQ("none", Ask(std::make_shared<Variant>(Variant::Map{{"open_mode", mode}})));
  EXPECT_EQ(asked, chooser_.asked.size());
  std::string shown = "none";
  dialog_.showDialog(open, [&shown](VariantPtr) { shown = "called"; });
  EXPECT_EQ("none", shown);
  // Getting an answer here shows that none of the refused requests left the dialog marked as busy.
  chooser_.save_answer = "/tmp/z.png";
  EXPECT_NE("none", Ask(Save("z.png")));
}

TEST_F(FileDialogTest, RequestWhileAChooserRunsIsDropped) {
  std::string second = "none";
  chooser_.save_answer = "/tmp/first.png";
  // Calls the same dialog from inside its running save. The inner request must neither reach the
  // chooser nor call its callback, and the outer save must still get its path.
  chooser_.during = [this, &second] {
    dialog_.doModal(std::make_shared<Variant>(Variant::Map{{"open_mode", Variant("open")}}),
                    [&second](VariantPtr) { second = "called"; });
  };
  EXPECT_NE(std::string::npos, Ask(Save("first.png")).find("save_path:/tmp/first.png"));
  EXPECT_EQ("none", second);
  EXPECT_EQ(1u, chooser_.asked.size());
  // The hook holds a reference to the local `second`, and the chooser outlives this test body.
  chooser_.during = nullptr;
  chooser_.open_answer = QStringList({"/tmp/x"});
  EXPECT_EQ("{result:[/tmp/x, ]; }", Ask(std::make_shared<Variant>(Variant::Map{{"open_mode", Variant("open")}})));
}

// The standard chooser itself, answered by typing a name into it.
TEST_F(FileDialogTest, RealSaveChooserAnswersTheTypedPath) {
  // Null selects the standard chooser; TearDown undoes this as well.
  FileChooser::Set(nullptr);
  ASSERT_TRUE(QDir(home_.path()).mkpath("Downloads"));
  const QString typed = home_.path() + "/Downloads/typed";
  // doModal blocks in the chooser's own event loop, so the typing has to come from a timer started
  // beforehand. It polls every 20 ms until the active modal widget is a QFileDialog with its name
  // field.
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&timer, typed] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* name = chooser ? chooser->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!name)
      return;
    // Stopped before accepting, so that no later tick acts on the dialog again.
    timer.stop();
    // As a user types it.
    name->setText(typed);
    // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(chooser, "accept");
  });
  timer.start();
  qputenv("QT_QPA_PLATFORMTHEME", "");
  const std::string got = Ask(Save("photo.png"));
  EXPECT_NE(std::string::npos, got.find("save_path:" + typed.toStdString() + ".png")) << got;
}

// Whatever the system's locale, a folder's sizes and times show in the client's language (QLocale's default,
// which the client sets from its own), in every file dialog of the seam.
TEST_F(FileDialogTest, SizesAndTimesShowInTheClientsLanguage) {
  // The default locale belongs to the whole process, hence the reset after the dialog has run.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  const QString folder = home_.path() + "/Documents";
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(folder + "/notes.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(64, file.write(QByteArray(64, 'x')));
  // Bytes still buffered would be written on close and move the modification time set next.
  ASSERT_TRUE(file.flush());
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(15, 4)), QFileDevice::FileModificationTime));
  file.close();
  QString size;
  QString modified;
  // Stays at -1 when the runner returns early, so the checks at the end fail instead of passing on
  // nothing.
  int size_room = -1;
  int date_room = -1;
  bool date_seen = false;
  QStringList filters;
  // Runs in place of the dialog's own loop, and its return value is the dialog's result: Rejected
  // makes `accepted` false.
  const FileDialogRunner previous = SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
    const QAbstractProxyModel* shown = dialog.proxyModel();
    // The view shows a proxy, so the file system model has to be reached through its source.
    const auto* files = shown ? qobject_cast<const QFileSystemModel*>(shown->sourceModel()) : nullptr;
    if (!files)
      return static_cast<int>(QDialog::Rejected);
    // Qt reads the folder's details on a thread of its own.
    const QDateTime deadline = QDateTime::currentDateTime().addSecs(20);
    while (QDateTime::currentDateTime() < deadline) {
      // Mapped again on every pass, because the row may not exist until the folder has been read.
      const QModelIndex row = shown->mapFromSource(files->index(folder + "/notes.txt"));
      // Column 1 of a QFileSystemModel is the size and column 3 the modification date.
      size = shown->index(row.row(), 1, row.parent()).data().toString();
      modified = shown->index(row.row(), 3, row.parent()).data().toString();
      if (row.isValid() && size == "64 字节")
        break;
      // What the reading thread finds arrives as queued events, so the loop has to process them
      // rather than sleep.
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Shown, the detail view's size and date columns hold their texts whole, and the filter is the user's.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
      return static_cast<int>(QDialog::Rejected);
    const auto* view = dialog.findChild<QTreeView*>("treeView");
    if (view) {
      const QFontMetrics metrics(view->font());
      // Column width less text width: above zero means the text fits without being cut short.
      size_room = view->header()->sectionSize(1) - metrics.horizontalAdvance(size);
      date_room = view->header()->sectionSize(3) - metrics.horizontalAdvance(modified);
      // The date column's right edge must lie inside the viewport, so it is seen without scrolling
      // sideways.
      date_seen =
          view->header()->sectionViewportPosition(3) + view->header()->sectionSize(3) <= view->viewport()->width();
    }
    filters = dialog.nameFilters();
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
      dialog.grab().save(QString(dir) + "/file-dialog.png");
    return static_cast<int>(QDialog::Rejected);
  });
  const FileDialogAnswer answer = RunFileDialog(nullptr, "发送文件", folder, EveryFileFilter("Files"), nullptr);
  SetFileDialogRunnerForTesting(previous);
  QLocale::setDefault(QLocale::c());
  EXPECT_FALSE(answer.accepted);
  EXPECT_EQ("64 字节", size.toStdString());
  EXPECT_EQ("2026/12/16 下午3:04", modified.toStdString());
  EXPECT_GT(size_room, 0);
  EXPECT_GT(date_room, 0);
  EXPECT_TRUE(date_seen);
  EXPECT_EQ(QStringList{"Files (*.* *)"}, filters);
}

}  // namespace
}  // namespace client_zell
