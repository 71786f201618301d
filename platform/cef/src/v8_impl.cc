/*
 * Implements CEF script values, exceptions and contexts on top of QJSEngine. Entering a context
 * pushes it on a per-thread stack, and the static factories near the end attach new values to the
 * top of that stack. What QJSValue cannot do by itself goes through small script helpers, cached
 * by name in the context. In the other direction, script functions and accessors pass a numeric id
 * to the dispatcher, which finds the native handler, runs it with the context pushed and turns its
 * answer into a value or a thrown error. Invalidating a context empties the id tables, so
 * functions that outlive it yield undefined.
 */
#include <QStringList>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_closure_task.h"
#include "testing/cef_v8_testing.h"
#include "v8_impl.h"

namespace cef_internal {
namespace {

// Innermost context last. The references keep a context alive while it is on the stack, and nested
// calls may put the same context here several times, so each push needs its own pop.
thread_local std::vector<CefRefPtr<V8ContextImpl>> current_contexts;

// The length is passed along, so text with a null character inside is not cut there.
QString ToQString(const CefString& text) {
  const std::u16string& utf16 = text.ToString16();
  return QString::fromUtf16(utf16.data(), static_cast<int>(utf16.size()));
}

CefString FromQString(const QString& text) {
  return CefString(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

// Null when this thread is in no context: primitives are then made without one, and the object,
// array and function factories give null.
CefRefPtr<V8ContextImpl> CurrentContext() {
  return current_contexts.empty() ? nullptr : current_contexts.back();
}

// Objects with an accessor remember its id in a weak map, out of the page's sight.
const char kAccessorsSource[] =
    "(function () { var m = new WeakMap(); return {"
    "  make: function (id) { var o = {}; if (id) m.set(o, id); return o; },"
    "  id: function (o) { var i = m.get(o); return i === undefined ? 0 : i; } }; })()";

// Negative zero is refused because an integer would lose its sign: 3.0 passes, while 3.5, -0.0,
// NaN and the infinities do not.
bool IsWholeNumber(double d) {
  return std::isfinite(d) && std::trunc(d) == d && !(d == 0 && std::signbit(d));
}

// The language's ToInt32: the whole part modulo 2^32, read as two's complement.
int32_t WrapToInt32(double d) {
  // The remainder of an infinity is NaN, and casting NaN to an integer is undefined.
  if (!std::isfinite(d))
    return 0;
  // fmod keeps the sign of its first operand, so the result lies strictly between -2^32 and 2^32.
  // For example -1.5 truncates to -1, is raised to 4294967295 below and comes out as -1.
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0)
    m += 4294967296.0;
  // The step through uint32_t keeps the bit pattern: 3000000000 comes out as -1294967296. Casting
  // the double straight to int32_t would be undefined for such a value.
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// Holds text and a line number rather than the thrown script value, so reading it needs no engine.
class V8ExceptionImpl : public CefV8Exception {
 public:
  V8ExceptionImpl(const QString& message, const QString& resource, int line)
      : message_(FromQString(message)), resource_(FromQString(resource)), line_(line) {}

  CefString GetMessage() override { return message_; }
  CefString GetScriptResourceName() override { return resource_; }
  int GetLineNumber() override { return line_; }

 private:
  const CefString message_;
  const CefString resource_;
  const int line_;

  IMPLEMENT_REFCOUNTING(V8ExceptionImpl);
};

// A script can throw anything: an Error gives its message property, any other value its string
// form, so throw 'x' yields "x". Without a lineNumber property the line is 0.
CefRefPtr<CefV8Exception> ExceptionFrom(const QJSValue& error) {
  QString message = error.isError() ? error.property("message").toString() : error.toString();
  return new V8ExceptionImpl(message, error.property("fileName").toString(), error.property("lineNumber").toInt());
}

// A script value tied to the context it came from. The type tests and plain getters work on the
// QJSValue alone, while member access and calls first pass Usable, which needs a live context and
// an object.
class V8ValueImpl : public CefV8Value {
 public:
  // `context` is null for primitives made outside any context.
  V8ValueImpl(const QJSValue& value, CefRefPtr<V8ContextImpl> context) : value_(value), context_(context) {}

  const QJSValue& value() const { return value_; }

  bool IsValid() override { return !context_ || context_->IsValid(); }
  bool IsUndefined() override { return value_.isUndefined(); }
  bool IsNull() override { return value_.isNull(); }
  bool IsBool() override { return value_.isBool(); }
  // The number tests overlap: 5 is an int, a uint and a double at once, 2147483648 is a uint and a
  // double, and 0.5 is a double alone.
  bool IsInt() override {
    if (!value_.isNumber())
      return false;
    double d = value_.toNumber();
    return IsWholeNumber(d) && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max();
  }
  bool IsUInt() override {
    if (!value_.isNumber())
      return false;
    double d = value_.toNumber();
    return IsWholeNumber(d) && d >= 0 && d <= std::numeric_limits<uint32_t>::max();
  }
  bool IsDouble() override { return value_.isNumber(); }
  bool IsDate() override { return value_.isDate(); }
  bool IsString() override { return value_.isString(); }
  bool IsObject() override { return value_.isObject(); }
  bool IsArray() override { return value_.isArray(); }
  bool IsFunction() override { return value_.isCallable(); }
  // Strict equality: two objects are the same only if they are one object, and NaN is not the same
  // as itself. The cast relies on `that` being a V8ValueImpl.
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = static_cast<V8ValueImpl*>(that.get());
    return other && value_.strictlyEquals(other->value_);
  }

  bool GetBoolValue() override { return value_.isBool() && value_.toBool(); }
  int32_t GetIntValue() override { return value_.isNumber() ? WrapToInt32(value_.toNumber()) : 0; }
  // Wrapping through the signed value loses nothing: 4294967295 becomes -1 there and 4294967295
  // again here.
  uint32_t GetUIntValue() override { return static_cast<uint32_t>(GetIntValue()); }
  double GetDoubleValue() override { return value_.isNumber() ? value_.toNumber() : 0; }
  // No conversion is made: a number or a plain object gives an empty string, while a date gives
  // its text.
  CefString GetStringValue() override {
    return value_.isString() || value_.isDate() ? FromQString(value_.toString()) : CefString();
  }

  // Set when ExecuteFunction on this value ends in a throw; it stays until the next accepted call
  // or ClearException.
  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override {
    exception_ = nullptr;
    return true;
  }

  // Looks at own properties, whereas GetValue also follows the prototype chain: on a plain object
  // "toString" is missing here but found there.
  bool HasValue(const CefString& key) override { return Usable() && value_.hasOwnProperty(ToQString(key)); }
  bool HasValue(int index) override { return Usable() && index >= 0 && value_.hasOwnProperty(QString::number(index)); }
  bool DeleteValue(const CefString& key) override { return Usable() && value_.deleteProperty(ToQString(key)); }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (!Usable())
      return nullptr;
    // A missing property comes back as a wrapped undefined; a null pointer means that the object
    // itself could not be used.
    return Wrap(value_.property(ToQString(key)));
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    // The sign is checked before the cast, which would turn -1 into 4294967295.
    if (!Usable() || index < 0)
      return nullptr;
    return Wrap(value_.property(static_cast<quint32>(index)));
  }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, CefV8PropertyAttribute attribute) override {
    if (!Usable() || !value)
      return false;
    return context_->DefineMember(value_, ToQString(key), Unwrap(value), attribute);
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (!Usable() || !value || index < 0)
      return false;
    // setProperty reports no result, so true says that the checks above passed and the write was
    // issued.
    value_.setProperty(static_cast<quint32>(index), Unwrap(value));
    return true;
  }
  bool SetValue(const CefString& key, CefV8AccessControl settings, CefV8PropertyAttribute attribute) override {
    if (!Usable())
      return false;
    // Succeeds only on an object that CreateObject made with an accessor. The read-only bit is
    // passed separately because it decides whether a setter exists at all.
    return context_->DefineAccessorMember(value_, ToQString(key), attribute & V8_PROPERTY_ATTRIBUTE_READONLY,
                                          attribute);
  }
  // Appends to `keys` without clearing it, so entries the caller already had remain.
  bool GetKeys(std::vector<CefString>& keys) override {
    if (!Usable())
      return false;
    for (const QString& key : context_->Keys(value_))
      keys.push_back(FromQString(key));
    return true;
  }
  int GetArrayLength() override { return Usable() && value_.isArray() ? value_.property("length").toInt() : 0; }
  CefString GetFunctionName() override {
    return Usable() && value_.isCallable() ? FromQString(value_.property("name").toString()) : CefString();
  }
  // Null means either that the call was refused or that the function threw; HasException on this
  // value tells the two apart for a callable that is still usable.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) override {
    if (!Usable() || !value_.isCallable())
      return nullptr;
    // Cleared first, so that an earlier failure is not taken for one of this call.
    exception_ = nullptr;
    QJSValueList args;
    for (const auto& argument : arguments)
      args.append(argument ? Unwrap(argument) : QJSValue());
    // With no receiver the function gets undefined, which a non-strict function sees as the global
    // object.
    QJSValue self = object ? Unwrap(object) : QJSValue(QJSValue::UndefinedValue);
    bool threw = false;
    QJSValue result = context_->CallFunction(value_, self, args, &threw);
    if (threw) {
      exception_ = ExceptionFrom(result);
      return nullptr;
    }
    return Wrap(result);
  }
  // The given context is current just around the call. The function still runs in the engine of
  // its own context, which CallFunction pushes on top. Enter fails for an invalid context or on
  // another thread, and then nothing is run.
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    if (!context || !context->Enter())
      return nullptr;
    CefRefPtr<CefV8Value> result = ExecuteFunction(object, arguments);
    context->Exit();
    return result;
  }

  CefRefPtr<CefV8Value> Wrap(const QJSValue& value) { return new V8ValueImpl(value, context_); }
  // Needs a non-null value made by this class; callers test for null first, as the cast checks
  // nothing.
  static QJSValue Unwrap(CefRefPtr<CefV8Value> value) { return static_cast<V8ValueImpl*>(value.get())->value_; }

 private:
  // Objects are only touched while their context lives.
  bool Usable() { return context_ && context_->IsValid() && value_.isObject(); }

  QJSValue value_;  // setProperty is not const
  // A strong reference: a value keeps its context, and with it the engine, alive. A handler
  // holding such a value forms a cycle, which Invalidate breaks.
  const CefRefPtr<V8ContextImpl> context_;
  CefRefPtr<CefV8Exception> exception_;

  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

}  // namespace

