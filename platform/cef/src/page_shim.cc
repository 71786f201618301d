/*
 * Evaluates a script that gives a V8 context its window, document, events, timers and console,
 * then drives that page from C++. Install comes first: it hands the script three native functions
 * and returns a hooks object, which the caller keeps and passes back with the same context.
 * Control enters the page through these hooks and leaves it through the native functions. Timers
 * are held in the page's script but measured against one process-wide clock, so running one means
 * asking for the next due time, moving the clock there and then running the timer.
 */
#include "page_shim.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "browser_impl.h"
#include "include/wrapper/cef_closure_task.h"
#include "runtime_state.h"

namespace cef_internal {
namespace page_shim {
namespace {

// Called with (global, natives, origin, url); answers the hooks the render process drives the page by.
// Natives: now(), log(level, text), post(function) runs the function in a later render-thread task.
const char kShimSource[] = R"JS((function (window, native, origin, url) {
  'use strict';
  var listeners = new WeakMap();
  var stopped = new WeakMap();  // event: 1 propagation stopped, 2 immediate propagation too

  function report(e) {
    var text;
    try { text = String(e); } catch (ignored) { text = 'exception'; }
    native.log(4, 'Uncaught ' + text);
  }

  function Event(type, init) {
    if (!(this instanceof Event))
      throw new TypeError("Failed to construct 'Event': Please use the 'new' operator.");
    init = init || {};
    this.type = String(type);
    this.bubbles = !!init.bubbles;
    this.cancelable = !!init.cancelable;
    this.defaultPrevented = false;
    this.isTrusted = false;
    this.target = null;
    this.srcElement = null;
    this.currentTarget = null;
    this.eventPhase = 0;
    this.timeStamp = native.now();
  }
  Event.NONE = 0;
  Event.CAPTURING_PHASE = 1;
  Event.AT_TARGET = 2;
  Event.BUBBLING_PHASE = 3;
  Event.prototype.preventDefault = function () { if (this.cancelable) this.defaultPrevented = true; };
  Event.prototype.stopPropagation = function () { if (!stopped.get(this)) stopped.set(this, 1); };
  Event.prototype.stopImmediatePropagation = function () { stopped.set(this, 2); };

  function derive(Child) {
    Child.prototype = Object.create(Event.prototype,
                                    {constructor: {value: Child, writable: true, configurable: true}});
    return Child;
  }
  var MessageEvent = derive(function MessageEvent(type, init) {
    Event.call(this, type, init);
    init = init || {};
    this.data = init.data === undefined ? null : init.data;
    this.origin = init.origin === undefined ? '' : String(init.origin);
    this.lastEventId = init.lastEventId === undefined ? '' : String(init.lastEventId);
    this.source = init.source === undefined ? null : init.source;
    this.ports = [];
  });
  var KeyboardEvent = derive(function KeyboardEvent(type, init) {
    Event.call(this, type, init);
    init = init || {};
    this.key = init.key === undefined ? '' : String(init.key);
    this.code = init.code === undefined ? '' : String(init.code);
    this.keyCode = init.keyCode | 0;
    this.which = this.keyCode;
    this.charCode = 0;
    this.altKey = !!init.altKey;
    this.ctrlKey = !!init.ctrlKey;
    this.metaKey = !!init.metaKey;
    this.shiftKey = !!init.shiftKey;
    this.repeat = false;
    if (init.keyIdentifier !== undefined)
      this.keyIdentifier = String(init.keyIdentifier);
  });

  function listen(target, type, fn, options, add) {
    if (fn === null || fn === undefined)
      return;
    type = String(type);
    var capture = typeof options === 'boolean' ? options : !!(options && options.capture);
    var once = !!(options && typeof options === 'object' && options.once);
    var list = listeners.get(target);
    if (!list) {
      list = [];
      listeners.set(target, list);
    }
    for (var i = 0; i < list.length; ++i) {
      var l = list[i];
      if (l.type === type && l.fn === fn && l.capture === capture) {
        if (!add) {
          l.removed = true;
          list.splice(i, 1);
        }
        return;
      }
    }
    if (add)
      list.push({type: type, fn: fn, capture: capture, once: once, removed: false});
  }

