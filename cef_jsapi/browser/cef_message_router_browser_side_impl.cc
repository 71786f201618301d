/*
 * Takes query messages from pages, offers each to the handler of its family and keeps a record of
 * the accepted ones in pending_queries_, by browser id and then query id. Answers return through
 * CallbackImpl, which posts a task carrying only those ids; the task looks the record up again, so
 * an answer to a query that has ended finds nothing and is dropped. Failure answers, cancels and
 * the per-browser bound take the record out with TakeQuery before acting on it, so only one of
 * them can finish a query. The maps have no lock and rely on the UI thread alone touching them.
 */
#include "cef_jsapi/browser/cef_message_router_browser_side_impl.h"

#include <algorithm>

#include "base/logging.h"
#include "cef_jsapi/browser/jsapi_origin_policy.h"
#include "cef_jsapi/cef_jsapi_protocol.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"

namespace client_zell {

namespace {

const int kCanceledCode = -1;
const char kCanceledMessage[] = "The query has been canceled";
// Cancels of every browser; real browser ids are positive.
const int kAllBrowsers = -1;

}  // namespace

CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(const CefMessageRouterConfig& config) {
  // Queries arrive and replies leave under this one name, so a router without it could neither
  // recognise a query nor answer it.
  if (config.jsapi_rpc_message_id.empty())
    return nullptr;
  return new CefMessageRouterBrowserSideImpl(config);
}

// CallbackImpl

bool CefMessageRouterBrowserSideImpl::CallbackImpl::ReadyToAnswer(cef_base::Closure again) {
  // router_ is read only past this test, which keeps it to the UI thread. `again` repeats the
  // whole answer call there, and that second pass sees whether the callback was detached in the
  // meantime.
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, again);
    return false;
  }
  return router_ != nullptr;
}

void CefMessageRouterBrowserSideImpl::CallbackImpl::Success(CefRefPtr<CefListValue> result) {
  // The posted rerun holds this reference, so the callback survives until then even if the handler
  // drops its own.
  CefRefPtr<CallbackImpl> self = this;
  if (!ReadyToAnswer([self, result] { self->Success(result); }))
    return;
  // An answer given inside OnQuery comes before the query's record is stored; a direct call here
  // would find no record and lose it. The task holds its own reference to the router, so a Detach
  // before it runs does no harm to the task itself.
  CefPostTask(TID_UI, cef_base::Closure([router = router_, browser_id = browser_id_, query_id = query_id_, result] {
                router->OnCallbackSuccess(browser_id, query_id, result);
              }));
}

void CefMessageRouterBrowserSideImpl::CallbackImpl::Failure(int error_code, const CefString& error_message) {
  CefRefPtr<CallbackImpl> self = this;
  // The capture copies the string behind the `error_message` reference, so the caller's string may
  // be gone when the rerun happens.
  if (!ReadyToAnswer([self, error_code, error_message] { self->Failure(error_code, error_message); }))
    return;
  CefPostTask(TID_UI, cef_base::Closure([router = router_, browser_id = browser_id_, query_id = query_id_, error_code,
                                         error_message] {
                router->OnCallbackFailure(browser_id, query_id, error_code, error_message);
              }));
  // Cleared only after the task took its own reference. A second Failure or a later Success now
  // stops at ReadyToAnswer, while a Success posted earlier still runs ahead of this failure.
  router_ = nullptr;
}

// Also breaks a reference cycle: the router's record holds the callback, and the callback holds
// the router.
void CefMessageRouterBrowserSideImpl::CallbackImpl::Detach() {
  CEF_REQUIRE_UI_THREAD();
  router_ = nullptr;
}

// The router

CefMessageRouterBrowserSideImpl::CefMessageRouterBrowserSideImpl(const CefMessageRouterConfig& config)
    : query_message_name_(config.jsapi_rpc_message_id),
      cancel_message_name_(config.jsapi_rpc_message_cancel_id),
      event_message_name_(config.jsapi_event_message_id) {}

// No handler is told and no page answered: the queries' records only let go of what they hold.
CefMessageRouterBrowserSideImpl::~CefMessageRouterBrowserSideImpl() = default;