void PushCurrentContext(CefRefPtr<V8ContextImpl> context) {
  current_contexts.push_back(context);
}

// Pops whatever is on top without checking whose it is, so callers must keep pushes and pops in
// strict nesting.
void PopCurrentContext() {
  if (!current_contexts.empty())
    current_contexts.pop_back();
}

// A native answer as the script sees it: a thrown Error, undefined, or the value.
QJSValue V8Dispatcher::Answer(bool handled, CefRefPtr<CefV8Value> retval, const CefString& exception) {
  // An exception text wins over any return value. throwError leaves the error pending in the
  // engine, and the script sees it once the dispatcher method returns.
  if (!exception.empty()) {
    context_->engine()->throwError(ToQString(exception));
    return QJSValue(QJSValue::UndefinedValue);
  }
  if (!handled || !retval)
    return QJSValue(QJSValue::UndefinedValue);
  return V8ValueImpl::Unwrap(retval);
}

// Reached from the closures that MakeFunction builds; `arguments` is a real array by then, so its
// length and indexes can be read directly.
QJSValue V8Dispatcher::call(int handler_id, const QString& name, const QJSValue& self, const QJSValue& arguments) {
  std::string registered_name;
  // The local reference keeps the handler alive through Execute even if the handler invalidates
  // the context, which empties the table.
  CefRefPtr<CefV8Handler> handler = context_->handler(handler_id, &registered_name);
  if (!handler)
    return QJSValue(QJSValue::UndefinedValue);
  CefV8ValueList args;
  const int length = arguments.property("length").toInt();
  for (int i = 0; i < length; ++i)
    args.push_back(new V8ValueImpl(arguments.property(i), context_));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // Makes this context current, so that values the handler creates through the static factories
  // belong to this engine.
  PushCurrentContext(context_);
  const bool handled = handler->Execute(FromQString(name), new V8ValueImpl(self, context_), args, retval, exception);
  PopCurrentContext();
  return Answer(handled, retval, exception);
}

