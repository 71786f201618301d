// Start and end of the UI, the window calls of the login service and the command lines of later starts.
#include "vonmir_ui/vonmir_application.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QStyle>
#include <QLocale>
#include <QTranslator>

#include "base/logging.h"
#include "base/logging_terminal.h"
#include "biz/application/app_context.h"
#include "base/strings/string_split.h"
#include "biz/application/application.h"
#include "biz/login/login_service.h"
#include "biz/scheme/scheme_manager.h"
#include "include/cef_task.h"
#include "utility/process_seam.h"
#include "utility/thread_post.h"
#include "utility/url_for_log.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_send.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/msg_to_zell_seam.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/system/system_manager.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/login_kickout_dialog.h"
#include "vonmir_ui/ui/picture_decode_pool.h"

namespace client_zell {

namespace {

// The names by which the view router and the popup containers know the windows. A path with a dot
// goes from a window to a view inside it.
const char kTrayView[] = "TrayView";
const char kLoginView[] = "LoginView";
const char kMainView[] = "MainView";
const char kTrayPopupDialog[] = "TrayPopupDialog";
const char kProfilePopup[] = "ProfilePopup";
const char kVerticalBarPath[] = "MainView.VerticalBar";
const char kWorkbenchPath[] = "MainView.WorkbenchView";

// The navigation bar's page index that selects none of the main window's pages.
const long kNoMainPage = 4;

// An argument counts as a link when it contains one of these anywhere, not only at its start.
const char* const kLinkSchemes[] = {"vonmirgov://", "vididudiv://"};

// Guards the notice factory and the deep-link hooks below. Readers copy them under the lock and
// call the copy after releasing it.
std::mutex g_hooks_lock;
// The login window's sign-out notice unless a test puts its own in place.
std::unique_ptr<QDialog> MakeKickoutNotice(VariantPtr title_content) {
  auto notice = std::make_unique<LoginKickoutDialog>(nullptr);
  notice->setTitleContent(title_content);
  return notice;
}

VonmirApplication::KickoutNoticeFactory g_kickout_notice_factory = &MakeKickoutNotice;
// The scheme manager's: made ready once signed in, and a command-line link dispatched as from no page.
void InitSchemes() {
  biz::SchemeManager::Instance().init();
}

void HandleLink(const std::string& url) {
  biz::SchemeManager::Instance().matchToHandle(0, url, std::string(), true);
}

VonmirApplication::DeepLinkHooks g_deep_link_hooks = {&InitSchemes, &HandleLink};

// Returns a copy, so a hook runs without the lock held; one that called SetDeepLinkHooks would
// otherwise wait for itself, as the mutex is not recursive.
VonmirApplication::DeepLinkHooks DeepLinks() {
  std::lock_guard<std::mutex> lock(g_hooks_lock);
  return g_deep_link_hooks;
}

// The callers test the result for null and go on without that window.
ViewController* Controller(const char* name) {
  return ViewRouter::Instance().getObject(name, name, true);
}

// Qt's sound backend says this each time it tries to reach a sound server again, every 30 s without one.
const char kSoundServerFailure[] = "PulseAudioService:";
// Atomic because Qt calls the message handler on whichever thread wrote the message. Once set, it
// stays set until the process ends.
std::atomic<bool> g_sound_server_failure_said{false};

logging::LogSeverity QtMessageSeverity(QtMsgType type, const QString& message) {
  switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
      return logging::LOG_INFO;
    case QtWarningMsg:
      // The first such failure finds the flag false and stays a warning; the second finds it true
      // and drops to information. The prefix is tested first, so that other warnings do not set
      // the flag.
      if (message.startsWith(QLatin1String(kSoundServerFailure)) && g_sound_server_failure_said.exchange(true))
        return logging::LOG_INFO;
      return logging::LOG_WARNING;
    case QtCriticalMsg:
      return logging::LOG_ERROR;
    case QtFatalMsg:
      return logging::LOG_FATAL;
  }
  // Reached only by a type outside Qt's list. The switch has no default, so the compiler can point
  // out a type that gets no case.
  return logging::LOG_WARNING;
}

void LogQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const logging::LogSeverity severity = QtMessageSeverity(type, message);
  // The message object below is built directly and not through the LOG macro, so the minimum level
  // has to be tested here.
  if (severity < logging::GetMinLogLevel())
    return;
  // Qt leaves the file null when it was built without message contexts, and "qt" then takes its
  // place. The line is written when the temporary object is destroyed at the end of the statement.
  logging::LogMessage(context.file ? context.file : "qt", context.line, severity).stream() << message.toStdString();
}

}  // namespace

