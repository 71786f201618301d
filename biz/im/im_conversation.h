// The client's one entry into conversations and groups. Callers on any thread pass plain arguments and two
// callbacks; every operation moves itself to the file-background thread, calls the engine there and turns
// engine errors into ErrorResult. The engine's conversation and group events reach screens through the
// facade's callback registries.
//
// Each group of operations lives in a file of its own: the lifecycle in im_conversation.cc, the registries
// and dispatchers in im_conversation_registry.cc, queries in im_conversation_query.cc, state updates in
// im_conversation_state.cc and the active conversation in im_conversation_active.cc.
#ifndef BIZ_IM_IM_CONVERSATION_H_
#define BIZ_IM_IM_CONVERSATION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/im/im_callback_registry.h"
#include "davidi/davidi.h"
#include "utility/singleton.h"

namespace biz {

class ErrorResult;
class IMConvListListener;
class IMConvChangeListener;
class IMGroupChangeListener;
class IMGroupMemberChangeListener;

using IMConvAddCallback = std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs)>;
using IMConvUpdateCallback = std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs)>;
using IMConvRemoveCallback = std::function<void(const std::vector<std::string>& cids)>;
using IMGroupDismissCallback = std::function<void(const std::vector<std::string>& cids)>;
using IMConvTopChangedCallback = std::function<void(const std::string& cid, int64_t top_rank)>;
using IMConvMemberCountChangedCallback = std::function<void(const std::string& cid, int64_t count)>;

class IMConversation : public utility::Singleton<IMConversation> {
 public:
  using FailureCallback = std::function<void(const ErrorResult& error)>;
  using DoneCallback = std::function<void()>;
  using ConversationCallback = std::function<void(const ostrel::yorb::OVXConversation& conv)>;
  using ConversationsCallback = std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs)>;
  using ConversationPageCallback =
      std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs, bool has_more)>;

  IMConversation();
  ~IMConversation();

  // Lifecycle. Attaches the listeners to the engine's services after IM sign-in; idempotent both ways.
  void Initialize();
  void UnInitialize();

  // Registration, synchronous, from any thread. A token already present keeps its callback.
  void AddConvCallback(uint64_t token, IMConvAddCallback conv_add_callback, IMConvUpdateCallback conv_update_callback,
                       IMConvRemoveCallback conv_remove_callback, IMGroupDismissCallback group_dissmiss_callback,
                       IMConvTopChangedCallback conv_top_changed_callback);
  void AddCallbackConvTopChanged(uint64_t token, IMConvTopChangedCallback conv_top_changed_callback);
  void AddCallbackConvMemberCountChanged(uint64_t token,
                                         IMConvMemberCountChangedCallback conv_member_count_changed_callback);
  // Removes the five callbacks of AddConvCallback; a member-count callback stays.
  void RemoveConvCallback(uint64_t token);
  void RemoveCallbackConvTopChanged(uint64_t token);
  void RemoveCallbackConvMemberCountChanged(uint64_t token);

  // Dispatchers: on the file-background thread (re-posted from elsewhere), every registered callback.
  void OnAddConversation(const std::vector<ostrel::yorb::OVXConversation>& convs);
  void OnRefreshConversation(const std::vector<ostrel::yorb::OVXConversation>& convs);
  void OnRemoveConversation(const std::vector<std::string>& cids);
  void OnDismissGroup(const std::vector<std::string>& cids);
  void OnConvTopChanged(const ostrel::yorb::OVXConversation& conv);
  void OnGroupMemberCountChanged(const std::string& cid, int64_t count);

  // Queries. Re-posted to the file-background thread unless noted; has-more is always false (one page from
  // offset 0 of `count`).
  void GetConversations(int count, const ConversationPageCallback& onSuccess, const FailureCallback& onFailure);
  // Hidden, kicked and dismissed conversations included.
  void GetAllConversations(int count, const ConversationPageCallback& onSuccess, const FailureCallback& onFailure);
  void GetConversationsById(const std::vector<std::string>& cids, const ConversationsCallback& onSuccess,
                            const FailureCallback& onFailure);
  void GetConversation(const std::string& cid, const ConversationCallback& onSuccess,
                       const FailureCallback& onFailure);
  // This device's record only: a cid it does not hold fails with 564.
  void GetLocalConversation(const std::string& cid, const ConversationCallback& onSuccess,
                            const FailureCallback& onFailure);
  // Answers on the engine's thread.
  void GetSubConversationsById(const std::string& cid, const ConversationsCallback& onSuccess,
                               const FailureCallback& onFailure);

  // State updates. Answers on the engine's thread.
  void ClearConversationRedPoint(const std::string& cId, const std::string& mid, const DoneCallback& onSuccess,
                                 const FailureCallback& onFailure);

  // Active conversation: the one the chat view shows. Runs on the caller's thread; showing a conversation
  // also clears its red point.
  void SetActiveCid(const std::string& cid, bool visible);
  std::string GetActiveCid();

  // Sorting is the engine's; this answers that it is not supported.
  void LocalSortConversation(const std::string& cid, int64_t value,
                             const std::function<void(int64_t, int64_t, int64_t)>& onSuccess,
                             const FailureCallback& onFailure);

 private:
  // The engine services taken by Initialize; empty before it, or when the engine offered none.
  std::shared_ptr<ostrel::yorb::OVXConvService> conv_service();
  std::shared_ptr<ostrel::yorb::OVXMultiConvService> multi_conv_service();
  std::shared_ptr<ostrel::yorb::OVXGroupService> group_service();
  std::shared_ptr<ostrel::yorb::OVXSearchService> search_service();

  bool initialize_ = false;
  std::shared_ptr<ostrel::yorb::OVXConvService> ovx_conv_service_;
  std::shared_ptr<ostrel::yorb::OVXMultiConvService> ovx_multi_conv_service_;
  std::shared_ptr<ostrel::yorb::OVXGroupService> ovx_group_service_;
  std::shared_ptr<ostrel::yorb::OVXSearchService> ovx_search_service_;
  // Guards the four services: the active conversation reads them off the file-background thread.
  std::mutex services_lock_;
  std::shared_ptr<IMConvListListener> conv_list_listener_;
  std::shared_ptr<IMConvChangeListener> conv_change_listener_;
  std::shared_ptr<IMGroupChangeListener> group_change_listener_;
  std::shared_ptr<IMGroupMemberChangeListener> group_member_change_listener_;
  IMCallbackRegistry<IMConvAddCallback> conv_add_callback_;
  IMCallbackRegistry<IMConvUpdateCallback> conv_update_callback_;
  IMCallbackRegistry<IMConvRemoveCallback> conv_remove_callback_;
  IMCallbackRegistry<IMGroupDismissCallback> group_dissmiss_callback_;
  IMCallbackRegistry<IMConvTopChangedCallback> conv_top_changed_callback_;
  IMCallbackRegistry<IMConvMemberCountChangedCallback> conv_member_count_changed_callback_;
  std::recursive_mutex active_cid_lock_;
  std::string active_cid_;
  // What the engine was last told, and which service was told: showing a conversation again after it was
  // hidden, or after a new sign-in, tells the engine anew.
  std::string engine_active_cid_;
  std::weak_ptr<ostrel::yorb::OVXConvService> engine_told_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_CONVERSATION_H_