// Runs when a script reads an accessor member. `self` is the object the property was read through,
// which may be one that inherits it.
QJSValue V8Dispatcher::get(int accessor_id, const QString& name, const QJSValue& self) {
  CefRefPtr<CefV8Accessor> accessor = context_->accessor(accessor_id);
  if (!accessor)
    return QJSValue(QJSValue::UndefinedValue);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  PushCurrentContext(context_);
  const bool handled = accessor->Get(FromQString(name), new V8ValueImpl(self, context_), retval, exception);
  PopCurrentContext();
  return Answer(handled, retval, exception);
}

// Nothing but the exception text is passed back to the script from a write.
void V8Dispatcher::set(int accessor_id, const QString& name, const QJSValue& self, const QJSValue& value) {
  CefRefPtr<CefV8Accessor> accessor = context_->accessor(accessor_id);
  if (!accessor)
    return;
  CefString exception;
  PushCurrentContext(context_);
  accessor->Set(FromQString(name), new V8ValueImpl(self, context_), new V8ValueImpl(value, context_), exception);
  PopCurrentContext();
  if (!exception.empty())
    context_->engine()->throwError(ToQString(exception));
}

namespace {
// Atomic because a context may be released on a different thread from the one that made it.
std::atomic<size_t> g_live_contexts{0};
}  // namespace