// Hands the login service's window calls to the application object.
class VonmirApplication::LoginObserver : public biz::LoginServiceObserver {
 public:
  void OnShowMainView() override { VonmirApplication::Instance().ShowMainView(); }
  void OnShowLoginView() override { VonmirApplication::Instance().ShowLoginView(); }
  void OnShowMessageBox(const std::string& title, const std::string& content) override {
    VonmirApplication::Instance().ShowMessageBox(title, content);
  }
};

// Brings the client up in a fixed order and returns 0, or -1 when the business layer does not
// start; then no translation, font, router, style or hook has been set up. No window is shown
// here: Run does that.
int VonmirApplication::InitInstance(bool b_auto_start) {
  // The log file, which the business layer opens, takes every line; the terminal then shows what needs a look.
  logging::SetTerminalMinLogLevel(logging::LOG_WARNING);
  // Comes before the other steps so that what Qt reports during them already goes through the log
  // handler.
  RouteQtMessages();
  if (!biz::Application::Instance().InitInstance(b_auto_start))
    return -1;
  // The result is not used: without a catalogue Qt's own texts stay untranslated and the start
  // goes on.
  InitTranslations();
  InitFonts();
  InitRouter();
  InitStyle();
  InstallShellHooks();
  // A second call must not add a second observer, or each window call of the login service would
  // run twice. The member also keeps the observer alive.
  if (!login_observer_) {
    login_observer_ = std::make_shared<LoginObserver>();
    biz::LoginService::Instance().AddObserver(login_observer_);
  }
  return 0;
}

