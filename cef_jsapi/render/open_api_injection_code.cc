// The open-API page script. Open-platform web applications talk to their container with window.postMessage;
// this script is that container inside the page: requests to the container origin become
// vonmir.platform.invokeAPI calls, and the client's "openapi.event.emit" answers come back as "message" events
// from the container origin. The origin is the app-scheme origin of the client's own local content.
#include <string>

#include "biz/biz_others/web_constants.h"
#include "cef_jsapi/render/cef_message_router_renderer_side_impl.h"

namespace client_zell {

namespace {

const char kScriptHead[] = R"JS((function() {
  var nativePostMessage = window.postMessage;
  var containerOrigin = ')JS";

const char kScriptBody[] = R"JS(';
  var initMsgId = Date.now();
  var initSucceeded = false;
  var initTimer = null;

  window.name = JSON.stringify({
    hostOrigin: containerOrigin,
    containerId: vonmir.app.getBrowserId(),
    hostVersion: vonmir.app.getVersion(),
    language: ''
  });

  window.postMessage = function(message, targetOrigin) {
    if (targetOrigin !== containerOrigin) {
      return nativePostMessage.apply(window, arguments);
    }
    if (message === null || typeof message !== 'object') {
      return;
    }
    if (message.type === 'request' || message.type === undefined) {
      var body = message.body;
      if (body && body.agentId !== undefined) {
        body.agentId = String(body.agentId);
      }
      var msgId = message.msgId;
      var methodName = message.methodName;
      if (methodName === 'biz.util.openSlidePanel') {
        setTimeout(function() {
          vonmir.platform.invokeAPI(msgId, methodName, body);
        }, 50);
      } else {
        vonmir.platform.invokeAPI(msgId, methodName, body);
      }
    } else if (message.type === 'response' && message.msgId === initMsgId) {
      initSucceeded = true;
      if (initTimer !== null) {
        clearInterval(initTimer);
        initTimer = null;
      }
    }
  };

  function dispatchFromContainer(data) {
    window.dispatchEvent(new MessageEvent('message', {data: data, origin: containerOrigin, source: window}));
  }

  vonmir.event.register(function(eventName, data) {
    if (eventName === 'openapi.event.emit') {
      dispatchFromContainer(data);
    }
  });

  function dispatchInit() {
    dispatchFromContainer({
      type: 'request',
      msgId: initMsgId,
      containerId: 11111111,
      methodName: 'SYS_openAPIContainerInit',
      body: {}
    });
  }

  window.addEventListener('DOMContentLoaded', function() {
    initTimer = setInterval(dispatchInit, 50);
    dispatchInit();
  });

  window.addEventListener('keydown', function(event) {
    var target = event.target;
    var tag = target && target.tagName ? String(target.tagName).toLowerCase() : '';
    if (tag !== 'body') {
      return;
    }
    var key = event.keyIdentifier !== undefined ? event.keyIdentifier : event.keyCode;
    if (key === 'U+0008' || key === 'Backspace' || key === 8) {
      event.preventDefault();
    }
  }, true);

  console.log('injected');
})();
)JS";

}  // namespace

// The web constants are built before this, in this unit too.
CefString CEF_V8_OPENAPI_INJECTION_CODE =
    CefString(kScriptHead + biz::SCHEME_APP + "://" + biz::DOMAIN_DESKTOP_VONMIR + kScriptBody);

}  // namespace client_zell
