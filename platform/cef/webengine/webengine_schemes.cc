// The engine's side of the custom schemes: every request on a registered scheme, and every request to a local
// host (redirected to the private scheme), is answered by the factory registered for its scheme and host, on
// the IO thread, as in the in-process backend.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <cstdlib>
#include <mutex>
#include <string>

#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/src/runtime_state.h"
#include "webengine_backend.h"

namespace cef_webengine {

const char kPrivateScheme[] = "vonmir-local";

std::vector<std::string>& EngineSchemes() {
  static std::vector<std::string> schemes;
  return schemes;
}

bool SandboxOff() {
  return qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1";
}

bool TrustedHost(const std::string& host) {
  const QStringList hosts = QString::fromUtf8(qgetenv("VONMIR_WEBENGINE_TRUSTED_HOSTS")).split(',');
  return hosts.contains(QString::fromStdString(host), Qt::CaseInsensitive);
}

namespace {

bool IsLocalHost(const std::string& host) {
  cef_internal::RuntimeState* state = cef_internal::RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->factories.count({"http", host}) > 0;
}

class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  explicit SchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    std::string url = job->requestUrl().toString(QUrl::FullyEncoded).toStdString();
    const std::string private_prefix = std::string(kPrivateScheme) + ":";
    if (url.compare(0, private_prefix.size(), private_prefix) == 0)
      url = "http:" + url.substr(private_prefix.size());
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetMethod(job->requestMethod().toStdString());
    QPointer<QWebEngineUrlRequestJob> target(job);
    QPointer<SchemeHandler> self(this);
    // The factories see no browser: the engine does not say which page asked. The answer comes on any thread;
    // the handler and the job are looked at on the UI thread only.
    loader_->Load(nullptr, nullptr, nullptr, request, [self, target](const cef_internal::PageLoadResult& result) {
      CefPostTask(TID_UI, [self, target, result] {
        if (!self || !target)
          return;
        if (!result.ok) {
          target->fail(result.error == ERR_FILE_NOT_FOUND ? QWebEngineUrlRequestJob::UrlNotFound
                                                          : QWebEngineUrlRequestJob::RequestFailed);
          return;
        }
        auto* body = new QBuffer(target.data());
        body->setData(QByteArray::fromStdString(result.body));
        body->open(QIODevice::ReadOnly);
        const std::string mime = result.mime_type.empty() ? "text/html" : result.mime_type;
        target->reply(QByteArray::fromStdString(mime), body);
      });
    });
  }

 private:
  const std::unique_ptr<cef_internal::PageBackend> loader_ = cef_internal::CreateInProcessBackend();
};

class Interceptor : public QWebEngineUrlRequestInterceptor {
 public:
  explicit Interceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    QUrl url = info.requestUrl();
    const std::string scheme = url.scheme().toLower().toStdString();
    const std::string host = url.host().toLower().toStdString();
    if (scheme == "http" && IsLocalHost(host)) {
      url.setScheme(kPrivateScheme);
      info.redirect(url);
      return;
    }
    if (!SandboxOff())
      return;
    // Without the sandbox only our own content runs in the engine.
    if ((scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") && !TrustedHost(host))
      info.block(true);
  }
};

QString ProfileFolder() {
  cef_internal::RuntimeState* state = cef_internal::RuntimeState::Get();
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    folder = state->settings.cache_path.ToString();
    if (folder.empty())
      folder = state->settings.root_cache_path.ToString();
    // The log lies in the data folder's "log".
    if (folder.empty() && !state->settings.log_file.empty())
      folder =
          QFileInfo(QString::fromStdString(state->settings.log_file.ToString())).dir().absolutePath().toStdString() +
          "/../webengine";
  }
  return folder.empty() ? QString() : QDir::cleanPath(QString::fromStdString(folder));
}

int DebuggingPort() {
  cef_internal::RuntimeState* state = cef_internal::RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->settings.remote_debugging_port;
}

}  // namespace

QWebEngineProfile* Profile() {
  static QWebEngineProfile* profile = nullptr;
  if (profile)
    return profile;
  // The engine reads the port once, when the first profile starts it, from what the process start set.
  if (DebuggingPort() > 0 &&
      qgetenv("QTWEBENGINE_REMOTE_DEBUGGING") != QByteArray("127.0.0.1:") + QByteArray::number(DebuggingPort()))
    qWarning("the settings' debugging port was not given at the process start: remote debugging stays closed");
  const QString folder = ProfileFolder();
  profile = folder.isEmpty() ? new QWebEngineProfile(QCoreApplication::instance())
                             : new QWebEngineProfile("vonmir", QCoreApplication::instance());
  if (!folder.isEmpty()) {
    profile->setPersistentStoragePath(folder + "/storage");
    profile->setCachePath(folder + "/cache");
  }
  auto* handler = new SchemeHandler(profile);
  for (const std::string& scheme : EngineSchemes())
    profile->installUrlSchemeHandler(QByteArray::fromStdString(scheme), handler);
  profile->setUrlRequestInterceptor(new Interceptor(profile));
  return profile;
}

}  // namespace cef_webengine