// Sets the default locale on every call but installs Qt's catalogue once. Returns true when a
// catalogue is in place, and false without an application object or a catalogue for the language.
bool VonmirApplication::InitTranslations() {
  static QTranslator* qt_texts = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return false;
  const QString locale = QString::fromStdString(biz::AppContext::Instance().locale());
  // Numbers, sizes and dates that Qt's widgets write follow the client's language, not the system's.
  if (!locale.isEmpty())
    QLocale::setDefault(QLocale(locale));
  // Once a catalogue is installed, a later call changes only how numbers and dates are written.
  // After a failed load the pointer is still null, so the next call tries again.
  if (qt_texts)
    return true;
  // A child of the application object, so it lives as long as the texts are needed. For the locale
  // "zh_CN" the catalogue asked for is "qt_zh_CN".
  auto* translator = new QTranslator(app);
  // "qt_<locale>" gathers Qt's modules' catalogues of that language.
  if (locale.isEmpty() ||
      !translator->load(QStringLiteral("qt_") + locale, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
    LOG(WARNING) << "InitTranslations: Qt has no translation for \"" << locale.toStdString() << "\"";
    delete translator;
    return false;
  }
  app->installTranslator(translator);
  qt_texts = translator;
  return true;
}

// static
void VonmirApplication::RouteQtMessages() {
  // The handler is process-wide and replaces Qt's own, so Qt's messages no longer go to the
  // terminal directly.
  qInstallMessageHandler(&LogQtMessage);
}

// Gives the view-models and the page handlers their way into the UI as plain functions, so that
// they need not depend on it. The lambdas capture nothing and look up the singletons at each call,
// so no pointer in them can grow stale.
void VonmirApplication::InstallShellHooks() {
  ShellViewModelHooks hooks;
  hooks.enable_play_sound = [](bool enable) { SystemManager::Instance().enablePlaySound(enable); };
  hooks.enable_show_desktop_message = [](bool enable) { SystemManager::Instance().enableShowDesktopMessage(enable); };
  hooks.set_auto_start = [](bool enable) { SystemManager::Instance().setAutoStart(enable); };
  hooks.auto_start_entry_exists = [] { return SystemManager::AutoStartEntryExists(); };
  hooks.show_profile_popup = [](int64_t popup_px, int64_t popup_py, int64_t uid, int64_t tenant_id, int64_t apply_id,
                                bool is_from_contact) {
    VonmirApplication::Instance().ShowProfilePopup(popup_px, popup_py, uid, tenant_id, apply_id, is_from_contact);
  };
  SetShellViewModelHooks(hooks);
  // This hook and the toast hook below both end in ShowToast, which posts to the UI thread, so the
  // caller's thread does not matter.
  SetPageToastHook(
      [](const std::string& message, int type) { VonmirApplication::Instance().ShowToast(message, type); });
  SetMsgToZellSender(&jsapi_handler::PzzellHandler::MsgToZell);
  jsapi_handler::SetZellToastHook(
      [](const std::string& message, int type) { VonmirApplication::Instance().ShowToast(message, type); });
}

void VonmirApplication::InitStyle() {
  class VonmirStyle : public QProxyStyle {
   public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
      // Leaves out the dotted frame around a focused control throughout the application. Every
      // other element goes on to the wrapped style.
      if (element == QStyle::PE_FrameFocusRect)
        return;
      QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  };
  // QApplication takes ownership of the style and deletes it.
  QApplication::setStyle(new VonmirStyle);
}

// Creates and shows the tray and the login window, then returns at once; the event loop is not run
// here. The main window is not among them, since ShowMainView makes it.
int VonmirApplication::Run() {
  for (const char* name : {kTrayView, kLoginView}) {
    ViewController* controller = Controller(name);
    if (!controller)
      continue;
    controller->create(nullptr);
    controller->show();
  }
  return 0;
}

int VonmirApplication::ExitInstance() {
  // Pictures queued for screens that are going are not decoded: only the one under way holds up the end.
  EndPictureDecodes();
  // The business layer ends while the views still exist. They are disposed after it, the tray
  // last.
  biz::Application::Instance().ExitInstance();
  for (const char* name : {kLoginView, kMainView, kTrayView}) {
    if (ViewController* controller = Controller(name))
      controller->dispose();
  }
  return 0;
}

// Replaces the login window by the main one. The login controller stays in the router with its
// view disposed, so a later lookup by name still finds it.
void VonmirApplication::ShowMainView() {
  if (ViewController* login = Controller(kLoginView))
    login->dispose();
  if (ViewController* main = Controller(kMainView)) {
    main->create(nullptr);
    main->show();
  }
  // Nothing uses the result; the popup is fetched here for the effect of the lookup alone.
  DialogContainer::Instance().getObject(kTrayPopupDialog, kTrayPopupDialog, true);
  DeepLinkHooks hooks = DeepLinks();
  // Comes after the main window has been created and shown, so the scheme manager is made ready
  // with that window in place.
  if (hooks.init)
    hooks.init();
}

// Shows no login window in this process. It starts the client's own executable as a separate
// process with the cleaner arguments, hides the main window and ends itself, so nothing placed
// after KillSelf can be relied on to run.
void VonmirApplication::ShowLoginView() {
  utility::ProcessSeam& seam = utility::CurrentProcessSeam();
  // The whole path, as arguments: no shell reads it, so a space or a quote in it is only a character.
  const std::string path = seam.ExecutablePath();
  // The new process has to be started before this one ends. An empty path skips the start, and a
  // start that fails is logged with the path.
  if (!path.empty() && !seam.StartDetached({path, "--type=cleaner", "--restart"}))
    LOG(ERROR) << "restart failed: " << path;
  if (ViewController* main = Controller(kMainView))
    main->hide();
  seam.KillSelf();
}

// Brings forward the window in use: the main one if it has a view, otherwise the login window.
// Before sign-in the main controller has no view, so the loop moves on to the login window. With
// neither view it does nothing.
void VonmirApplication::ShowView() {
  for (const char* name : {kMainView, kLoginView}) {
    ViewController* controller = Controller(name);
    if (View* view = controller ? controller->getView() : nullptr) {
      view->show();
      return;
    }
  }
}

void VonmirApplication::HandleCommandLine(const std::string& cmd) {
  // Links open windows and the views belong to the UI thread; the line comes from the IPC worker.
  if (utility::PostUnlessOn(TID_UI, &VonmirApplication::HandleCommandLineOnUI, this, cmd))
    return;
  HandleCommandLineOnUI(cmd);
}

void VonmirApplication::HandleCommandLineOnUI(const std::string& cmd) {
  DeepLinkHooks hooks = DeepLinks();
  bool handled_link = false;
  // Empty parts from repeated spaces are kept by the split, but they contain no scheme and are
  // passed over below.
  for (const std::string& raw : base::SplitString(cmd, " ", base::TRIM_WHITESPACE, base::SPLIT_WANT_ALL)) {
    bool is_link = false;
    for (const char* scheme : kLinkSchemes)
      is_link = is_link || raw.find(scheme) != std::string::npos;
    if (!is_link)
      continue;
    if (hooks.handle)
      hooks.handle(raw);
    else
      LOG(WARNING) << "no handler for the link " << utility::UrlForLog(raw);
    // Set even when no handler took the link, so a line with a link does not fall back to
    // ShowView.
    handled_link = true;
  }
  if (!handled_link) {
    ShowView();
    return;
  }
  // The workbench belongs to the main window, so before sign-in the path finds nothing and no
  // window is brought forward.
  if (View* workbench = View::getViewFromPath(kWorkbenchPath))
    workbench->show();
}

void VonmirApplication::ShowToast(const std::string& message, int type) {
  // Can be called from any thread, as the task holds its own copy of the message. The target is
  // looked up when the task runs, because the windows may have changed since it was posted.
  CefPostTask(TID_UI, [message, type] {
    View* target = View::getViewFromPath(kMainView);
    // Without a main view the toast goes to the login window, and with neither it is dropped.
    if (!target)
      target = View::getViewFromPath(kLoginView);
    if (!target)
      return;
    Variant::Map toast;
    toast["messageType"] = Variant(static_cast<long>(type));
    toast["message"] = Variant(message);
    target->notify(base_event::kViewEventShowToast, std::make_shared<Variant>(toast));
  });
}

// Shows the sign-out notice and returns only when the user has closed it. The navigation bar is
// first told to select no page, if the main window has one.
void VonmirApplication::ShowMessageBox(const std::string& title, const std::string& content) {
  if (View* bar = View::getViewFromPath(kVerticalBarPath))
    bar->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>(kNoMainPage));
  Variant::Map map;
  map["title"] = Variant(title);
  map["content"] = Variant(content);
  KickoutNoticeFactory factory;
  {
    // Only the copy is made under the lock. The notice runs its own event loop, and holding the
    // lock through it would block every other use of the hooks until it closed.
    std::lock_guard<std::mutex> lock(g_hooks_lock);
    factory = g_kickout_notice_factory;
  }
  std::unique_ptr<QDialog> notice = factory ? factory(std::make_shared<Variant>(map)) : nullptr;
  if (!notice) {
    LOG(ERROR) << "no sign-out notice to show: " << content;
    return;
  }
  // Blocks in a nested event loop, so other UI work goes on meanwhile. The notice is deleted when
  // the function returns.
  notice->exec();
}