bool CefMessageRouterBrowserSideImpl::AddHandler(const CefString& sdk_name, Handler* handler) {
  CEF_REQUIRE_UI_THREAD();
  // emplace leaves an existing entry untouched and reports false. The pointer is stored as it is,
  // so the handler must stay alive until RemoveHandler has returned.
  return handlers_.emplace(sdk_name, handler).second;
}

bool CefMessageRouterBrowserSideImpl::RemoveHandler(const CefString& sdk_name) {
  CEF_REQUIRE_UI_THREAD();
  auto entry = handlers_.find(sdk_name);
  if (entry == handlers_.end())
    return false;
  Handler* handler = entry->second;
  // The name goes first, so a query that comes in while the handler is being told of its cancels
  // is refused instead of reaching it again.
  handlers_.erase(entry);
  // Queries are matched by handler pointer, not by name: a handler registered under two names
  // loses the pending queries of both.
  CancelPendingFor(kAllBrowsers, handler, true);
  return true;
}

void CefMessageRouterBrowserSideImpl::CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) {
  CancelPendingFor(browser ? browser->GetIdentifier() : kAllBrowsers, handler, true);
}

int CefMessageRouterBrowserSideImpl::GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) {
  CEF_REQUIRE_UI_THREAD();
  int count = 0;
  for (const auto& browser_entry : pending_queries_) {
    if (browser && browser_entry.first != browser->GetIdentifier())
      continue;
    // Answered queries count too, since a success leaves the record in the map.
    for (const auto& query : browser_entry.second) {
      if (!handler || query.second->handler == handler)
        ++count;
    }
  }
  return count;
}

void CefMessageRouterBrowserSideImpl::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  // Handlers still hear OnQueryCanceled, and the records let go of their browser and frame
  // references, which CEF expects by the time a browser closes.
  CancelPendingFor(browser->GetIdentifier(), nullptr, false);
}

void CefMessageRouterBrowserSideImpl::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) {
  CancelPendingFor(browser->GetIdentifier(), nullptr, false);
}

void CefMessageRouterBrowserSideImpl::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  // Queries from subframes are cancelled as well, because a main-frame navigation discards the
  // whole frame tree.
  if (frame && frame->IsMain())
    CancelPendingFor(browser->GetIdentifier(), nullptr, false);
}

bool CefMessageRouterBrowserSideImpl::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                               CefProcessId source_process,
                                                               CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  const CefString name = message->GetName();
  if (name == query_message_name_)
    return OnQueryMessage(browser, frame, message);
  if (name == cancel_message_name_) {
    OnCancelMessage(browser, message);
    return true;
  }
  return false;
}

bool CefMessageRouterBrowserSideImpl::OnQueryMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> items = message->GetArgumentList();
  int context_id = 0;
  int request_id = 0;
  // The ids are read before anything else because a refusal is addressed with them; a message
  // without readable ids can only be logged.
  if (!get_cef_protocol_values(items, context_id, request_id)) {
    LOG(ERROR) << "get_cef_protocol_values() failed";
    return false;
  }
  CefString sdk_name;
  CefString api_name;
  if (!get_render_vonmir_protocol_values(items, sdk_name, api_name)) {
    LOG(ERROR) << "get_render_vonmir_protocol_values() failed";
    return false;
  }
  auto entry = handlers_.find(sdk_name);
  // The URL is that of the calling frame, so an embedded page is judged by its own address and not
  // by the page around it. An unknown family and a refused page get the same reply.
  if (entry == handlers_.end() || !IsJsapiCallAllowed(frame->GetURL().ToString(), sdk_name, api_name)) {
    SendFailure(frame, context_id, request_id, kCanceledCode, kCanceledMessage);
    return true;
  }
  Handler* handler = entry->second;
  CefRefPtr<CefListValue> arguments = get_render_argument_values(items);
  const int browser_id = browser->GetIdentifier();
  const int64_t query_id = NextQueryId();
  CefRefPtr<CallbackImpl> callback = new CallbackImpl(this, browser_id, query_id);
  if (!handler->OnQuery(browser, frame, query_id, api_name, arguments, callback.get())) {
    // The handler may have kept the callback or already answered through it. Detaching silences
    // later answers, and those already posted find no record, so the page gets just the refusal
    // below.
    callback->Detach();
    SendFailure(frame, context_id, request_id, kCanceledCode, kCanceledMessage);
    return true;
  }
  auto info = std::make_unique<BrowserQueryInfo>();
  info->browser = browser;
  info->frame = frame;
  info->context_id = context_id;
  info->request_id = request_id;
  info->callback = callback;
  info->handler = handler;
  QueryMap& queries = pending_queries_[browser_id];
  queries[query_id] = std::move(info);
  // Checked after the insert: the 1001st record is stored first, then one is dropped to return to
  // 1000.
  if (queries.size() > kMaxPendingQueriesPerBrowser)
    DropOldestOf(browser_id);
  return true;
}

