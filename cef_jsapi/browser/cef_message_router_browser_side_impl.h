// The one browser-side router. Its state lives on the UI thread; answers and cancels that arrive elsewhere
// are posted there, and every answer, also one given on the UI thread, is delivered by a posted task so that
// a handler may answer from inside OnQuery.
#ifndef CEF_JSAPI_BROWSER_CEF_MESSAGE_ROUTER_BROWSER_SIDE_IMPL_H_
#define CEF_JSAPI_BROWSER_CEF_MESSAGE_ROUTER_BROWSER_SIDE_IMPL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cef_jsapi/browser/cef_message_router_browser_side.h"
#include "include/base/cef_callback.h"

namespace client_zell {

// Pending queries kept per browser. A family that never answers (the platform family's invokeAPI), or a page
// whose answered queries stay pending until it navigates, would otherwise grow the map with every call of a
// long-lived page: past the bound the oldest answered record is let go without a word to the page (it has its
// answer), and only when none is answered is the oldest unanswered query cancelled.
const size_t kMaxPendingQueriesPerBrowser = 1000;

class CefMessageRouterBrowserSideImpl : public CefMessageRouterBrowserSide {
 public:
  class CallbackImpl : public Callback {
   public:
    CallbackImpl(CefRefPtr<CefMessageRouterBrowserSideImpl> router, int browser_id, int64_t query_id)
        : router_(router), browser_id_(browser_id), query_id_(query_id) {}

    void Success(CefRefPtr<CefListValue> result) override;
    void Failure(int error_code, const CefString& error_message) override;
    // UI thread; the callback answers nothing from then on.
    void Detach();

   private:
    // Off the UI thread it posts `again` there and answers false; on it, whether the callback is attached.
    bool ReadyToAnswer(cef_base::Closure again);

    CefRefPtr<CefMessageRouterBrowserSideImpl> router_;  // UI thread only; null once detached
    const int browser_id_;
    const int64_t query_id_;

    IMPLEMENT_REFCOUNTING(CallbackImpl);
  };

  // One query a handler took.
  struct BrowserQueryInfo {
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;  // replies go here
    int context_id = 0;
    int request_id = 0;
    CefRefPtr<CallbackImpl> callback;
    Handler* handler = nullptr;
    bool answered = false;  // a success reply went out
  };

  explicit CefMessageRouterBrowserSideImpl(const CefMessageRouterConfig& config);

  bool AddHandler(const CefString& sdk_name, Handler* handler) override;
  bool RemoveHandler(const CefString& sdk_name) override;
  void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) override;
  int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // UI thread; what the callbacks' posted tasks run.
  void OnCallbackSuccess(int browser_id, int64_t query_id, CefRefPtr<CefListValue> result);
  void OnCallbackFailure(int browser_id, int64_t query_id, int error_code, const CefString& error_message);

  // Lets a test start the id sequence anywhere.
  void SetLastQueryIdForTesting(int64_t id) { last_query_id_ = id; }

 private:
  typedef std::map<int64_t, std::unique_ptr<BrowserQueryInfo>> QueryMap;

  ~CefMessageRouterBrowserSideImpl() override;

  bool OnQueryMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message);
  void OnCancelMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);
  int64_t NextQueryId();
  void SendReply(CefRefPtr<CefFrame> frame, int context_id, int request_id, bool success,
                 CefRefPtr<CefListValue> result);
  void SendFailure(CefRefPtr<CefFrame> frame, int context_id, int request_id, int error_code,
                   const CefString& error_message);
  // Takes the query out of the map, dropping an inner map that becomes empty; null when not pending.
  std::unique_ptr<BrowserQueryInfo> TakeQuery(int browser_id, int64_t query_id);
  void CancelQuery(int64_t query_id, BrowserQueryInfo* info, bool notify_renderer);
  // Past the bound: lets go of the browser's oldest answered record, else cancels its oldest query.
  void DropOldestOf(int browser_id);
  // The step every cancel of a browser's or a handler's queries shares; the matches are collected first
  // because a handler told of a cancel may answer or start queries meanwhile.
  void CancelPendingFor(int browser_id, Handler* handler, bool notify_renderer);

  const CefString query_message_name_;
  const CefString cancel_message_name_;
  const CefString event_message_name_;
  int64_t last_query_id_ = 0;
  std::map<CefString, Handler*> handlers_;
  std::map<int, QueryMap> pending_queries_;

  IMPLEMENT_REFCOUNTING(CefMessageRouterBrowserSideImpl);
};

}  // namespace client_zell

#endif  // CEF_JSAPI_BROWSER_CEF_MESSAGE_ROUTER_BROWSER_SIDE_IMPL_H_