  // Capturing listeners, the others, or (null, at the target) both in the order they were added, as the
  // browsers do; those added meanwhile wait for the next event.
  function invoke(target, event, phase, capturing) {
    event.currentTarget = target;
    event.eventPhase = phase;
    var list = (listeners.get(target) || []).slice();
    for (var i = 0; i < list.length; ++i) {
      var l = list[i];
      if (l.removed || l.type !== event.type || (capturing !== null && l.capture !== capturing))
        continue;
      if (l.once)
        listen(target, l.type, l.fn, l.capture, false);
      try {
        if (typeof l.fn === 'function')
          l.fn.call(target, event);
        else if (typeof l.fn.handleEvent === 'function')
          l.fn.handleEvent(event);
      } catch (e) {
        report(e);
      }
      if (stopped.get(event) === 2)
        return;
    }
    var handler = capturing ? null : target['on' + event.type];
    if (typeof handler === 'function') {
      try {
        if (handler.call(target, event) === false)
          event.preventDefault();
      } catch (e) {
        report(e);
      }
    }
  }

  function parentOf(node) {
    if (node === window)
      return null;
    if (node === document)
      return window;
    return node.parentNode || null;
  }

  function dispatch(target, event) {
    if (!(event instanceof Event))
      throw new TypeError("Failed to execute 'dispatchEvent' on 'EventTarget': parameter 1 is not of type 'Event'.");
    var path = [];
    for (var node = parentOf(target); node; node = parentOf(node))
      path.push(node);
    event.target = target;
    event.srcElement = target;
    stopped.delete(event);
    var i;
    for (i = path.length - 1; i >= 0 && !stopped.get(event); --i)
      invoke(path[i], event, 1, true);
    if (!stopped.get(event))
      invoke(target, event, 2, null);
    if (event.bubbles) {
      for (i = 0; i < path.length && !stopped.get(event); ++i)
        invoke(path[i], event, 3, false);
    }
    event.currentTarget = null;
    event.eventPhase = 0;
    return !event.defaultPrevented;
  }

  function targetOf(self) { return self === undefined || self === null ? window : self; }
  function addEventListener(type, fn, options) { listen(targetOf(this), type, fn, options, true); }
  function removeEventListener(type, fn, options) { listen(targetOf(this), type, fn, options, false); }
  function dispatchEvent(event) { return dispatch(targetOf(this), event); }
  function makeTarget(object) {
    object.addEventListener = addEventListener;
    object.removeEventListener = removeEventListener;
    object.dispatchEvent = dispatchEvent;
  }

  function Element(tag) {
    this.tagName = String(tag).toUpperCase();
    this.nodeName = this.tagName;
    this.parentNode = null;
    this.children = [];
  }
  Element.prototype.appendChild = function (child) {
    if (child.parentNode)
      child.parentNode.removeChild(child);
    child.parentNode = this;
    this.children.push(child);
    return child;
  };
  Element.prototype.removeChild = function (child) {
    var at = this.children.indexOf(child);
    if (at >= 0) {
      this.children.splice(at, 1);
      child.parentNode = null;
    }
    return child;
  };
  makeTarget(Element.prototype);

  var document = {nodeName: '#document', readyState: 'loading', URL: url};
  makeTarget(document);
  document.createElement = function (tag) { return new Element(tag); };
  var html = new Element('html');
  html.parentNode = document;
  document.documentElement = html;
  document.head = html.appendChild(new Element('head'));
  document.body = html.appendChild(new Element('body'));

  function cloneForMessage(value, seen) {
    if (typeof value === 'function' || typeof value === 'symbol') {
      var error = new Error("Failed to execute 'postMessage' on 'Window': " + String(value) + ' could not be cloned.');
      error.name = 'DataCloneError';
      throw error;
    }
    if (value === null || typeof value !== 'object')
      return value;
    if (seen.has(value))
      return seen.get(value);
    if (value instanceof Date)
      return new Date(value.getTime());
    var copy = Array.isArray(value) ? [] : {};
    seen.set(value, copy);
    Object.keys(value).forEach(function (key) { copy[key] = cloneForMessage(value[key], seen); });
    return copy;
  }

