#include "webengine_start.h"

#include <cctype>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QWebEngineUrlScheme>
#include <QtWebEngine/qtwebengineglobal.h>

#include "platform/cef/src/page_backend.h"
#include "platform/cef/src/page_engine_environment.h"
#include "webengine_backend.h"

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

}  // namespace

bool Chosen() {
  return cef_internal::PageEngineChosen();
}

namespace {

// What both starts do before the engine's first object: the schemes it must know. Its switches are in the
// environment since the process start.
void PrepareEngine(CefRefPtr<CefApp> app) {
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
  cef_internal::SetPageEngineEnvironment(0);
  PrepareEngine(app);
  cef_internal::SetPageBackend(CreateBackend());
  return true;
}

std::shared_ptr<cef_internal::PageBackend> StartWithQtApplication(CefRefPtr<CefApp> app) {
  if (!QCoreApplication::instance())
    return nullptr;
  // The environment may change only before the client's threads start: the runtime's process start set it.
  if (!cef_internal::PageEngineEnvironmentSet())
    qWarning("the page engine's environment was not set at the process start: the engine runs without its switches");
  const bool direct_rendering = cef_internal::DisplayHasDirectRendering();
  PrepareEngine(app);
  if (direct_rendering) {
    // The engine draws with the GPU and hands its frames over in GL: the page views' windows are GL ones, and
    // the engine shares its textures through Qt's global context.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
    QtWebEngine::initialize();
  } else {
    // No GPU to draw with: the engine composes in software, and so does Qt Quick under its views. Nothing
    // draws with GL then; Qt has no GL integration since the process start (the engine asks Qt about threaded
    // GL at start, which would otherwise load the GL driver).
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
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