// Records the constructing thread, since Enter and Eval refuse to work on any other.
V8ContextImpl::V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    : browser_(browser),
      frame_(frame),
      thread_(std::this_thread::get_id()),
      on_renderer_(CefCurrentlyOn(TID_RENDERER)),
      engine_(new QJSEngine) {
  // Having the engine as parent, the dispatcher is deleted with it and is not left to the script
  // garbage collector.
  dispatcher_ = new V8Dispatcher(this, engine_.get());
  dispatcher_value_ = engine_->newQObject(dispatcher_);
  ++g_live_contexts;
}

V8ContextImpl::~V8ContextImpl() {
  --g_live_contexts;
  // These script values are let go while the engine still exists and before it may be handed to
  // another thread.
  helpers_.clear();
  dispatcher_value_ = QJSValue();
  // A page's engine belongs to the render thread, whoever held the context last. A task the runtime refuses
  // or drops at exit is released with the engine still in it: the engine goes then, with no thread left to
  // use it.
  if (on_renderer_ && !CefCurrentlyOn(TID_RENDERER)) {
    // Deletes whatever engine it still holds. Copying is ruled out because two copies would delete
    // the same engine twice.
    struct Engine {
      explicit Engine(QJSEngine* owned) : engine(owned) {}
      Engine(const Engine&) = delete;
      Engine& operator=(const Engine&) = delete;
      ~Engine() { delete engine; }
      QJSEngine* engine;
    };
    auto held = std::make_shared<Engine>(engine_.release());
    CefPostTask(TID_RENDERER, cef_base::Closure([held] {
                  // The pointer is cleared after the deletion, so the destructor of the holder
                  // then deletes null, which does nothing. If the task never runs, that destructor
                  // frees the engine instead.
                  delete held->engine;
                  held->engine = nullptr;
                }));
  }
}

CefRefPtr<CefV8Value> V8ContextImpl::GetGlobal() {
  if (!valid_)
    return nullptr;
  return new V8ValueImpl(engine_->globalObject(), this);
}

bool V8ContextImpl::Enter() {
  if (!valid_ || std::this_thread::get_id() != thread_)
    return false;
  PushCurrentContext(this);
  ++entered_;
  return true;
}

// Only the innermost context can be left: after entering A and then B, Exit on A fails until B has
// exited. The counter covers pushes made by Enter, so with none outstanding a push made around a
// script call stays. Validity is not tested, so a context invalidated while entered can still be
// left.
bool V8ContextImpl::Exit() {
  if (entered_ == 0 || current_contexts.empty() || current_contexts.back().get() != this)
    return false;
  --entered_;
  PopCurrentContext();
  return true;
}

bool V8ContextImpl::IsSame(CefRefPtr<CefV8Context> that) {
  auto* other = static_cast<V8ContextImpl*>(that.get());
  return other && other->engine_.get() == engine_.get();
}

// False with no exception set means the context is invalid or the thread is wrong; false with one
// means the script threw. Syntax errors take the second path, as eval throws them inside the try.
bool V8ContextImpl::Eval(const CefString& code, const CefString& script_url, int start_line,
                         CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) {
  retval = nullptr;
  exception = nullptr;
  if (!valid_ || std::this_thread::get_id() != thread_)
    return false;
  // Indirect eval runs in the global scope and keeps a "use strict" prologue; the wrapper tells a thrown
  // exception from a returned Error.
  QJSValue run = Helper("eval",
                        "(function (code) {"
                        "  try { return {ok: true, v: (0, eval)(code)}; }"
                        "  catch (e) { return {ok: false, v: e}; } })");
  PushCurrentContext(this);
  QJSValue outcome = run.call({ToQString(code)});
  PopCurrentContext();
  QJSValue result = outcome.property("v");
  // A missing `ok` reads as false, so an outcome without the wrapper's shape counts as a throw.
  if (!outcome.property("ok").toBool()) {
    exception = ExceptionFrom(result);
    return false;
  }
  retval = new V8ValueImpl(result, this);
  return true;
}