  function postMessage(message, targetOrigin) {
    if (arguments.length < 1)
      throw new TypeError("Failed to execute 'postMessage' on 'Window': 1 argument required, but only 0 present.");
    var target = targetOrigin !== null && typeof targetOrigin === 'object' ? targetOrigin.targetOrigin : targetOrigin;
    target = target === undefined ? '/' : String(target);
    if (target !== '*' && target !== '/') {
      var parsed = /^([a-z][a-z0-9+.\-]*:\/\/[^\/?#]*)/i.exec(target);
      if (!parsed) {
        var error = new Error("Failed to execute 'postMessage' on 'Window': Invalid target origin '" + target +
                              "' in a call to 'postMessage'.");
        error.name = 'SyntaxError';
        throw error;
      }
      if (parsed[1].toLowerCase() !== origin) {
        native.log(4, "Failed to execute 'postMessage' on 'DOMWindow': The target origin provided ('" + target +
                          "') does not match the recipient window's origin ('" + origin + "').");
        return;
      }
    }
    var data = cloneForMessage(message, new Map());
    native.post(function () {
      var event = new MessageEvent('message', {origin: origin, source: window});
      event.data = data;
      dispatch(window, event);
    });
  }

  var timers = [];
  var nextTimer = 1;
  var order = 0;
  function schedule(fn, delay, args, repeat) {
    if (typeof fn !== 'function') {
      var code = String(fn);
      fn = function () { (0, eval)(code); };
    }
    delay = Number(delay);
    if (!(delay > 0))
      delay = 0;
    if (repeat && delay < 1)
      delay = 1;  // an interval of 0 would never let the clock move on
    var id = nextTimer++;
    timers.push({id: id, due: native.now() + delay, every: repeat ? delay : 0, fn: fn, args: args, order: ++order});
    return id;
  }
  function cancel(id) {
    id = Number(id);
    for (var i = 0; i < timers.length; ++i) {
      if (timers[i].id === id) {
        timers.splice(i, 1);
        return;
      }
    }
  }
  function earliest() {
    var best = -1;
    for (var i = 0; i < timers.length; ++i) {
      var t = timers[i];
      if (best < 0 || t.due < timers[best].due || (t.due === timers[best].due && t.order < timers[best].order))
        best = i;
    }
    return best;
  }

  function text(args) {
    return Array.prototype.map.call(args, function (a) {
      try { return String(a); } catch (e) { return Object.prototype.toString.call(a); }
    }).join(' ');
  }
  var console = {};
  [['debug', 1], ['log', 2], ['info', 2], ['warn', 3], ['error', 4]].forEach(function (entry) {
    console[entry[0]] = function () { native.log(entry[1], text(arguments)); };
  });

  var name = '';
  Object.defineProperty(window, 'name', {
    get: function () { return name; },
    set: function (value) { name = String(value); },
    enumerable: true,
    configurable: true
  });
  window.window = window;
  window.self = window;
  window.top = window;
  window.parent = window;
  window.document = document;
  window.location = {href: url, origin: origin};
  window.Event = Event;
  window.MessageEvent = MessageEvent;
  window.KeyboardEvent = KeyboardEvent;
  window.console = console;
  makeTarget(window);
  window.postMessage = postMessage;
  window.setTimeout = function setTimeout(fn, delay) {
    return schedule(fn, delay, Array.prototype.slice.call(arguments, 2), false);
  };
  window.setInterval = function setInterval(fn, delay) {
    return schedule(fn, delay, Array.prototype.slice.call(arguments, 2), true);
  };
  window.clearTimeout = function clearTimeout(id) { cancel(id); };
  window.clearInterval = function clearInterval(id) { cancel(id); };
  Date.now = function now() { return native.now(); };

  return {
    loaded: function () {
      document.readyState = 'interactive';
      dispatch(document, new Event('DOMContentLoaded', {bubbles: true}));
      document.readyState = 'complete';
      dispatch(window, new Event('load'));
    },
    nextDue: function () {
      var i = earliest();
      return i < 0 ? -1 : timers[i].due;
    },
    runNext: function () {
      var i = earliest();
      if (i < 0)
        return;
      var t = timers[i];
      if (t.every) {
        t.due += t.every;
        t.order = ++order;
      } else {
        timers.splice(i, 1);
      }
      try {
        t.fn.apply(window, t.args);
      } catch (e) {
        report(e);
      }
    },
    keydown: function (tag, keyIdentifier, keyCode) {
      var body = document.body;
      var target = String(tag).toLowerCase() === 'body' ? body : body.appendChild(new Element(tag));
      var init = {bubbles: true, cancelable: true, keyCode: keyCode};
      if (keyIdentifier)
        init.keyIdentifier = keyIdentifier;
      var event = new KeyboardEvent('keydown', init);
      dispatch(target, event);
      if (target !== body)
        body.removeChild(target);
      return event.defaultPrevented;
    }
  };
}))JS";

// A negative value means that nobody has asked for the time yet. The clock belongs to the process,
// so the pages of different contexts read the same time. Atomic because Now can race with itself
// on the first read.
std::atomic<double> g_now{-1};

// The script's way out to the process. One handler serves all three functions and tells them apart
// by name. The script receives it as an argument and does not put it on the window, so page code
// cannot find it there by name.
class Natives : public CefV8Handler {
 public:
  Natives(int browser_id, const std::string& url) : browser_id_(browser_id), url_(url) {}