// Packs the position and the ids into a map for the popup. On 64-bit Linux a long has 64 bits, so
// the casts lose nothing. The empty callback means that no answer is awaited.
void VonmirApplication::ShowProfilePopup(int64_t popup_px, int64_t popup_py, int64_t uid, int64_t tenant_id,
                                         int64_t apply_id, bool is_from_contact) {
  Variant::Map map;
  map["popup_px"] = Variant(static_cast<long>(popup_px));
  map["popup_py"] = Variant(static_cast<long>(popup_py));
  map["uid"] = Variant(static_cast<long>(uid));
  map["tenant_id"] = Variant(static_cast<long>(tenant_id));
  map["apply_id"] = Variant(static_cast<long>(apply_id));
  map["is_from_contact"] = Variant(is_from_contact);
  if (PopupView* popup = PopupViewContainer::Instance().getObject(kProfilePopup, kProfilePopup, true))
    popup->showPopup(std::make_shared<Variant>(map), AlertCallback());
}

// Only asks the loop to end and returns; ExitInstance is not called from here.
void VonmirApplication::Quit() {
  // The Qt loop pumps the web runtime; when it returns, the entry shuts everything down in order.
  QCoreApplication::quit();
}

// static
void VonmirApplication::SetKickoutNoticeFactory(KickoutNoticeFactory factory) {
  std::lock_guard<std::mutex> lock(g_hooks_lock);
  // An empty factory puts the default notice back, so a test can undo its replacement by passing
  // nullptr.
  g_kickout_notice_factory = factory ? std::move(factory) : &MakeKickoutNotice;
}

// static
void VonmirApplication::SetDeepLinkHooks(DeepLinkHooks hooks) {
  std::lock_guard<std::mutex> lock(g_hooks_lock);
  // Each hook falls back to its default separately, so a caller may replace one and leave the
  // other empty. A hook left empty is reset to the default, not kept from an earlier call.
  g_deep_link_hooks.init = hooks.init ? std::move(hooks.init) : &InitSchemes;
  g_deep_link_hooks.handle = hooks.handle ? std::move(hooks.handle) : &HandleLink;
}

}  // namespace client_zell
