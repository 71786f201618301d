// Pages shown by the engine: each browser with a parent window gets a view whose native window sits in that
// parent and is the browser's window. The browser model keeps deciding, asking and telling the client; the
// engine loads what the model loads, and what the page starts on its own goes back through the model first.
#include <QApplication>
#include <QAuthenticator>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/cef/src/browser_impl.h"
#include "platform/cef/src/runtime_state.h"
#include "webengine_backend.h"
#include "webengine_bridge.h"
#include "webengine_window_input.h"

namespace cef_webengine {
namespace {

using cef_internal::PageLoadResult;

class Page;

// A page's first navigation is its URL; the client's popup handler gets it and the page goes.
class PopupCatcher : public QWebEnginePage {
 public:
  PopupCatcher(CefRefPtr<CefBrowser> opener, bool user_gesture)
      : QWebEnginePage(Profile()), opener_(opener), user_gesture_(user_gesture) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    if (!handed_) {
      handed_ = true;
      // The client opens its window for it in a later turn: a page made from inside the engine's question
      // would call into the engine while it asks.
      CefRefPtr<CefBrowser> opener = opener_;
      const bool user_gesture = user_gesture_;
      const std::string target = url.toString().toStdString();
      CefPostTask(TID_UI, cef_base::Closure([opener, user_gesture, target] {
                    CefRefPtr<CefClient> client = opener->GetHost()->GetClient();
                    CefRefPtr<CefLifeSpanHandler> life_span = client ? client->GetLifeSpanHandler() : nullptr;
                    if (!life_span)
                      return;
                    CefPopupFeatures features;
                    CefWindowInfo window_info;
                    CefBrowserSettings settings;
                    CefRefPtr<CefDictionaryValue> extra_info;
                    bool no_javascript_access = false;
                    life_span->OnBeforePopup(opener, opener->GetMainFrame(), target, CefString(),
                                             WOD_NEW_FOREGROUND_TAB, user_gesture, features, window_info, client,
                                             settings, extra_info, &no_javascript_access);
                  }));
      deleteLater();
    }
    return false;
  }

 private:
  const CefRefPtr<CefBrowser> opener_;
  const bool user_gesture_;
  bool handed_ = false;
};

class EnginePage : public QWebEnginePage {
 public:
  EnginePage(Page* owner) : QWebEnginePage(Profile()), owner_(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                          const QStringList& accepted_types) override;
  bool certificateError(const QWebEngineCertificateError& error) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  Page* const owner_;
};

class Page : public QObject {
 public:
  Page(CefRefPtr<CefBrowser> browser, const CefWindowInfo& window_info)
      : browser_(browser), parent_(QWindow::fromWinId(window_info.parent_window)) {
    view_ = new QWebEngineView();
    view_->setAttribute(Qt::WA_NativeWindow);
    // Sized before its window is made: the window starts at the widget's size, not at Qt's default one.
    view_->setGeometry(static_cast<int>(window_info.x), static_cast<int>(window_info.y),
                       std::max(1, static_cast<int>(window_info.width)),
                       std::max(1, static_cast<int>(window_info.height)));
    view_->winId();
    view_->windowHandle()->setParent(parent_);
    FollowEmbeddingInput(view_->windowHandle(), parent_, browser_);
    // Shown with its engine page: a view shown without one makes a page of its own, and a renderer for it.
    // Until then the window stays unmapped and the parent shows through, as a blank page would.
  }

  ~Page() override {
    Answer(false);
    delete view_;  // its window leaves the parent first
    delete parent_;
  }

  CefWindowHandle window() const { return view_->winId(); }
  CefRefPtr<CefBrowser> browser() const { return browser_; }
  // Null until the first document loads: a browser that only ever held a blank page has no engine page, and
  // so no renderer process.
  QWebEnginePage* page() const { return page_; }

  void Load(const std::string& url, std::function<void(const PageLoadResult&)> done) {
    MakeEnginePage();
    Answer(false);  // superseded
    ++load_;
    done_ = std::move(done);
    bridge_->Loading();
    expected_ = QUrl(QString::fromStdString(url));
    page_->load(expected_);
  }

  // The model asked for this URL: the engine goes on without asking again.
  bool TakeExpected(const QUrl& url) {
    if (expected_.isEmpty() ||
        url.adjusted(QUrl::NormalizePathSegments) != expected_.adjusted(QUrl::NormalizePathSegments))
      return false;
    expected_ = QUrl();
    return true;
  }