// The flag drops first, so values of this context are already refused while handlers and accessors
// are released. The engine itself stays until the last reference to the context goes.
void V8ContextImpl::Invalidate() {
  valid_ = false;
  handlers_.clear();
  accessors_.clear();
}

// The name alone is the cache key, so a name must go with one source. For "accessors" the cache
// matters beyond speed: its WeakMap must be the same one when an object is made and when its id is
// looked up.
QJSValue V8ContextImpl::Helper(const char* name, const char* source) {
  auto it = helpers_.find(name);
  if (it != helpers_.end())
    return it->second;
  QJSValue helper = engine_->evaluate(QString::fromUtf8(source));
  helpers_[name] = helper;
  return helper;
}

// The closure captures the dispatcher, the id and the name, and forwards its receiver and
// arguments. The handler stays in the table until Invalidate, whether or not the script still
// holds the function.
QJSValue V8ContextImpl::MakeFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  const int id = next_id_++;
  handlers_[id] = {name.ToString(), handler};
  QJSValue make =
      Helper("function",
             "(function (d, id, name) {"
             "  var f = function () { return d.call(id, name, this, Array.prototype.slice.call(arguments)); };"
             "  try { Object.defineProperty(f, 'name', {value: name}); } catch (e) {}"
             "  return f;"
             "})");
  return make.call({dispatcher_value_, id, ToQString(name)});
}

QJSValue V8ContextImpl::MakeObject(CefRefPtr<CefV8Accessor> accessor) {
  QJSValue accessors = Helper("accessors", kAccessorsSource);
  // Zero stands for no accessor and is never a real id, because next_id_ starts at 1; handlers and
  // accessors draw from the same counter.
  int id = 0;
  if (accessor) {
    id = next_id_++;
    accessors_[id] = accessor;
  }
  return accessors.property("make").call({id});
}

bool V8ContextImpl::DefineAccessorMember(const QJSValue& object, const QString& key, bool read_only, int attribute) {
  QJSValue accessors = Helper("accessors", kAccessorsSource);
  // Gives 0 for an object that was made without an accessor.
  const int id = accessors.property("id").call({object}).toInt();
  if (id == 0)
    return false;
  QJSValue define = Helper("accessor_member",
                           "(function (d, o, id, key, ro, en, cf) {"
                           "  var desc = {enumerable: en, configurable: cf,"
                           "              get: function () { return d.get(id, key, this); }};"
                           "  if (!ro) desc.set = function (v) { d.set(id, key, this, v); };"
                           "  Object.defineProperty(o, key, desc); return true; })");
  QJSValue result =
      define.call({dispatcher_value_, object, id, key, read_only, !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM),
                   !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)});
  // The helper has no try, so a failing defineProperty makes the call return an error value; that
  // is not a bool and gives false.
  return result.isBool() && result.toBool();
}

// With no attributes this is an ordinary assignment, which runs an existing setter. Otherwise the
// property is defined with inverted flags: READONLY alone gives writable false, enumerable true
// and configurable true.
bool V8ContextImpl::DefineMember(const QJSValue& object, const QString& key, const QJSValue& value, int attribute) {
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
    // setProperty is not const; the copy refers to the same script object, so the write reaches
    // the original.
    QJSValue target = object;
    target.setProperty(key, value);
    return true;
  }
  QJSValue define = Helper("member",
                           "(function (o, key, v, wr, en, cf) {"
                           "  try { Object.defineProperty(o, key, {value: v, writable: wr, enumerable: en,"
                           "                                       configurable: cf}); return true; }"
                           "  catch (e) { return false; } })");
  QJSValue result =
      define.call({object, key, value, !(attribute & V8_PROPERTY_ATTRIBUTE_READONLY),
                   !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM), !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)});
  return result.isBool() && result.toBool();
}

