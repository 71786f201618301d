/*
 * Ties the facade to the engine's services for the length of one sign-in. Initialize attaches the
 * listeners and stores the service pointers; UnInitialize detaches them, forgets the active
 * conversation and drops the pointers. Both move to the file-background thread, so their tests and
 * changes of initialize_ follow one another there without a lock. The pointers are read from other
 * threads too and are therefore reached through accessors that lock.
 */
#include "biz/im/im_conversation.h"

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation_listener.h"
#include "biz/im/im_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

// The listeners are made once and serve every sign-in, so the objects handed to the Remove calls
// are the ones that were added.
IMConversation::IMConversation()
    : conv_list_listener_(std::make_shared<IMConvListListener>()),
      conv_change_listener_(std::make_shared<IMConvChangeListener>()),
      group_change_listener_(std::make_shared<IMGroupChangeListener>()),
      group_member_change_listener_(std::make_shared<IMGroupMemberChangeListener>()) {}

IMConversation::~IMConversation() = default;

void IMConversation::Initialize() {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::Initialize, &IMConversation::Instance()))
    return;
  LOG(INFO) << "IMConversation::Initialize()";
  // A repeated call ends here, otherwise the same listeners would be added a second time.
  if (initialize_)
    return;
  IMService& service = IMService::Instance();
  std::shared_ptr<ostrel::yorb::OVXConvService> conv_service = service.GetOVXConvService();
  if (conv_service) {
    conv_service->AddConvListListener(conv_list_listener_);
    conv_service->AddConvChangeListener(conv_change_listener_);
  }
  std::shared_ptr<ostrel::yorb::OVXGroupService> group_service = service.GetOVXGroupService();
  if (group_service) {
    group_service->AddGroupChangeListener(group_change_listener_);
    group_service->AddGroupMemberChangeListener(group_member_change_listener_);
  }
  std::shared_ptr<ostrel::yorb::OVXMultiConvService> multi_conv_service = service.GetMultiConvService();
  std::shared_ptr<ostrel::yorb::OVXSearchService> search_service = service.GetOVXSearchService();
  {
    // The engine calls above are made without the lock; it covers just the four assignments, so
    // readers wait only briefly.
    std::lock_guard<std::mutex> lock(services_lock_);
    ovx_conv_service_ = conv_service;
    ovx_group_service_ = group_service;
    ovx_multi_conv_service_ = multi_conv_service;
    ovx_search_service_ = search_service;
  }
  // Set even when the engine offered no service: a later Initialize then returns early until
  // UnInitialize has run.
  initialize_ = true;
}

void IMConversation::UnInitialize() {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UnInitialize, &IMConversation::Instance()))
    return;
  LOG(INFO) << "IMConversation::UnInitialize()";
  if (!initialize_)
    return;
  initialize_ = false;
  // Must precede the resets below, because it finds the services through the accessors. It must
  // also stay outside services_lock_, which those accessors take and which is not recursive:
  // calling it under that lock would deadlock.
  DetachEngineListeners();
  {
    // The chat view that showed it went with the user.
    std::lock_guard<std::recursive_mutex> lock(active_cid_lock_);
    active_cid_.clear();
    engine_active_cid_.clear();
    engine_told_.reset();
  }
  // The services hold the user's engine session: kept here, it would outlive the sign-out and go only with
  // this object at process exit, while its thread still runs.
  std::lock_guard<std::mutex> lock(services_lock_);
  // Drops only this object's references; an operation already holding a copy keeps its service
  // alive until it lets go.
  ovx_conv_service_.reset();
  ovx_group_service_.reset();
  ovx_multi_conv_service_.reset();
  ovx_search_service_.reset();
}

void IMConversation::DetachEngineListeners() {
  // The local variable hides the method of the same name, hence the explicit this->. Without a
  // stored service the removal is skipped.
  std::shared_ptr<ostrel::yorb::OVXConvService> conv_service = this->conv_service();
  if (conv_service) {
    conv_service->RemoveConvListListener(conv_list_listener_);
    conv_service->RemoveConvChangeListener(conv_change_listener_);
  }
  std::shared_ptr<ostrel::yorb::OVXGroupService> group_service = this->group_service();
  if (group_service) {
    group_service->RemoveGroupChangeListener(group_change_listener_);
    group_service->RemoveGroupMemberChangeListener(group_member_change_listener_);
  }
}

void IMConversation::LocalSortConversation(const std::string& cid, int64_t value,
                                           const std::function<void(int64_t, int64_t, int64_t)>& onSuccess,
                                           const FailureCallback& onFailure) {
  // Answers on the caller's thread before returning; the other arguments go unused.
  if (onFailure)
    onFailure(ErrorResult(BIZ_ERROR_NOT_SUPPORT, "LocalSortConversation not supported"));
}

// Like the three accessors below, returns a counted copy made under the lock, so the service
// outlives a concurrent UnInitialize for as long as the caller holds it. Test it for null, and
// take it once per operation: a second call may find it gone.
std::shared_ptr<ostrel::yorb::OVXConvService> IMConversation::conv_service() {
  std::lock_guard<std::mutex> lock(services_lock_);
  return ovx_conv_service_;
}

std::shared_ptr<ostrel::yorb::OVXMultiConvService> IMConversation::multi_conv_service() {
  std::lock_guard<std::mutex> lock(services_lock_);
  return ovx_multi_conv_service_;
}

std::shared_ptr<ostrel::yorb::OVXGroupService> IMConversation::group_service() {
  std::lock_guard<std::mutex> lock(services_lock_);
  return ovx_group_service_;
}

std::shared_ptr<ostrel::yorb::OVXSearchService> IMConversation::search_service() {
  std::lock_guard<std::mutex> lock(services_lock_);
  return ovx_search_service_;
}

}  // namespace biz