  // Runs on the render thread while the calling page's context is current, which the "post" branch
  // relies on. "log" and "post" leave `retval` unset, as the script ignores their results.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    if (name == "now") {
      retval = CefV8Value::CreateDouble(Now());
      return true;
    }
    if (name == "log" && arguments.size() == 2) {
      // The script's levels are already CEF severities: console.debug passes 1, log and info 2,
      // warn 3, and error 4, which uncaught exceptions in listeners and timers use too. The source
      // is the page's URL and the line is 0, since the script passes no position.
      DeliverConsoleMessage(browser_id_, static_cast<cef_log_severity_t>(arguments[0]->GetIntValue()),
                            arguments[1]->GetStringValue().ToString(), url_, 0);
      return true;
    }
    // postMessage depends on this: its event must reach listeners after the calling script has
    // finished, not inside the call. The message is cloned before it gets here, so later changes
    // to the original do not show in the event.
    if (name == "post" && arguments.size() == 1 && arguments[0]->IsFunction()) {
      CefRefPtr<CefV8Value> function = arguments[0];
      // Taken now, because no context is current when the task runs and the function could not be
      // called without one.
      CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
      CefPostTask(TID_RENDERER, cef_base::Closure([function, context] {
                    // The page may have gone between the posting and the task. Its context is
                    // invalid then, and the function is dropped without running.
                    if (context->IsValid())
                      function->ExecuteFunctionWithContext(context, nullptr, CefV8ValueList());
                  }));
      return true;
    }
    // Reached by an unknown name or by arguments of the wrong number or kind, such as a "post"
    // without a function.
    return false;
  }

 private:
  const int browser_id_;
  // Fixed when the context is set up. Messages keep naming this URL even if the frame's changes
  // later.
  const std::string url_;

  IMPLEMENT_REFCOUNTING(Natives);
};

// Calls one function of the hooks object inside its context. Null stands for a context that is
// gone, a hook that is not there or a call that failed, so callers choose their own fallback.
// `hooks` is used unchecked: a caller of Install has to stop at a null result and not pass it on.
CefRefPtr<CefV8Value> CallHook(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks, const char* name,
                               const CefV8ValueList& arguments) {
  // A context that was not entered must not be exited, so this returns before the Exit below. Past
  // this point there is no early return, which keeps Enter and Exit paired.
  if (!context->IsValid() || !context->Enter())
    return nullptr;
  CefRefPtr<CefV8Value> hook = hooks->GetValue(name);
  CefRefPtr<CefV8Value> result = hook ? hook->ExecuteFunction(nullptr, arguments) : nullptr;
  context->Exit();
  return result;
}

}  // namespace