// Lists own enumerable names, so members defined with DONTENUM are left out.
QStringList V8ContextImpl::Keys(const QJSValue& object) {
  QJSValue keys = Helper("keys", "(function (o) { return Object.keys(o); })").call({object});
  QStringList out;
  const int length = keys.property("length").toInt();
  for (int i = 0; i < length; ++i)
    out.append(keys.property(i).toString());
  return out;
}

// Returns the function's result or the thrown value, and `threw`, which must not be null, says
// which. The flag comes from a script try block, because a returned Error and a thrown one would
// otherwise look alike.
QJSValue V8ContextImpl::CallFunction(QJSValue function, const QJSValue& self, const QJSValueList& arguments,
                                     bool* threw) {
  QJSValue args = engine_->newArray(arguments.size());
  for (int i = 0; i < arguments.size(); ++i)
    args.setProperty(i, arguments[i]);
  QJSValue apply = Helper("apply",
                          "(function (f, self, args) {"
                          "  try { return {ok: true, v: f.apply(self, args)}; }"
                          "  catch (e) { return {ok: false, v: e}; } })");
  PushCurrentContext(this);
  QJSValue outcome = apply.call({function, self, args});
  PopCurrentContext();
  *threw = !outcome.property("ok").toBool();
  return outcome.property("v");
}

// Leaves `name` untouched when the id is unknown, as it is after Invalidate.
CefRefPtr<CefV8Handler> V8ContextImpl::handler(int id, std::string* name) {
  auto it = handlers_.find(id);
  if (it == handlers_.end())
    return nullptr;
  *name = it->second.first;
  return it->second.second;
}

CefRefPtr<CefV8Accessor> V8ContextImpl::accessor(int id) {
  auto it = accessors_.find(id);
  return it == accessors_.end() ? nullptr : it->second;
}

}  // namespace cef_internal

using cef_internal::CurrentContext;
using cef_internal::V8ValueImpl;

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return CurrentContext().get();
}
// One stack serves both entered contexts and running calls, so this gives the same answer as
// GetCurrentContext.
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  return CurrentContext().get();
}
bool CefV8Context::InContext() {
  return CurrentContext() != nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return new V8ValueImpl(QJSValue(QJSValue::UndefinedValue), CurrentContext());
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return new V8ValueImpl(QJSValue(QJSValue::NullValue), CurrentContext());
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return new V8ValueImpl(QJSValue(value), CurrentContext());
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  return new V8ValueImpl(QJSValue(static_cast<int>(value)), CurrentContext());
}
// The unsigned overload keeps large values positive: 4294967295 does not turn into -1.
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  return new V8ValueImpl(QJSValue(static_cast<uint>(value)), CurrentContext());
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return new V8ValueImpl(QJSValue(value), CurrentContext());
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return new V8ValueImpl(QJSValue(cef_internal::ToQString(value)), CurrentContext());
}

// Needs a valid current context. A null accessor is accepted and gives a plain object, while a
// request with an interceptor is refused with null.
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                               CefRefPtr<CefV8Interceptor> interceptor) {
  auto context = CurrentContext();
  if (!context || !context->IsValid() || interceptor)
    return nullptr;
  return new V8ValueImpl(context->MakeObject(accessor), context);
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  auto context = CurrentContext();
  // A negative length would become a huge one in the unsigned cast: -1 would ask for 4294967295
  // elements.
  if (!context || !context->IsValid() || length < 0)
    return nullptr;
  return new V8ValueImpl(context->engine()->newArray(static_cast<uint>(length)), context);
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  auto context = CurrentContext();
  if (!context || !context->IsValid() || !handler)
    return nullptr;
  return new V8ValueImpl(context->MakeFunction(name, handler), context);
}

namespace cef_testing {

// Must be called on the thread that will use the context, since the constructor records it.
CefRefPtr<CefV8Context> CreateScriptContext() {
  return new cef_internal::V8ContextImpl(nullptr, nullptr);
}

// Invalidates the context without destroying it; the object lives on until its last reference
// goes.
void ReleaseScriptContext(CefRefPtr<CefV8Context> context) {
  static_cast<cef_internal::V8ContextImpl*>(context.get())->Invalidate();
}

// Counts contexts not yet destroyed, including invalidated ones still referenced. A context whose
// engine awaits deletion on the render thread is no longer counted.
size_t LiveScriptContextCount() {
  return cef_internal::g_live_contexts;
}

}  // namespace cef_testing
