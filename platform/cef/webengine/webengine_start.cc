#include "webengine_start.h"

#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWebEngineUrlScheme>
#include <QtWebEngine/qtwebengineglobal.h>

#include "platform/cef/src/page_backend.h"
#include "webengine_backend.h"
// Last: Xlib's macros would break the Qt headers.
#include <X11/Xlib.h>

namespace cef_webengine {
namespace {

QWebEngineUrlScheme::Flags FlagsOf(int options) {
  QWebEngineUrlScheme::Flags flags;
  if (options & CEF_SCHEME_OPTION_LOCAL)
    flags |= QWebEngineUrlScheme::LocalScheme;
  if (options & CEF_SCHEME_OPTION_SECURE)
    flags |= QWebEngineUrlScheme::SecureScheme;
  if (options & CEF_SCHEME_OPTION_CORS_ENABLED)
    flags |= QWebEngineUrlScheme::CorsEnabled;
  if (options & CEF_SCHEME_OPTION_CSP_BYPASSING)
    flags |= QWebEngineUrlScheme::ContentSecurityPolicyIgnored;
  return flags;
}

void RegisterScheme(const std::string& name, int options) {
  QWebEngineUrlScheme scheme(QByteArray::fromStdString(name));
  scheme.setSyntax((options & CEF_SCHEME_OPTION_STANDARD) ? QWebEngineUrlScheme::Syntax::Host
                                                          : QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(FlagsOf(options));
  QWebEngineUrlScheme::registerScheme(scheme);
  EngineSchemes().push_back(name);
}

class SchemeRegistrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& scheme_name, int options) override {
    std::string name = scheme_name.ToString();
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& known : EngineSchemes()) {
      if (known == name)
        return false;
    }
    RegisterScheme(name, options);
    return true;
  }
};

// A display without direct rendering (Xvfb, a remote one) has only software GL, which the engine's GPU
// process cannot use.
bool DisplayHasDirectRendering() {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  int opcode = 0, event = 0, error = 0;
  const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                      XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return direct;
}

}  // namespace

bool Chosen() {
  const char* setting = std::getenv("VONMIR_WEB_BACKEND");
  return setting && std::string(setting) == "webengine";
}

namespace {

void AddChromiumFlag(const QByteArray& flag) {
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.split(' ').contains(flag))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " " + flag).trimmed());
}

// What both starts do before the engine's first object: its switches and the schemes it must know.
void PrepareEngine(CefRefPtr<CefApp> app, bool direct_rendering) {
  if (!direct_rendering)
    AddChromiumFlag("--disable-gpu");
  // The pages of one site (the client's own content, each trusted host) share one renderer process, not one
  // each.
  AddChromiumFlag("--process-per-site");
  // Only the settings open the debugging port, and then on loopback only (the profile's start sets it).
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  if (app) {
    SchemeRegistrar registrar;
    app->OnRegisterCustomSchemes(&registrar);
  }
  RegisterScheme(kPrivateScheme, CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_CORS_ENABLED);
}

}  // namespace

bool PrepareBeforeQtApplication(CefRefPtr<CefApp> app) {
  if (!Chosen() || QCoreApplication::instance())
    return false;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
  PrepareEngine(app, DisplayHasDirectRendering());
  cef_internal::SetPageBackend(CreateBackend());
  return true;
}

std::shared_ptr<cef_internal::PageBackend> StartWithQtApplication(CefRefPtr<CefApp> app) {
  if (!QCoreApplication::instance())
    return nullptr;
  const bool direct_rendering = DisplayHasDirectRendering();
  PrepareEngine(app, direct_rendering);
  if (direct_rendering) {
    // The engine draws with the GPU and hands its frames over in GL: the page views' windows are GL ones, and
    // the engine shares its textures through Qt's global context.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
    QtWebEngine::initialize();
  } else {
    // No GPU to draw with: the engine composes in software, and so does Qt Quick under its views. Nothing
    // draws with GL then, and without a GL integration nothing loads the GL driver either (the engine asks Qt
    // about threaded GL at start, which would load it). Qt sets its integration up at the first question, as
    // the setting then says; the setting goes again, so that programs the client starts keep their GL.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
      qputenv("QT_XCB_GL_INTEGRATION", "none");
      QOpenGLContext::supportsThreadedOpenGL();
      qunsetenv("QT_XCB_GL_INTEGRATION");
    }
  }
  return CreateBackend();
}

}  // namespace cef_webengine

int vonmir_webengine_start(CefApp* app, std::shared_ptr<cef_internal::PageBackend>* backend) {
  if (!backend)
    return 0;
  *backend = cef_webengine::StartWithQtApplication(app);
  return *backend ? 1 : 0;
}
