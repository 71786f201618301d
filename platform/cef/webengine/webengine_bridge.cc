#include "webengine_bridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <map>
#include <utility>

#include "include/cef_v8.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/cef/src/renderer.h"

namespace cef_webengine {
namespace {

const char kForwardName[] = "__vonmirEngineForward";

// The page's side: `vonmir.a.b(...)` sends its path and arguments (depth 64, cycles and functions as null) and keeps
// a trailing function for the replies. The synchronous getters answer at once from `values`: the browser id from
// the start, the others once the shadow of this document sent them (the first reply on the channel). Main frame
// only.
const char kProxyScript[] = R"JS(
  var bridge = null, waiting = [], callbacks = {}, next = 1, values = {'app.getBrowserId': browserId};
  function plain(value, depth, ancestors) {
    if (value === undefined || typeof value === 'function' || typeof value === 'symbol') return null;
    if (value === null || typeof value !== 'object') return value;
    if (depth >= 64 || ancestors.indexOf(value) >= 0) return null;
    ancestors.push(value);
    var out;
    if (Array.isArray(value)) {
      out = value.map(function(item) { return plain(item, depth + 1, ancestors); });
    } else {
      out = {};
      Object.keys(value).forEach(function(key) { out[key] = plain(value[key], depth + 1, ancestors); });
    }
    ancestors.pop();
    return out;
  }
  function send(call) {
    if (bridge) bridge.call(call[0], call[1], call[2]); else waiting.push(call);
  }
  // Qt's channel starts a 50 ms timer for property updates once the page says it is idle and keeps it running
  // while the page stays idle, whether or not a property changed: the UI thread woke 20 times a second for
  // nothing. The bridge has no property that changes, so the page never says so; all else passes unchanged.
  var idle = JSON.stringify({type: QWebChannelMessageTypes.idle});
  var quiet = {send: function(message) { if (message !== idle) transport.send(message); }};
  Object.defineProperty(quiet, 'onmessage', {set: function(handler) { transport.onmessage = handler; }});
  new QWebChannel(quiet, function(channel) {
    bridge = channel.objects.vonmirBridge;
    bridge.reply.connect(function(id, json) {
      if (id === '=') {
        values = Object.assign(JSON.parse(json)[0], {'app.getBrowserId': browserId});
        return;
      }
      var callback = callbacks[id];
      if (callback) callback.apply(window, JSON.parse(json));
    });
    bridge.call('=', '', '[]');
    waiting.splice(0).forEach(send);
  });
  function invoke(path, args) {
    args = Array.prototype.slice.call(args);
    var id = '';
    if (args.length && typeof args[args.length - 1] === 'function') {
      id = String(next++);
      callbacks[id] = args.pop();
    }
    send([id, path, JSON.stringify(plain(args, 0, []))]);
    return id ? Number(id) : undefined;
  }
  function node(path) {
    return new Proxy(function() {}, {
      get: function(target, key) {
        return typeof key === 'string' && key !== 'then' ? node(path ? path + '.' + key : key) : undefined;
      },
      apply: function(target, self, args) {
        return Object.prototype.hasOwnProperty.call(values, path) ? values[path] : invoke(path, args);
      }
    });
  }
  Object.defineProperty(window, 'vonmir', {value: node(''), enumerable: true});
)JS";

// The shadow's side: the same function of its `vonmir`, a trailing function forwarding its arguments.
const char kShadowCall[] = R"JS((function(call) {
  var id = call[0], parts = call[1].split('.'), args = JSON.parse(call[2]);
  if (!Array.isArray(args)) return false;
  var owner = null, target = vonmir;
  for (var i = 0; i < parts.length && target !== null && target !== undefined; ++i) {
    owner = target;
    target = target[parts[i]];
  }
  if (typeof target !== 'function') return false;
  if (id) args.push(function() { __vonmirEngineForward(id, JSON.stringify(Array.prototype.slice.call(arguments))); });
  target.apply(owner, args);
  return true;
}))JS";

// The shadow's answers to the synchronous getters that take no argument, as the shadow's origin allows them
// (a refused one is left out), sent back under the id "=".
const char kShadowValues[] = R"JS((function() {
  var values = {};
  ['app.getVersion', 'util.appDataDir', 'util.tempDir'].forEach(function(path) {
    var parts = path.split('.'), owner = vonmir[parts[0]];
    try {
      var value = owner && typeof owner[parts[1]] === 'function' ? owner[parts[1]]() : undefined;
      if (value !== undefined) values[path] = value;
    } catch (e) {}
  });
  __vonmirEngineForward('=', JSON.stringify([values]));
})())JS";