 private:
  void MakeEnginePage() {
    if (page_)
      return;
    page_ = new EnginePage(this);
    page_->setParent(view_);
    view_->setPage(page_);
    bridge_ = new Bridge(browser_->GetIdentifier(), page_);
    connect(page_, &QWebEnginePage::loadFinished, this, &Page::LoadFinished);
    connect(page_, &QWebEnginePage::titleChanged, this, &Page::TitleChanged);
    connect(page_, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    connect(page_, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) { *authenticator = QAuthenticator(); });
    // The client sizes the view's window over X from a connection of its own, and Qt learns of it only once it
    // reads the server's news. Shown at a size of its own, the widget would put that size back on the window and
    // undo one Qt has not read yet, for good; shown at the window's size as Qt last heard it, it puts none back.
    view_->setGeometry(view_->windowHandle()->geometry());
    view_->show();
  }

  // The model's answer runs the client's load handlers, which load, run scripts, resize or close this page: not
  // from inside the engine's own signal, but in a later turn, for the load that is still the current one.
  void LoadFinished(bool ok) {
    const unsigned load = load_;
    QMetaObject::invokeMethod(
        this,
        [this, load, ok] {
          if (load == load_)
            Answer(ok);
        },
        Qt::QueuedConnection);
  }

  void Answer(bool ok) {
    if (!done_)
      return;
    PageLoadResult result;
    result.ok = ok;
    result.error = ok ? ERR_NONE : ERR_FAILED;
    result.status = ok ? 200 : 0;
    result.url = page_->url().toString().toStdString();
    result.mime_type = "text/html";
    auto done = std::move(done_);
    done_ = nullptr;
    done(result);
    bridge_->Committed();
  }

  void TitleChanged(const QString& title) {
    CefRefPtr<CefClient> client = browser_->GetHost()->GetClient();
    CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
    if (display)
      display->OnTitleChange(browser_, title.toStdString());
  }

  const CefRefPtr<CefBrowser> browser_;
  QWindow* const parent_;
  QWebEngineView* view_ = nullptr;
  EnginePage* page_ = nullptr;
  Bridge* bridge_ = nullptr;
  std::function<void(const PageLoadResult&)> done_;
  unsigned load_ = 0;  // which Load a finished signal belongs to
  QUrl expected_;
};

bool EnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  CefRefPtr<CefBrowser> browser = owner_->browser();
  if (is_main_frame) {
    if (owner_->TakeExpected(url) || type == NavigationTypeRedirect || type == NavigationTypeReload ||
        type == NavigationTypeBackForward)
      return true;
    // The page went somewhere on its own: the model asks the client, then loads it here, in a later turn, as
    // its load calls into the engine, which is still asking.
    const int browser_id = browser->GetIdentifier();
    const std::string target = url.toString().toStdString();
    const bool user_gesture = type == NavigationTypeLinkClicked;
    CefPostTask(TID_UI, cef_base::Closure([browser_id, target, user_gesture] {
                  CefRefPtr<cef_internal::BrowserImpl> model = cef_internal::FindBrowserImpl(browser_id);
                  if (!model)
                    return;
                  CefRefPtr<cef_internal::FrameImpl> frame =
                      static_cast<cef_internal::FrameImpl*>(model->GetMainFrame().get());
                  model->Navigate(frame, target, user_gesture, true);
                }));
    return false;
  }
  CefRefPtr<CefClient> client = browser->GetHost()->GetClient();
  CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
  if (!handler)
    return true;
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url.toString().toStdString());
  // The engine names no sub-frame: the client is asked with the main frame.
  return !handler->OnBeforeBrowse(browser, browser->GetMainFrame(), request, type == NavigationTypeLinkClicked,
                                  type == NavigationTypeRedirect);
}

QWebEnginePage* EnginePage::createWindow(WebWindowType type) {
  return new PopupCatcher(owner_->browser(), true);
}

class FileChoice : public CefFileDialogCallback {
 public:
  void Continue(int selected_accept_filter, const std::vector<CefString>& file_paths) override {
    for (const CefString& path : file_paths)
      files.append(QString::fromStdString(path.ToString()));
    Finish();
  }
  void Cancel() override { Finish(); }