// The map iterates in ascending id order, so the search yields the answered query with the lowest
// id. With ids 1 to 1001 pending and only 40 and 700 answered, 40 goes silently; with none
// answered, 1 goes and its page gets the failure reply.
void CefMessageRouterBrowserSideImpl::DropOldestOf(int browser_id) {
  const QueryMap& queries = pending_queries_[browser_id];
  auto oldest_answered =
      std::find_if(queries.begin(), queries.end(), [](const auto& query) { return query.second->answered; });
  const bool answered = oldest_answered != queries.end();
  // The id is copied out because TakeQuery erases the element the iterator points to.
  const int64_t oldest = answered ? oldest_answered->first : queries.begin()->first;
  std::unique_ptr<BrowserQueryInfo> dropped = TakeQuery(browser_id, oldest);
  // The page already had its answer: a refusal now would call its callback a second time.
  CancelQuery(oldest, dropped.get(), !answered);
}

void CefMessageRouterBrowserSideImpl::OnCancelMessage(CefRefPtr<CefBrowser> browser,
                                                      CefRefPtr<CefProcessMessage> message) {
  int context_id = 0;
  int request_id = 0;
  if (!get_cef_protocol_values(message->GetArgumentList(), context_id, request_id)) {
    LOG(ERROR) << "get_cef_protocol_values() failed";
    return;
  }
  const int browser_id = browser->GetIdentifier();
  auto browser_entry = pending_queries_.find(browser_id);
  if (browser_entry == pending_queries_.end())
    return;
  std::vector<int64_t> matches;
  for (const auto& query : browser_entry->second) {
    // Request id 0 stands for the whole context. With pending (context 3, request 1), (3, 2) and
    // (4, 1), a cancel of (3, 0) takes the first two, and a cancel of (3, 2) only the second.
    if (query.second->context_id != context_id || (request_id != 0 && query.second->request_id != request_id))
      continue;
    matches.push_back(query.first);
    if (request_id != 0)
      break;
  }
  // Works from ids, not iterators: OnQueryCanceled may change the map, and taking the last query
  // removes the browser's inner map as well. No reply is sent, as the page itself gave the query
  // up.
  for (int64_t query_id : matches) {
    std::unique_ptr<BrowserQueryInfo> info = TakeQuery(browser_id, query_id);
    if (info)
      CancelQuery(query_id, info.get(), false);
  }
}

// The first id is 1. After 9223372036854775807 comes -9223372036854775808, and after -1 comes 1.
int64_t CefMessageRouterBrowserSideImpl::NextQueryId() {
  // Wraps through the negative ids without the undefined signed overflow, and skips 0.
  int64_t next = static_cast<int64_t>(static_cast<uint64_t>(last_query_id_) + 1);
  if (next == 0)
    next = 1;
  last_query_id_ = next;
  return next;
}

// Sends back the context and request ids that came with the query; the router's own query id never
// leaves the browser process here.
void CefMessageRouterBrowserSideImpl::SendReply(CefRefPtr<CefFrame> frame, int context_id, int request_id, bool success,
                                                CefRefPtr<CefListValue> result) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(query_message_name_);
  CefRefPtr<CefListValue> items = message->GetArgumentList();
  add_cef_protocol_values(items, context_id, request_id);
  add_browser_vonmir_protocol_values(items, success, result);
  frame->SendProcessMessage(PID_RENDERER, message);
}