std::map<int, Bridge*>& Bridges() {
  static std::map<int, Bridge*> bridges;  // Qt's main thread
  return bridges;
}

QString PageScript(int browser_id) {
  QFile channel(":/qtwebchannel/qwebchannel.js");
  channel.open(QIODevice::ReadOnly);
  // The transport is there only in the main world of frames the channel serves; sub-frames get nothing.
  return "(function() {\n  if (window.top !== window || !window.qt || !qt.webChannelTransport) return;\n"
         "  var transport = qt.webChannelTransport, browserId = " +
         QString::number(browser_id) + ";\n" + QString::fromUtf8(channel.readAll()) + QString::fromUtf8(kProxyScript) +
         "})();";
}

// A callback's arguments go back to the page of the browser, in the order they came.
class Forwarder : public CefV8Handler {
 public:
  explicit Forwarder(int browser_id) : browser_id_(browser_id) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    if (arguments.size() != 2 || !arguments[0]->IsString() || !arguments[1]->IsString())
      return false;
    const QString id = QString::fromStdString(arguments[0]->GetStringValue().ToString());
    const QString json = QString::fromStdString(arguments[1]->GetStringValue().ToString());
    const int browser_id = browser_id_;
    CefPostTask(TID_UI, cef_base::Closure([browser_id, id, json] {
                  Bridge* bridge = Bridge::Find(browser_id);
                  if (bridge)
                    Q_EMIT bridge->reply(id, json);
                }));
    return true;
  }

 private:
  const int browser_id_;
  IMPLEMENT_REFCOUNTING(Forwarder);
};

}  // namespace

Bridge::Bridge(int browser_id, QWebEnginePage* page)
    : QObject(page), browser_id_(browser_id), channel_(new QWebChannel(this)) {
  channel_->registerObject("vonmirBridge", this);
  page->setWebChannel(channel_);
  QWebEngineScript script;
  script.setName("vonmir");
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(PageScript(browser_id));
  page->scripts().insert(script);
  Bridges()[browser_id_] = this;
}

Bridge::~Bridge() {
  Bridges().erase(browser_id_);
}

Bridge* Bridge::Find(int browser_id) {
  auto it = Bridges().find(browser_id);
  return it == Bridges().end() ? nullptr : it->second;
}

void Bridge::call(const QString& callback_id, const QString& path, const QString& arguments) {
  std::vector<std::string> call = {callback_id.toStdString(), path.toStdString(), arguments.toStdString()};
  if (!committed_) {
    waiting_.push_back(std::move(call));
    return;
  }
  Run(call[0], call[1], call[2]);
}

void Bridge::Loading() {
  committed_ = false;
}

void Bridge::Committed() {
  committed_ = true;
  std::vector<std::vector<std::string>> waiting;
  waiting.swap(waiting_);
  for (const auto& call : waiting)
    Run(call[0], call[1], call[2]);
}

void Bridge::Run(const std::string& callback_id, const std::string& path, const std::string& arguments) {
  // The page's values reach the shadow only as one JSON text inside a string literal.
  const QByteArray call = QJsonDocument(QJsonArray{QString::fromStdString(callback_id), QString::fromStdString(path),
                                                   QString::fromStdString(arguments)})
                              .toJson(QJsonDocument::Compact);
  // An empty path asks for the getters' values.
  const std::string code =
      path.empty() ? std::string(kShadowValues) : std::string(kShadowCall) + "(" + call.toStdString() + ")";
  const int browser_id = browser_id_;
  // After the model's own UI task for the commit, which made the shadow context.
  CefPostTask(
      TID_UI, cef_base::Closure([browser_id, code] {
        cef_internal::renderer::WithMainContext(browser_id, [browser_id, code](CefRefPtr<CefV8Context> context) {
          if (!context || !context->Enter())
            return;
          CefRefPtr<CefV8Value> global = context->GetGlobal();
          if (!global->HasValue(kForwardName)) {
            global->SetValue(kForwardName, CefV8Value::CreateFunction(kForwardName, new Forwarder(browser_id)),
                             V8_PROPERTY_ATTRIBUTE_READONLY);
          }
          CefRefPtr<CefV8Value> result;
          CefRefPtr<CefV8Exception> exception;
          context->Eval(code, "vonmir-engine://bridge", 1, result, exception);
          context->Exit();
        });
      }));
}

}  // namespace cef_webengine