  QStringList files;
  QEventLoop loop;
  bool done = false;

 private:
  void Finish() {
    done = true;
    loop.quit();
  }
  IMPLEMENT_REFCOUNTING(FileChoice);
};

QStringList EnginePage::chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                                    const QStringList& accepted_types) {
  CefRefPtr<CefBrowser> browser = owner_->browser();
  CefRefPtr<CefClient> client = browser->GetHost()->GetClient();
  CefRefPtr<CefDialogHandler> dialogs = client ? client->GetDialogHandler() : nullptr;
  if (!dialogs)
    return {};
  std::vector<CefString> filters;
  for (const QString& type : accepted_types)
    filters.push_back(type.toStdString());
  CefRefPtr<FileChoice> choice = new FileChoice;
  const CefDialogHandler::FileDialogMode dialog_mode =
      mode == FileSelectOpenMultiple ? FILE_DIALOG_OPEN_MULTIPLE : FILE_DIALOG_OPEN;
  if (!dialogs->OnFileDialog(browser, dialog_mode, CefString(),
                             old_files.isEmpty() ? CefString() : CefString(old_files.first().toStdString()), filters, 0,
                             choice))
    return {};
  // The engine wants the answer now; the dialog answers from the loop.
  if (!choice->done)
    choice->loop.exec();
  return choice->files;
}

void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                          const QString& source) {
  const cef_log_severity_t severity = level == ErrorMessageLevel     ? LOGSEVERITY_ERROR
                                      : level == WarningMessageLevel ? LOGSEVERITY_WARNING
                                                                     : LOGSEVERITY_INFO;
  cef_internal::DeliverConsoleMessage(owner_->browser()->GetIdentifier(), severity, message.toStdString(),
                                      source.toStdString(), line);
}

class WebEngineBackend : public cef_internal::PageBackend, public std::enable_shared_from_this<WebEngineBackend> {
 public:
  void Load(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefClient> client,
            CefRefPtr<CefRequest> request, std::function<void(const PageLoadResult&)> done) override {
    CEF_REQUIRE_UI_THREAD();
    auto it = browser && frame && frame->IsMain() ? pages_.find(browser->GetIdentifier()) : pages_.end();
    const std::string url = request->GetURL().ToString();
    // A blank page needs no engine: placeholders that nobody has given a document yet stay empty windows.
    if (it == pages_.end() || (!it->second->page() && cef_internal::SplitUrl(url).scheme == "about")) {
      in_process_->Load(browser, frame, client, request, std::move(done));
      return;
    }
    it->second->Load(url, std::move(done));
  }

  CefWindowHandle CreateWindow(CefRefPtr<CefBrowser> browser, const CefWindowInfo& window_info) override {
    CEF_REQUIRE_UI_THREAD();
    if (!window_info.parent_window || !qApp)
      return 0;
    Page* page = new Page(browser, window_info);
    pages_[browser->GetIdentifier()] = page;
    return page->window();
  }

  void BrowserClosed(int browser_id) override {
    auto it = pages_.find(browser_id);
    if (it == pages_.end())
      return;
    Page* page = it->second;
    pages_.erase(it);
    delete page;
  }

  void ExecuteJavaScript(CefRefPtr<CefFrame> frame, const std::string& code) override {
    CefRefPtr<CefBrowser> browser = frame ? frame->GetBrowser() : nullptr;
    if (!browser || !frame->IsMain())
      return;
    const int browser_id = browser->GetIdentifier();
    const QString script = QString::fromStdString(code);
    std::weak_ptr<WebEngineBackend> weak = weak_from_this();
    CefPostTask(TID_UI, cef_base::Closure([weak, browser_id, script] {
                  std::shared_ptr<WebEngineBackend> self = weak.lock();
                  auto it = self ? self->pages_.find(browser_id) : decltype(self->pages_.end())();
                  if (self && it != self->pages_.end() && it->second->page())
                    it->second->page()->runJavaScript(script);
                }));
  }

 private:
  std::map<int, Page*> pages_;  // UI thread
  const std::unique_ptr<cef_internal::PageBackend> in_process_ = cef_internal::CreateInProcessBackend();
};

}  // namespace

std::shared_ptr<cef_internal::PageBackend> CreateBackend() {
  return std::make_shared<WebEngineBackend>();
}

}  // namespace cef_webengine