// Must run before the page's own scripts, which expect window, document and the timers to be
// there. The URL is read once, so location, document.URL and the origin that postMessage compares
// with stay as they are at this moment.
CefRefPtr<CefV8Value> Install(CefRefPtr<CefV8Context> context, int browser_id, CefRefPtr<CefFrame> frame) {
  const std::string url = frame->GetURL().ToString();
  CefRefPtr<CefV8Value> shim;
  CefRefPtr<CefV8Exception> exception;
  // The source is a function expression in parentheses, so evaluating it only yields the function
  // and changes nothing in the page yet. The context is entered last, when the function is there,
  // so a failure here leaves nothing to exit.
  if (!context->Eval(kShimSource, CefString(), 0, shim, exception) || !shim || !context->Enter())
    return nullptr;
  CefRefPtr<Natives> natives = new Natives(browser_id, url);
  // Objects and functions can only be created while a context is entered, so this and the call
  // below stand between Enter and Exit.
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
  for (const char* name : {"now", "log", "post"})
    object->SetValue(name, CefV8Value::CreateFunction(name, natives.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  // The order has to match the script's parameters: window, native, origin, url. The global itself
  // becomes the window, so what the script sets on it is visible to page code as plain globals.
  CefRefPtr<CefV8Value> hooks = shim->ExecuteFunction(
      nullptr, {context->GetGlobal(), object, CefV8Value::CreateString(OriginOf(url)), CefV8Value::CreateString(url)});
  context->Exit();
  // A script that threw gives no object. Null tells the caller that the page has no hooks and must
  // not be driven.
  return hooks && hooks->IsObject() ? hooks : nullptr;
}

// Call it once, after the page's scripts have run and added their listeners; a second call would
// fire the events again. The hook also sets readyState to "interactive" before this event, then to
// "complete", and dispatches "load" at the window.
void DispatchLoaded(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks) {
  CallHook(context, hooks, "loaded", {});
}

// A due time is the clock at scheduling plus the delay: setTimeout with 50 at clock 1000 is due at
// 1050. Of timers due at the same time, the one scheduled first counts as next.
double NextDue(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks) {
  CefRefPtr<CefV8Value> due = CallHook(context, hooks, "nextDue", {});
  // The hook answers -1 when there are no timers, and a failed call gives the same, so a loop over
  // the timers ends in both cases.
  return due && due->IsDouble() ? due->GetDoubleValue() : -1;
}

// The hook neither compares the due time with the clock nor moves the clock, so call SetNow with
// NextDue's answer first. A single timer is removed before its function runs. An interval is moved
// on from its due time, say from 1050 to 1100 for 50, also before the run, so its function can
// clear it. An interval below 1 counts as 1, or the clock would never advance.
void RunNext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks) {
  CallHook(context, hooks, "runNext", {});
}

// For a tag other than "body" the hook appends a temporary element to the body, dispatches there
// and removes it again, so listeners on the body, document and window see the event bubble. An
// empty `key_identifier` leaves the event without that property. False means not prevented, but
// also that the call failed.
bool KeyDown(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks, const std::string& tag,
             const std::string& key_identifier, int key_code) {
  if (!context->IsValid() || !context->Enter())
    return false;
  // Creating the values needs an entered context. CallHook enters it again by itself, so this pair
  // closes before the call.
  CefV8ValueList arguments = {CefV8Value::CreateString(tag), CefV8Value::CreateString(key_identifier),
                              CefV8Value::CreateInt(key_code)};
  context->Exit();
  CefRefPtr<CefV8Value> prevented = CallHook(context, hooks, "keydown", arguments);
  return prevented && prevented->GetBoolValue();
}

double Now() {
  double now = g_now.load();
  // Only the first call, or one after SetNow stored a negative number, reads the system clock.
  // From then on time stands still for the pages until SetNow moves it.
  if (now < 0) {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    double wall = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
    // The first to ask sets it; a racing second asker takes the first one's.
    if (g_now.compare_exchange_strong(now, wall))
      now = wall;
  }
  // A lost exchange has already written the winner's value into `now`. If two threads both read -1
  // and one stores 5000, the other fails with `now` at 5000 and returns that, not its own reading.
  return now;
}

// Changes only what later reads see. It runs no timers, and those already scheduled keep their due
// times.
void SetNow(double now_ms) {
  g_now.store(now_ms);
}

// The script compares the target origin of a postMessage, in lower case, with this exact text. A
// page whose origin is "null" therefore gets only messages sent to "*", to "/" or without a
// target, since a named target contains "://".
std::string OriginOf(const std::string& url) {
  UrlParts parts = SplitUrl(url);
  if (parts.scheme.empty() || parts.scheme == "file" || parts.host.empty())
    return "null";
  // The port stays unless it is the scheme's default.
  std::string origin = parts.scheme + "://" + parts.host;
  size_t start = url.find("//") + 2;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    std::string port = authority.substr(colon + 1);
    // A port is default only for its own scheme: 80 is dropped for "http" but kept for "https". A
    // colon with nothing after it adds no port.
    bool is_default = (parts.scheme == "http" && port == "80") || (parts.scheme == "https" && port == "443");
    if (!port.empty() && !is_default)
      origin += ":" + port;
  }
  return origin;
}

}  // namespace page_shim
}  // namespace cef_internal
