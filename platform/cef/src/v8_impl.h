// Script contexts over QJSEngine: one engine per context, used only on the thread that made it. Qt 5 cannot
// turn a C++ function into a script function, so each engine has one dispatcher object whose invokable call
// reaches the native handler; script closures made by `evaluate` pass it the handler's id.
#ifndef CEF_SRC_V8_IMPL_H_
#define CEF_SRC_V8_IMPL_H_

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace cef_internal {

class V8ContextImpl;

class V8Dispatcher : public QObject {
  Q_OBJECT

 public:
  V8Dispatcher(V8ContextImpl* context, QObject* parent) : QObject(parent), context_(context) {}

  Q_INVOKABLE QJSValue call(int handler_id, const QString& name, const QJSValue& self, const QJSValue& arguments);
  Q_INVOKABLE QJSValue get(int accessor_id, const QString& name, const QJSValue& self);
  Q_INVOKABLE void set(int accessor_id, const QString& name, const QJSValue& self, const QJSValue& value);

 private:
  QJSValue Answer(bool handled, CefRefPtr<CefV8Value> retval, const CefString& exception);

  V8ContextImpl* const context_;
};

class V8ContextImpl : public CefV8Context {
 public:
  // Made on the thread that will use it; `browser` and `frame` may be null.
  V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  ~V8ContextImpl() override;

  bool IsValid() override { return valid_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override;
  bool Eval(const CefString& code, const CefString& script_url, int start_line, CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override;

  // Invalidates the context and lets go of its handlers and accessors (which may hold its values).
  void Invalidate();

  QJSEngine* engine() { return engine_.get(); }
  // Script helpers made once per engine.
  QJSValue MakeFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);
  QJSValue MakeObject(CefRefPtr<CefV8Accessor> accessor);
  bool DefineAccessorMember(const QJSValue& object, const QString& key, bool read_only, int attribute);
  bool DefineMember(const QJSValue& object, const QString& key, const QJSValue& value, int attribute);
  QStringList Keys(const QJSValue& object);
  // What a call found to be an exception: the call's result when it is an Error thrown.
  QJSValue CallFunction(QJSValue function, const QJSValue& self, const QJSValueList& arguments, bool* threw);

  CefRefPtr<CefV8Handler> handler(int id, std::string* name);
  CefRefPtr<CefV8Accessor> accessor(int id);

 private:
  QJSValue Helper(const char* name, const char* source);

  const CefRefPtr<CefBrowser> browser_;
  const CefRefPtr<CefFrame> frame_;
  const std::thread::id thread_;
  const bool on_renderer_;
  std::unique_ptr<QJSEngine> engine_;
  V8Dispatcher* dispatcher_;  // child of the engine
  QJSValue dispatcher_value_;
  std::map<std::string, QJSValue> helpers_;
  std::map<int, std::pair<std::string, CefRefPtr<CefV8Handler>>> handlers_;
  std::map<int, CefRefPtr<CefV8Accessor>> accessors_;
  int next_id_ = 1;
  int entered_ = 0;
  bool valid_ = true;

  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

// Whether the current thread runs a script call or has entered a context: these push and pop.
void PushCurrentContext(CefRefPtr<V8ContextImpl> context);
void PopCurrentContext();

}  // namespace cef_internal

#endif  // CEF_SRC_V8_IMPL_H_