void CefMessageRouterBrowserSideImpl::SendFailure(CefRefPtr<CefFrame> frame, int context_id, int request_id,
                                                  int error_code, const CefString& error_message) {
  CefRefPtr<CefListValue> error = CefListValue::Create();
  // The error list is positional: code at 0, message at 1.
  error->SetInt(0, error_code);
  error->SetString(1, error_message);
  SendReply(frame, context_id, request_id, false, error);
}

void CefMessageRouterBrowserSideImpl::OnCallbackSuccess(int browser_id, int64_t query_id,
                                                        CefRefPtr<CefListValue> result) {
  CEF_REQUIRE_UI_THREAD();
  auto browser_entry = pending_queries_.find(browser_id);
  if (browser_entry == pending_queries_.end())
    return;
  auto query = browser_entry->second.find(query_id);
  if (query == browser_entry->second.end())
    return;
  BrowserQueryInfo& info = *query->second;
  // From now on DropOldestOf prefers this record and removes it without a reply.
  info.answered = true;
  SendReply(info.frame, info.context_id, info.request_id, true, result);
}

void CefMessageRouterBrowserSideImpl::OnCallbackFailure(int browser_id, int64_t query_id, int error_code,
                                                        const CefString& error_message) {
  CEF_REQUIRE_UI_THREAD();
  // Taking the record makes the failure final: nothing can answer or cancel this query afterwards.
  // Null means it ended while the task was waiting.
  std::unique_ptr<BrowserQueryInfo> info = TakeQuery(browser_id, query_id);
  if (!info)
    return;
  SendFailure(info->frame, info->context_id, info->request_id, error_code, error_message);
}

std::unique_ptr<CefMessageRouterBrowserSideImpl::BrowserQueryInfo> CefMessageRouterBrowserSideImpl::TakeQuery(
    int browser_id, int64_t query_id) {
  auto browser_entry = pending_queries_.find(browser_id);
  if (browser_entry == pending_queries_.end())
    return nullptr;
  auto query = browser_entry->second.find(query_id);
  if (query == browser_entry->second.end())
    return nullptr;
  // Ownership moves to the caller before the erase, so the browser, frame and callback references
  // last until the caller is done with them.
  std::unique_ptr<BrowserQueryInfo> info = std::move(query->second);
  browser_entry->second.erase(query);
  if (browser_entry->second.empty())
    pending_queries_.erase(browser_entry);
  return info;
}

// Expects a record already taken out of the map. An answer the handler gives from within
// OnQueryCanceled is therefore posted but finds nothing, and the page cannot get a second reply.
void CefMessageRouterBrowserSideImpl::CancelQuery(int64_t query_id, BrowserQueryInfo* info, bool notify_renderer) {
  if (notify_renderer)
    SendFailure(info->frame, info->context_id, info->request_id, kCanceledCode, kCanceledMessage);
  info->handler->OnQueryCanceled(info->browser, info->frame, query_id);
  info->callback->Detach();
}

void CefMessageRouterBrowserSideImpl::CancelPendingFor(int browser_id, Handler* handler, bool notify_renderer) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CefMessageRouterBrowserSideImpl> self = this;
    // The task keeps the router alive, but `handler` travels as a bare pointer; it is only
    // compared with the records' handlers, and OnQueryCanceled is called through the matching
    // record.
    CefPostTask(TID_UI, cef_base::Closure([self, browser_id, handler, notify_renderer] {
                  self->CancelPendingFor(browser_id, handler, notify_renderer);
                }));
    return;
  }
  if (pending_queries_.empty())
    return;
  std::vector<std::pair<int, int64_t>> matches;
  for (const auto& browser_entry : pending_queries_) {
    if (browser_id != kAllBrowsers && browser_entry.first != browser_id)
      continue;
    for (const auto& query : browser_entry.second) {
      if (!handler || query.second->handler == handler)
        matches.emplace_back(browser_entry.first, query.first);
    }
  }
  for (const auto& match : matches) {
    // Null when an earlier OnQueryCanceled in this loop led to this query being cancelled already.
    std::unique_ptr<BrowserQueryInfo> info = TakeQuery(match.first, match.second);
    if (info)
      CancelQuery(match.second, info.get(), notify_renderer);
  }
}

}  // namespace client_zell
