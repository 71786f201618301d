#include "vonmir_mvvm/ui_base/jsapi_pivot.h"

#include <iostream>
#include <utility>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace vonmir_jsapi_pivot {

JSApiPivotBase::JSApiPivotBase() : link_(std::make_shared<Link>()) {
  link_->receiver = this;
}

JSApiPivotBase::~JSApiPivotBase() {
  {
    // Waits for a posted task that is using the receiver right now.
    std::lock_guard<std::mutex> hold(link_->mutex);
    link_->receiver = nullptr;
  }
  JSApiPivotCore::Instance().removeObject(this);
}

void JSApiPivotBase::PostWithReceiver(std::function<void(JSApiPivotBase*)> work) {
  std::shared_ptr<Link> link = link_;
  CefPostTask(TID_UI, [link, work] {
    std::lock_guard<std::mutex> hold(link->mutex);
    if (link->receiver)
      work(link->receiver);
  });
}

void JSApiPivotBase::setBrowserId(CEFBROWSERID browser_id) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostWithReceiver([browser_id](JSApiPivotBase* receiver) { receiver->browser_id_ = browser_id; });
    return;
  }
  browser_id_ = browser_id;
}

CEFBROWSERID JSApiPivotBase::getBrowserId() {
  return browser_id_;
}

JSApiPivotCore& JSApiPivotCore::Instance() {
  static JSApiPivotCore core;
  return core;
}

JSApiPivotCore::JSApiPivotCore() = default;

JSApiPivotCore::~JSApiPivotCore() = default;

void JSApiPivotCore::addObject(JSApiPivotBase* obj) {
  if (!obj)
    return;
  // The id is read on the UI thread: a setBrowserId() posted just before has run by then.
  if (!CefCurrentlyOn(TID_UI)) {
    obj->PostWithReceiver([this](JSApiPivotBase* receiver) { addObject(receiver); });
    return;
  }
  CEFBROWSERID browser_id = obj->getBrowserId();
  if (browser_id == kInvalidID)
    return;
  obj_map_[browser_id] = obj;
}

void JSApiPivotCore::removeObject(JSApiPivotBase* obj) {
  if (!obj)
    return;
  CEFBROWSERID browser_id = obj->getBrowserId();
  if (!CefCurrentlyOn(TID_UI)) {
    // Only the pointer's value travels: the receiver may be destroyed before this runs.
    CefPostTask(TID_UI, [this, browser_id, obj] { eraseIfHeld(browser_id, obj); });
    return;
  }
  // Every registration it holds, also one left under an earlier id: on the UI thread the receiver still lives,
  // and nothing must dispatch to it once it is freed.
  for (auto it = obj_map_.begin(); it != obj_map_.end();) {
    if (it->second == obj)
      it = obj_map_.erase(it);
    else
      ++it;
  }
}

void JSApiPivotCore::eraseIfHeld(CEFBROWSERID browser_id, JSApiPivotBase* obj) {
  auto found = obj_map_.find(browser_id);
  if (found != obj_map_.end() && found->second == obj)
    obj_map_.erase(found);
}

void JSApiPivotCore::NotifyEvent(int event, client_zell::VariantPtr args, CEFBROWSERID browser_id, int thread_id,
                                 SuccessCallBack success, FailureCallBack failure) {
  std::cout << "JSApiPivotCore::NotifyEvent ----------- " << event << " " << browser_id << std::endl;
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, [this, event, args, browser_id, thread_id, success, failure] {
      NotifyEvent(event, args, browser_id, thread_id, success, failure);
    });
    return;
  }
  auto found = obj_map_.find(browser_id);
  if (found == obj_map_.end())
    return;
  std::cout << "JSApiPivotCore::NotifyEvent ----------- dispatch" << std::endl;
  found->second->onEvent(event, args, browser_id, thread_id, success, failure);
}

}  // namespace vonmir_jsapi_pivot
