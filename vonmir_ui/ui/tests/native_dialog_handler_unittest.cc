// The page's file choosers: accept filters as Qt name filters, the dialog each request configures (through the
// file dialog seam, answered as a user would), the indexes that cross between page and dialog, and the one
// answer every request gets.
#include <QDialog>
#include <QFileDialog>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "include/wrapper/cef_closure_task.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui/native_dialog_handler.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace {

using client_zell::MakeFilters;
using client_zell::NativeDialogHandler;
using client_zell::ZVCefView;
using web_view_testing::Pump;
using web_view_testing::Settle;

std::vector<CefString> Filters(const std::vector<std::string>& texts) {
  return std::vector<CefString>(texts.begin(), texts.end());
}

// Each case gives the page's accept list and the full name filter list expected from it. An entry
// with no usable extension is dropped, and "All Files (*)" is added only if something else
// remains, so a list with nothing usable comes out empty rather than with a lone catch-all.
TEST(MakeFiltersTest, AcceptFiltersBecomeNameFilters) {
  struct Case {
    const char* name;
    std::vector<std::string> accept;
    QStringList expected;
  };
  // Extensions count only when they start with a dot. In "Documents|.doc; .docx" the second piece
  // starts with a blank, so just *.doc survives, while "Documents|doc;docx" loses both pieces and
  // with them the whole entry.
  const Case cases[] = {
      {"a wildcard type",
       {"image/*"},
       {"Image Files (*.png *.jpg *.jpeg *.jpe *.gif *.bmp *.webp *.svg *.svgz *.ico *.tif *.tiff)", "All Files (*)"}},
      {"one dotted extension", {".pdf"}, {"*.pdf", "All Files (*)"}},
      {"a description and two extensions", {"Documents|.doc;.docx"}, {"Documents (*.doc *.docx)", "All Files (*)"}},
      {"extensions without the dot", {"Documents|doc;docx"}, {}},
      {"a blank before the dot", {"Documents|.doc; .docx"}, {"Documents (*.doc)", "All Files (*)"}},
      {"an empty description", {"|.txt;.csv"}, {"*.txt *.csv", "All Files (*)"}},
      {"a concrete type", {"image/png"}, {"*.png", "All Files (*)"}},
      {"a type the runtime does not know", {"application/x-unknown"}, {}},
      {"a wildcard type in other letters",
       {"Image/*"},
       {"*.png *.jpg *.jpeg *.jpe *.gif *.bmp *.webp *.svg *.svgz *.ico "
        "*.tif *.tiff",
        "All Files (*)"}},
      {"skipped filters keep the others' order",
       {"", "Docs|doc", ".png", "text/csv"},
       {"*.png", "*.csv", "All Files (*)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeFilters(Filters(c.accept), true), c.expected);
  }
  // With false as second argument the catch-all entry is left out.
  EXPECT_EQ(MakeFilters(Filters({".pdf"}), false), QStringList{"*.pdf"});
  std::vector<int> sources;
  MakeFilters(Filters({"", "Docs|doc", ".png", "text/csv"}), true, &sources);
  // For each name filter, sources holds the accept index it came from. Entries 0 and 1 are
  // skipped, so *.png maps to 2 and *.csv to 3, and "All Files (*)" gets 4, one past the page's
  // last index.
  EXPECT_EQ(sources, (std::vector<int>{2, 3, 4}));
}

TEST(MakeFiltersTest, OnlyTheFourWildcardTypesHaveDescriptions) {
  struct Case {
    const char* mime_type;
    const char* description;
  };
  const Case cases[] = {
      {"audio/*", "Audio Files"}, {"image/*", "Image Files"}, {"text/*", "Text Files"},
      {"video/*", "Video Files"}, {"image/png", ""},          {"Image/*", ""},
      {"image/* ", ""},           {"application/*", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(client_zell::GetDescriptionFromMimeType(c.mime_type), c.description) << c.mime_type;
}

// The runtime's side of one request: its answers.
class RecordingCallback : public CefFileDialogCallback {
 public:
  // Continue and Cancel raise the same counter, so answers == 1 means exactly one of them was
  // called, once.
  void Continue(int selected_accept_filter, const std::vector<CefString>& file_paths) override {
    ++answers;
    index = selected_accept_filter;
    for (const CefString& path : file_paths)
      paths.push_back(path.ToString());
  }
  void Cancel() override {
    ++answers;
    cancelled = true;
  }

  int answers = 0;
  bool cancelled = false;
  // A start value no case expects, so an index that was never delivered cannot pass for a real
  // one.
  int index = -100;
  std::vector<std::string> paths;

 private:
  IMPLEMENT_REFCOUNTING(RecordingCallback);
};

// What the dialog was when it ran.
struct Seen {
  QWidget* parent = nullptr;
  QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode file_mode = QFileDialog::AnyFile;
  QFileDialog::Options options;
  QString title;
  QStringList name_filters;
  QString selected_filter;
  QStringList selected_files;
};

// Replaces the step that runs a file dialog with a recorder, so no dialog waits for a person. The
// recorder notes how the dialog was configured, then lets answer_ act as the user; with answer_
// unset the dialog counts as rejected. Ask() sends a request through the page's own handler and
// returns the callback once it has been answered.
class FileDialogTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    page_ = CreatePage(window_.get());
    // The browser appears only after the message loop has run for a while, and Ask() needs it for
    // each request.
    ASSERT_TRUE(Pump([&] { return page_->GetBrowser() != nullptr; }));
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // created.
    char pattern[] = "/tmp/web_views_files_XXXXXX";
    dir_ = mkdtemp(pattern);
    // The runner captures this fixture, so it must not stay installed after the test; the one it
    // replaces is kept for TearDown to put back.
    previous_ = client_zell::SetFileDialogRunnerForTesting([this](QFileDialog& dialog) {
      ++runs_;
      Seen seen;
      seen.parent = dialog.parentWidget();
      seen.accept_mode = dialog.acceptMode();
      seen.file_mode = dialog.fileMode();
      seen.options = dialog.options();
      seen.title = dialog.windowTitle();
      seen.name_filters = dialog.nameFilters();
      seen.selected_filter = dialog.selectedNameFilter();
      seen.selected_files = dialog.selectedFiles();
      // Stored before answer_ runs, so seen_ shows the dialog as the handler set it up, without
      // the filter or files the simulated user picks afterwards.
      seen_ = seen;
      return answer_ ? answer_(dialog) : int(QDialog::Rejected);
    });
  }
  void TearDown() override {
    client_zell::SetFileDialogRunnerForTesting(previous_);
    // The page was created inside window_, so it is closed and its reference dropped before the
    // base fixture is torn down.
    ClosePage(page_);
    page_ = nullptr;
    std::system(("rm -rf " + dir_).c_str());
    WebViewTest::TearDown();
  }

  // The handler the page widget gives, asked as the runtime would; answered once the dialog has run.
  CefRefPtr<RecordingCallback> Ask(int mode, const std::string& default_path, const std::vector<std::string>& accept,
                                   int selected) {
    // The mode is a plain int because the cases combine a dialog type with flag bits, and one
    // passes a type the handler does not know.
    CefRefPtr<RecordingCallback> callback = new RecordingCallback();
    CefRefPtr<CefDialogHandler> handler = page_->GetDialogHandler();
    EXPECT_TRUE(handler->OnFileDialog(page_->GetBrowser(), static_cast<cef_file_dialog_mode_t>(mode), "Page title",
                                      default_path, Filters(accept), selected, callback));
    // The dialog runs from a task of its own, after the runtime's call has returned.
    EXPECT_EQ(callback->answers, 0);
    EXPECT_TRUE(Pump([&] { return callback->answers > 0; }));
    // Pumping stops at the first answer. Settling afterwards gives a wrong second one time to
    // arrive, so the check below means exactly once.
    Settle();
    EXPECT_EQ(callback->answers, 1);
    return callback;
  }

  // Returns the full path, the form in which the tests expect the callback to receive it.
  std::string MakeFile(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }

  CefRefPtr<ZVCefView> page_;
  std::string dir_;
  client_zell::FileDialogRunner previous_;
  std::function<int(QFileDialog&)> answer_;
  int runs_ = 0;
  Seen seen_;
};

TEST_F(FileDialogTest, EachTypeConfiguresItsDialog) {
  struct Case {
    const char* name;
    int mode;
    QFileDialog::AcceptMode accept_mode;
    QFileDialog::FileMode file_mode;
    QFileDialog::Options options;
    // Whether the suggested path should be among the dialog's selected files; only the save cases
    // expect that.
    bool default_path_selected;
  };
  const Case cases[] = {
      {"open", FILE_DIALOG_OPEN, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, QFileDialog::Options(), false},
      {"open multiple", FILE_DIALOG_OPEN_MULTIPLE, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles,
       QFileDialog::Options(), false},
      {"folder", FILE_DIALOG_OPEN_FOLDER, QFileDialog::AcceptOpen, QFileDialog::Directory, QFileDialog::ShowDirsOnly,
       false},
      {"save", FILE_DIALOG_SAVE, QFileDialog::AcceptSave, QFileDialog::AnyFile, QFileDialog::DontConfirmOverwrite,
       true},
      {"save asking before overwriting", FILE_DIALOG_SAVE | FILE_DIALOG_OVERWRITEPROMPT_FLAG, QFileDialog::AcceptSave,
       QFileDialog::AnyFile, QFileDialog::Options(), true},
      {"open, read-only flag ignored", FILE_DIALOG_OPEN | FILE_DIALOG_HIDEREADONLY_FLAG, QFileDialog::AcceptOpen,
       QFileDialog::ExistingFile, QFileDialog::Options(), false},
  };
  const std::string default_path = dir_ + "/suggested.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset so that the count after Ask() covers this case alone. As answer_ is unset in this
    // test, each dialog is rejected and its request must end as cancelled.
    runs_ = 0;
    CefRefPtr<RecordingCallback> callback = Ask(c.mode, default_path, {}, 0);
    ASSERT_EQ(runs_, 1);
    EXPECT_TRUE(callback->cancelled);
    EXPECT_EQ(seen_.parent, static_cast<QWidget*>(page_.get()));
    EXPECT_EQ(seen_.accept_mode, c.accept_mode);
    EXPECT_EQ(seen_.file_mode, c.file_mode);
    // Qt asks before overwriting by default, so a save without the prompt flag has to carry
    // DontConfirmOverwrite, and one with the flag carries no option.
    EXPECT_EQ(seen_.options, c.options);
    // Ask() sends this title with each request, and the handler is expected not to show it.
    EXPECT_NE(seen_.title, "Page title");
    EXPECT_EQ(seen_.selected_files.contains(QString::fromStdString(default_path)), c.default_path_selected);
  }
  // A save dialog with no suggestion selects nothing.
  Ask(FILE_DIALOG_SAVE, "", {}, 0);
  // Checks names instead of expecting an empty list, because Qt may report the current directory
  // when no file is selected.
  for (const QString& file : seen_.selected_files)
    EXPECT_FALSE(file.endsWith("suggested.txt")) << file.toStdString();
}

TEST_F(FileDialogTest, AnUnknownTypeIsCancelledWithoutADialog) {
  // The handler still takes the request on, as Ask() checks its return value, and so it owes the
  // callback an answer even though no dialog runs.
  CefRefPtr<RecordingCallback> callback = Ask(7, "", {".png"}, 0);
  EXPECT_EQ(runs_, 0);
  EXPECT_TRUE(callback->cancelled);
}

// The page counts in its own accept list, the dialog in the shorter list of usable filters, and
// the handler translates both ways. Here ".png" is 1 for the page but first in the dialog, and
// ".csv" is 2 but second.
TEST_F(FileDialogTest, ChosenPathsAndFilterIndexesCrossUnshiftedBySkippedFilters) {
  const std::string first = MakeFile("a.png");
  const std::string second = MakeFile("b.csv");
  // Accept filter 1 is skipped: the dialog's list is "*.png", "*.csv", "All Files (*)".
  const std::vector<std::string> accept = {"Docs|doc", ".png", ".csv"};
  struct Case {
    const char* name;
    int selected;             // the page's preselection
    const char* preselected;  // what the dialog showed, null for nothing chosen by us
    const char* user_choice;  // the name filter the user picks, null to leave it
    int answered;
  };
  // Preselecting 2 shows "*.csv" and, left alone, answers 2; picking "*.png" answers 1. "All Files
  // (*)" answers 3, one past the last accept index. Index 0 names the skipped entry, so Qt's first
  // filter stays selected and the answer is 1, not 0.
  const Case cases[] = {
      {"the page's choice kept", 2, "*.csv", nullptr, 2},
      {"the user picks the first usable", 2, "*.csv", "*.png", 1},
      {"all files after the page's filters", 1, "*.png", "All Files (*)", 3},
      {"a skipped filter preselects nothing", 0, nullptr, nullptr, 1},
      {"out of range preselects nothing", 5, nullptr, "*.csv", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, since it reads that case's choice when the dialog runs inside
    // Ask().
    answer_ = [&](QFileDialog& dialog) {
      if (c.user_choice)
        dialog.selectNameFilter(c.user_choice);
      dialog.selectFile(QString::fromStdString(first));
      return int(QDialog::Accepted);
    };
    CefRefPtr<RecordingCallback> callback = Ask(FILE_DIALOG_OPEN, "", accept, c.selected);
    EXPECT_EQ(seen_.name_filters, (QStringList{"*.png", "*.csv", "All Files (*)"}));
    if (c.preselected)
      EXPECT_EQ(seen_.selected_filter, c.preselected);
    else
      EXPECT_EQ(seen_.selected_filter, "*.png");  // Qt's own default, the first
    EXPECT_FALSE(callback->cancelled);
    EXPECT_EQ(callback->index, c.answered);
    EXPECT_EQ(callback->paths, std::vector<std::string>{first});
  }

  // One filter: "All Files (*)" answers 1.
  answer_ = [&](QFileDialog& dialog) {
    // The .csv file does not match the image patterns, so the simulated user switches to the
    // catch-all before selecting it.
    dialog.selectNameFilter("All Files (*)");
    dialog.selectFile(QString::fromStdString(second));
    return int(QDialog::Accepted);
  };
  CefRefPtr<RecordingCallback> callback = Ask(FILE_DIALOG_OPEN, "", {"image/*"}, 0);
  EXPECT_EQ(callback->index, 1);
  EXPECT_EQ(callback->paths, std::vector<std::string>{second});
}

TEST_F(FileDialogTest, SeveralFilesComeBackInOrderAndARejectedDialogCancels) {
  const std::string first = MakeFile("one.txt");
  const std::string second = MakeFile("two.txt");
  answer_ = [&](QFileDialog& dialog) {
    // Several names go in as one string, each in quotes, as a user would type them into the name
    // field. They are bare names that resolve against the dialog's directory, so the selection has
    // to be given once more after setDirectory().
    dialog.selectFile(QString("\"one.txt\" \"two.txt\""));
    dialog.setDirectory(QString::fromStdString(dir_));
    dialog.selectFile(QString("\"one.txt\" \"two.txt\""));
    return int(QDialog::Accepted);
  };
  CefRefPtr<RecordingCallback> chosen = Ask(FILE_DIALOG_OPEN_MULTIPLE, "", {}, 0);
  EXPECT_FALSE(chosen->cancelled);
  EXPECT_EQ(chosen->paths, (std::vector<std::string>{first, second}));
  // With no accept filters there is nothing to map, and the answer is 0.
  EXPECT_EQ(chosen->index, 0);

  answer_ = [](QFileDialog&) { return int(QDialog::Rejected); };
  CefRefPtr<RecordingCallback> rejected = Ask(FILE_DIALOG_OPEN, "", {".txt"}, 0);
  EXPECT_TRUE(rejected->cancelled);
  EXPECT_TRUE(rejected->paths.empty());
}

TEST_F(FileDialogTest, ARequestFromAnotherThreadRunsOnTheMainThread) {
  CefRefPtr<RecordingCallback> callback = new RecordingCallback();
  CefRefPtr<CefDialogHandler> handler = page_->GetDialogHandler();
  CefRefPtr<CefBrowser> browser = page_->GetBrowser();
  bool on_ui = false;
  answer_ = [&on_ui](QFileDialog&) {
    on_ui = CefCurrentlyOn(TID_UI);
    return int(QDialog::Rejected);
  };
  // The closure holds its own references to handler, browser and callback, so they stay alive
  // until the background thread has run it.
  ASSERT_TRUE(CefPostTask(TID_FILE_BACKGROUND, cef_base::Closure([handler, browser, callback] {
                            handler->OnFileDialog(browser, FILE_DIALOG_OPEN, "", "", {}, 0, callback);
                          })));
  // Waits until the background thread has made the request. Only then is the main loop pumped,
  // which lets the dialog run there and record its thread in on_ui.
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  ASSERT_TRUE(Pump([&] { return callback->answers > 0; }));
  Settle();
  EXPECT_EQ(callback->answers, 1);
  EXPECT_TRUE(on_ui);
}

TEST_F(FileDialogTest, WithoutAPageWidgetTheRequestIsCancelledOnce) {
  // A page widget whose owner never registered it: no page widget is found for its browser.
  client_zell::CefWidgetConfig config;
  CefRefPtr<ZVCefView> unregistered = new ZVCefView(window_.get());
  unregistered->Create(unregistered->GetXdisplay(), unregistered->GetHandle(), config, CefBrowserSettings(),
                       "about:blank");
  ASSERT_TRUE(Pump([&] { return unregistered->GetBrowser() != nullptr; }));
  // Confirms the precondition: if the lookup found a page widget, a dialog would have a parent and
  // the test would prove nothing.
  ASSERT_FALSE(client_zell::CefWidget::GetForBrowser(unregistered->GetBrowser()->GetIdentifier()));

  CefRefPtr<RecordingCallback> callback = new RecordingCallback();
  unregistered->GetDialogHandler()->OnFileDialog(unregistered->GetBrowser(), FILE_DIALOG_OPEN, "", "", {}, 0, callback);
  // Lets any posted work finish first, so that both a late dialog and a second answer would show
  // up in the counts.
  Settle();
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(callback->answers, 1);
  EXPECT_TRUE(callback->cancelled);
  // Detached first, because a Qt parent deletes its children and this widget's lifetime belongs to
  // its reference count.
  unregistered->setParent(nullptr);
  unregistered->Close(true);
  // Waits until the closing browser has let go of the widget, so that the reference held here is
  // the last one and its release ends the widget.
  ASSERT_TRUE(Pump([&] { return unregistered->HasOneRef(); }));
}

}  // namespace
