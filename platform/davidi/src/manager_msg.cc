// Message, search, media and request operations of a manager.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>

#include "controls.h"
#include "log.h"
#include "manager_core.h"
#include "util.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

OVXError NotConnected() {
  return ClientError(OVX_ERR_CODE_NOT_CONNECTED, "not connected");
}
OVXError NoConversation() {
  return ClientError(OVX_ERR_CODE_NOT_FOUND, "conversation not found");
}
OVXError NoMessage() {
  return ClientError(OVX_ERR_CODE_NOT_FOUND, "message not found");
}

bool MatchesFilter(const OVXMessage& msg, const OVXMsgFilter& filter) {
  if (filter.filter_recall && msg.is_recall)
    return false;
  if (filter.content.empty())
    return true;
  for (const OVXMsgContentFilter& wanted : filter.content) {
    if (wanted.content_type != msg.content.content_type)
      continue;
    if (msg.content.content_type != CONTENT_TYPE_CUSTOM || wanted.custom_content_type.empty() ||
        wanted.custom_content_type == std::to_string(msg.content.custom_content.type)) {
      return true;
    }
  }
  return false;
}

// The text a search looks at: the business text the application stored, else the message's own text.
std::string SearchableText(const OVXMessage& msg) {
  if (!msg.biz_info.biz_text.empty())
    return msg.biz_info.biz_text;
  const OVXMsgContent& content = msg.content;
  switch (content.content_type) {
    case CONTENT_TYPE_TEXT:
      return content.text_content.text;
    case CONTENT_TYPE_STRUCT: {
      std::string text;
      for (const OVXMsgStructElement& element : content.struct_content.elements) {
        if (element.element_type == ELEMENT_TYPE_TEXT)
          text += element.text_content.text;
        if (element.element_type == ELEMENT_TYPE_UID)
          text += "@" + element.uid_element.default_nick;
      }
      return text;
    }
    case CONTENT_TYPE_LINK:
      return content.link_content.title;
    case CONTENT_TYPE_CUSTOM:
      return content.custom_content.title.empty() ? content.custom_content.summary : content.custom_content.title;
    default:
      return std::string();
  }
}

// Which of `list` (oldest first) lie before (or after, `forward`) `cursor`; -1 is the newest end.
std::vector<OVXMessage> Window(const std::vector<OVXMessage>& list, int64_t cursor, bool forward) {
  std::vector<OVXMessage> range;
  for (const OVXMessage& msg : list) {
    bool in = forward ? cursor >= 0 && msg.created_at > cursor : cursor < 0 || msg.created_at < cursor;
    if (in)
      range.push_back(msg);
  }
  return range;
}

std::vector<OVXMessage> Nearest(const std::vector<OVXMessage>& range, int32_t count, bool forward) {
  size_t take = std::min(range.size(), static_cast<size_t>(std::max(count, 0)));
  return forward ? std::vector<OVXMessage>(range.begin(), range.begin() + take)
                 : std::vector<OVXMessage>(range.end() - take, range.end());
}

// The page of a conversation's messages (oldest first, in time order) before (or after, `forward`) `cursor`, -1
// being the newest end: found by its bounds, so that only its own messages are copied whatever the history.
std::vector<OVXMessage> LocalPage(const std::vector<std::unique_ptr<OVXMessage>>& list, int64_t cursor, int32_t count,
                                  bool forward, bool* has_more) {
  auto first = list.begin();
  auto last = list.end();
  if (forward) {
    first = cursor < 0 ? list.end()
                       : std::upper_bound(list.begin(), list.end(), cursor,
                                          [](int64_t key, const auto& msg) { return key < msg->created_at; });
  } else if (cursor >= 0) {
    last = std::lower_bound(list.begin(), list.end(), cursor,
                            [](const auto& msg, int64_t key) { return msg->created_at < key; });
  }
  const size_t take = std::min(static_cast<size_t>(last - first), static_cast<size_t>(std::max(count, 0)));
  *has_more = static_cast<size_t>(last - first) > take;
  if (forward)
    last = first + take;
  else
    first = last - take;
  std::vector<OVXMessage> page;
  page.reserve(take);
  for (auto it = first; it != last; ++it)
    page.push_back(**it);
  return page;
}

}  // namespace

// The engine's side of one pre-send request.
class ManagerCore::PreSendListener : public OVXMsgHookPreSendMsgListener {
 public:
  PreSendListener(std::weak_ptr<ManagerCore> core, std::string cid, std::string localid, OVXMsgXpnPush xpn_push)
      : core_(std::move(core)), cid_(std::move(cid)), localid_(std::move(localid)), xpn_push_(std::move(xpn_push)) {}

  void OnStart() override {}
  void OnProgress(double progress) override {}
  void OnSuccess(const OVXMsgHookPreSendMsgResult& result, bool is_changed) override {
    std::shared_ptr<ManagerCore> core = core_.lock();
    if (answered_.exchange(true) || !core)
      return;
    bool own_push = !result.xpn_push.template_id.empty() || !result.xpn_push.sender_nick.empty();
    OVXMsgXpnPush push = own_push ? result.xpn_push : xpn_push_;
    std::string cid = cid_;
    std::string localid = localid_;
    OVXMessage prepared = result.msg;
    core->PostTask([core, cid, localid, prepared, push] { core->SendPrepared(cid, localid, prepared, push, nullptr); });
  }
  void OnFailure(const OVXError& error) override {
    std::shared_ptr<ManagerCore> core = core_.lock();
    if (answered_.exchange(true) || !core)
      return;
    std::string cid = cid_;
    std::string localid = localid_;
    core->PostTask(
        [core, cid, localid, error] { core->SendPrepared(cid, localid, OVXMessage(), OVXMsgXpnPush(), &error); });
  }

 private:
  std::weak_ptr<ManagerCore> core_;
  std::string cid_;
  std::string localid_;
  OVXMsgXpnPush xpn_push_;
  std::atomic<bool> answered_{false};
};

// ---------------------------------------------------------------------------------------------------------------
// Sending

OVXMessage ManagerCore::StoreOutgoing(const OVXMsgSendMessage& record, OVXConversation* conv, bool* unhidden) {
  OVXMessage msg;
  msg.cid = record.cid;
  msg.localid = NewLocalId();
  msg.sender = user_;
  msg.created_at = NowMs();
  msg.is_read = true;
  msg.status = SEND_STATUS_SENDING;
  msg.display_style = DISPLAY_STYLE_USER;
  msg.content = record.content;
  msg.extension = record.extension;
  msg.local_extension = record.local_extension;
  InsertMessage(msg);
  *unhidden = conv->status == CONV_STATUS_HIDE;
  if (*unhidden)
    conv->status = CONV_STATUS_NORMAL;
  RefreshLastMessage(msg.cid, false);
  return msg;
}

void ManagerCore::Send(const OVXMsgSendMessage& record, const OVXProgressCallback& progress, MsgReply reply) {
  OVXError error;
  OVXConversation* conv = EnsureConv(record.cid, &error);
  if (!conv)
    return reply.Fail(error);
  bool unhidden = false;
  OVXMessage msg = StoreOutgoing(record, conv, &unhidden);
  send_params_[msg.localid] = std::make_pair(record.xpn_push, record.receivers);

  msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnAddedMessages({OVXNewMessage{msg, NEW_MESSAGE_TYPE_SEND}}); });
  if (unhidden)
    NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {msg.cid});
  NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {msg.cid});
  StartSend(msg, record.xpn_push, record.receivers, progress, reply);
}

void ManagerCore::StartSend(OVXMessage msg, const OVXMsgXpnPush& xpn_push, const std::vector<OVXUserId>& receivers,
                            const OVXProgressCallback& progress, MsgReply reply) {
  sending_.insert(msg.localid);
  QueuedSend queued;
  queued.localid = msg.localid;
  queued.receivers = receivers;
  queued.progress = progress;
  queued.reply = reply;
  send_line_[msg.cid].push_back(std::move(queued));
  std::shared_ptr<OVXMsgServiceHook> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = hook_;
  }
  if (!hook)
    return SendPrepared(msg.cid, msg.localid, msg, xpn_push, nullptr);
  auto listener = std::make_shared<PreSendListener>(weak_from_this(), msg.cid, msg.localid, xpn_push);
  hook->PreSendMessage(msg, listener);
}

void ManagerCore::SendPrepared(const std::string& cid, const std::string& localid, const OVXMessage& prepared,
                               const OVXMsgXpnPush& xpn_push, const OVXError* error) {
  auto line = send_line_.find(cid);
  if (line == send_line_.end())
    return;
  for (QueuedSend& queued : line->second) {
    if (queued.localid != localid || queued.answered)
      continue;
    queued.answered = true;
    queued.refused = error != nullptr;
    if (error)
      queued.error = *error;
    queued.prepared = prepared;
    queued.xpn_push = xpn_push;
    break;
  }
  PostReadySends(cid);
}

void ManagerCore::PostReadySends(const std::string& cid) {
  // The hook answers each send when it is done with it, in any order; the server gets them in the order made.
  for (;;) {
    auto line = send_line_.find(cid);
    if (line == send_line_.end())
      return;
    if (line->second.empty()) {
      send_line_.erase(line);
      return;
    }
    // A send whose media are on their way holds back those made after it.
    if (!line->second.front().answered || uploading_lines_.count(cid))
      return;
    QueuedSend next = std::move(line->second.front());
    line->second.pop_front();
    if (next.refused) {
      FailSend(cid, next.localid, next.error, next.reply);
    } else {
      ContinueSend(cid, next.localid, next.prepared, next.xpn_push, next.receivers, next.progress, next.reply);
    }
  }
}

void ManagerCore::ContinueSend(const std::string& cid, const std::string& localid, const OVXMessage& prepared,
                               const OVXMsgXpnPush& xpn_push, const std::vector<OVXUserId>& receivers,
                               const OVXProgressCallback& progress, MsgReply reply) {
  if (!FindByLocalId(cid, localid, prepared.created_at)) {
    sending_.erase(localid);
    return reply.Fail(ClientError(OVX_ERR_CODE_CANCELLED, "the message was deleted before it was sent"));
  }
  OVXMessage outgoing = prepared;
  outgoing.cid = cid;
  outgoing.localid = localid;
  outgoing.sender = user_;
  if (status() != CS_AUTHED)
    return FailSend(cid, localid, NotConnected(), reply);
  if (!MediaToUpload(&outgoing).empty()) {
    // The media go beside the manager's thread, which answers every other call meanwhile; the conversation's
    // later sends wait, so that they leave after this one.
    uploading_lines_.insert(cid);
    std::shared_ptr<ManagerCore> self = shared_from_this();
    RunUpload([self, cid, localid, outgoing, xpn_push, receivers, progress, reply] {
      OVXMessage uploaded = outgoing;
      OVXError error;
      const bool stored = self->UploadMedia(&uploaded, progress, &error);
      self->PostTask([self, cid, localid, uploaded, stored, error, xpn_push, receivers, progress, reply] {
        self->uploading_lines_.erase(cid);
        if (!stored) {
          self->FailSend(cid, localid, error, reply);
        } else if (!self->FindByLocalId(cid, localid, uploaded.created_at)) {
          self->sending_.erase(localid);
          reply.Fail(ClientError(OVX_ERR_CODE_CANCELLED, "the message was deleted before it was sent"));
        } else {
          self->PostSend(cid, localid, uploaded, xpn_push, receivers, progress, reply);
        }
        self->PostReadySends(cid);
      });
    });
    return;
  }
  PostSend(cid, localid, outgoing, xpn_push, receivers, progress, reply);
}

void ManagerCore::PostSend(const std::string& cid, const std::string& localid, OVXMessage outgoing,
                           const OVXMsgXpnPush& xpn_push, const std::vector<OVXUserId>& receivers,
                           const OVXProgressCallback& progress, MsgReply reply) {
  // A post repeated after a lost answer is known by this key and stored once.
  outgoing.localid = store_key_ + "/" + localid;
  std::weak_ptr<ManagerCore> weak = weak_from_this();
  // Tests hold the server's answer, or lose it, once the server has the message.
  const Controls::Action answer = Controls::Get().Take("PostAnswer", user_.uid);
  link_->PostMessageAsync(
      this, user_, outgoing, receivers, xpn_push,
      [weak, cid, localid, outgoing, receivers, xpn_push, progress, reply, answer](const PostOutcome& given) {
        PostOutcome outcome = given;
        if (answer.kind == Controls::Action::kFail) {
          outcome.ok = false;
          outcome.sign_in_again = false;
          outcome.error = answer.error;
        }
        auto deliver = [weak, cid, localid, outgoing, receivers, xpn_push, progress, reply, outcome] {
          std::shared_ptr<ManagerCore> self = weak.lock();
          if (!self)
            return;
          auto finish = [self, cid, localid, outgoing, receivers, xpn_push, progress, reply, outcome] {
            self->FinishSend(cid, localid, outgoing, receivers, xpn_push, progress, reply, outcome);
          };
          // The link of this process answers at once; the server program's answers come on the link's thread.
          if (self->runner_.RunsTasksOnCurrentThread())
            finish();
          else
            self->PostTask(finish);
        };
        if (answer.kind == Controls::Action::kHold)
          return Controls::Get().Park("PostAnswer", deliver);
        deliver();
      });
}

OVXMessage* ManagerCore::AdoptOwnCopy(const OVXMessage& msg) {
  const std::string prefix = store_key_ + "/";
  if (msg.sender.uid != user_.uid || msg.mid.empty() || msg.localid.compare(0, prefix.size(), prefix) != 0)
    return nullptr;
  OVXMessage* local = FindByLocalId(msg.cid, msg.localid.substr(prefix.size()));
  if (!local || !local->mid.empty())
    return nullptr;
  local->mid = msg.mid;
  local->created_at = msg.created_at;
  local->status = SEND_STATUS_SENT_SUCCESS;
  local->receiver_count = msg.receiver_count;
  local->unread_count = msg.unread_count;
  local->is_recall = msg.is_recall;
  send_params_.erase(local->localid);
  MarkDirty();
  return RepositionMessage(msg.cid, local);
}

void ManagerCore::FinishSend(const std::string& cid, const std::string& localid, const OVXMessage& outgoing,
                             const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push,
                             const OVXProgressCallback& progress, MsgReply reply, PostOutcome outcome) {
  if (outcome.sign_in_again) {
    outcome.ok = link_->PostMessage(this, user_, outgoing, receivers, xpn_push, &outcome.sent, &outcome.error);
  }
  if (!outcome.ok)
    return FailSend(cid, localid, outcome.error, reply);
  sending_.erase(localid);
  const SentMessage& sent = outcome.sent;
  OVXMessage* local = FindByLocalId(cid, localid, outgoing.created_at);
  if (!local)
    return reply.Fail(ClientError(OVX_ERR_CODE_CANCELLED, "the message was deleted while it was sent"));
  local->content = outgoing.content;
  local->extension = outgoing.extension;
  local->local_extension = outgoing.local_extension;
  local->mid = sent.mid;
  local->created_at = sent.created_at;
  local->status = SEND_STATUS_SENT_SUCCESS;
  local->receiver_count = sent.receiver_count;
  local->unread_count = sent.receiver_count;
  OVXMessage done = *RepositionMessage(cid, local);
  send_params_.erase(localid);
  RefreshLastMessage(cid, true);
  MarkDirty();
  Log(OVX_LOG_INFO, "message " + sent.mid + " sent to " + cid);

  if (progress)
    progress(1.0);
  reply.Ok(done);
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgStatusChanged, {done});
  msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnStoredMessages({done}); });
  NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
}

void ManagerCore::FailSend(const std::string& cid, const std::string& localid, const OVXError& error, MsgReply reply) {
  Log(OVX_LOG_WARNING, "send to " + cid + " failed: " + std::to_string(error.code));
  sending_.erase(localid);
  OVXMessage* local = FindByLocalId(cid, localid);
  if (!local)
    return reply.Fail(error);
  // The server's copy came back while the answer was lost: the message is sent.
  if (!local->mid.empty())
    return reply.Ok(*local);
  local->status = SEND_STATUS_SEND_FAIL;
  OVXMessage copy = *local;
  RefreshLastMessage(cid, false);
  MarkDirty();
  reply.Fail(error);
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgStatusChanged, {copy});
}

std::vector<std::pair<std::string*, std::string*>> ManagerCore::MediaToUpload(OVXMessage* msg) {
  std::vector<std::pair<std::string*, std::string*>> uploads;  // (path, media id)
  OVXMsgContent& content = msg->content;
  switch (content.content_type) {
    case CONTENT_TYPE_IMAGE:
      if (content.image_content.media_id.empty() && !content.image_content.upload_path.empty()) {
        uploads.emplace_back(&content.image_content.upload_path, &content.image_content.media_id);
      }
      break;
    case CONTENT_TYPE_VIDEO:
      if (content.video_content.media_id.empty() && !content.video_content.upload_path.empty()) {
        uploads.emplace_back(&content.video_content.upload_path, &content.video_content.media_id);
      }
      if (content.video_content.cover_media_id.empty() && !content.video_content.cover_upload_path.empty()) {
        uploads.emplace_back(&content.video_content.cover_upload_path, &content.video_content.cover_media_id);
      }
      break;
    case CONTENT_TYPE_AUDIO:
      if (content.audio_content.media_id.empty() && !content.audio_content.local_path.empty()) {
        uploads.emplace_back(&content.audio_content.local_path, &content.audio_content.media_id);
      }
      break;
    case CONTENT_TYPE_GEO:
      if (content.geo_content.pic_media_id.empty() && !content.geo_content.pic_local_path.empty()) {
        uploads.emplace_back(&content.geo_content.pic_local_path, &content.geo_content.pic_media_id);
      }
      break;
    default:
      break;
  }
  return uploads;
}

// On the upload thread: the reports go to the manager's thread.
bool ManagerCore::UploadMedia(OVXMessage* msg, const OVXProgressCallback& progress, OVXError* error) {
  std::vector<std::pair<std::string*, std::string*>> uploads = MediaToUpload(msg);
  OVXMsgContent& content = msg->content;
  for (size_t i = 0; i < uploads.size(); ++i) {
    if (!link_->StoreMedia(
            user_, *uploads[i].first, *uploads[i].first, uploads[i].second,
            [this](int64_t, int64_t) { return !UploadCancelled(std::string()); }, error)) {
      return false;
    }
    double done = static_cast<double>(i + 1) / uploads.size();
    OVXMsgSendMediaProgress report{msg->cid, msg->localid, done};
    std::shared_ptr<ManagerCore> self = shared_from_this();
    PostTask([self, progress, report] {
      if (progress)
        progress(report.progress);
      self->msg_change_listeners_.Notify([&](OVXMsgChangeListener& l) { l.OnMsgSendMediaProgressChanged(report); });
    });
  }
  // Upload paths name files of this device; once uploaded, the media id stands for them.
  content.image_content.upload_path.clear();
  content.video_content.upload_path.clear();
  content.video_content.cover_upload_path.clear();
  return true;
}

void ManagerCore::SendToLocal(const OVXMsgSendMessage& record, MsgReply reply) {
  OVXError error;
  OVXConversation* conv = EnsureConv(record.cid, &error);
  if (!conv)
    return reply.Fail(error);
  bool unhidden = false;
  OVXMessage msg = StoreOutgoing(record, conv, &unhidden);
  reply.Ok(msg);
  if (unhidden)
    NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {msg.cid});
  NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {msg.cid});
}

void ManagerCore::Resend(const OVXMsgReSendMessage& request, const OVXProgressCallback& progress, MsgReply reply) {
  OVXMessage* local = FindByLocalId(request.cid, request.localid);
  if (!local)
    return reply.Fail(NoMessage());
  if (local->status != SEND_STATUS_SEND_FAIL) {
    return reply.Fail(ClientError(OVX_ERR_CODE_CONFLICT, "only a message whose send failed can be sent again"));
  }
  local->status = SEND_STATUS_SENDING;
  OVXMessage copy = *local;
  std::pair<OVXMsgXpnPush, std::vector<OVXUserId>> params = send_params_[copy.localid];
  MarkDirty();
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgStatusChanged, {copy});
  StartSend(copy, params.first, params.second, progress, reply);
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

void ManagerCore::GetMessage(const std::string& cid, const std::string& mid, MsgReply reply) {
  if (OVXMessage* local = FindByMid(cid, mid))
    return reply.Ok(QueryOne(*local));
  OVXMessage remote;
  if (status() != CS_AUTHED || !link_->FetchMessage(user_.uid, cid, mid, &remote)) {
    return reply.Fail(NoMessage());
  }
  // Not stored here: it has no local id of this device.
  remote.localid.clear();
  reply.Ok(QueryOne(remote));
}

void ManagerCore::GetLocalMessage(const std::string& cid, const std::string& localid, MsgReply reply) {
  OVXMessage* local = FindByLocalId(cid, localid);
  if (!local)
    return reply.Fail(NoMessage());
  reply.Ok(QueryOne(*local));
}

void ManagerCore::GetLocalMessages(const std::string& cid, int64_t cursor, int32_t count, bool forward,
                                   const OVXMsgFilter& filter, MsgsReply reply) {
  if (!FindConv(cid))
    return reply.Fail(NoConversation());
  std::vector<OVXMessage> matching;
  for (const auto& msg : msgs_[cid]) {
    if (MatchesFilter(*msg, filter))
      matching.push_back(*msg);
  }
  std::vector<OVXMessage> page = Nearest(Window(matching, cursor, forward), count, forward);
  if (!filter.order_in_asc)
    std::reverse(page.begin(), page.end());
  reply.Ok(ApplyHook(page, false));
}

void ManagerCore::ListLocal(const std::string& cid, int64_t cursor, int32_t count, bool forward, PageReply reply) {
  if (!FindConv(cid))
    return reply.Fail(NoConversation());
  bool has_more = false;
  std::vector<OVXMessage> page = LocalPage(msgs_[cid], cursor, count, forward, &has_more);
  reply.Ok(ApplyHook(page, false), has_more);
}

void ManagerCore::ListServer(const std::string& cid, int64_t cursor, int32_t count, bool forward, PageReply reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  MessagePage remote;
  OVXError error;
  if (!link_->FetchMessages(user_.uid, cid, cursor, count, forward, &remote, &error)) {
    return reply.Fail(error);
  }
  if (!FindConv(cid) && !EnsureConv(cid, &error))
    return reply.Fail(error);
  std::vector<OVXMessage> fresh;
  std::vector<OVXMessage> adopted;
  for (const OVXMessage& msg : remote.msgs) {
    if (FindByMid(cid, msg.mid))
      continue;
    if (OVXMessage* own = AdoptOwnCopy(msg)) {
      adopted.push_back(*own);
      continue;
    }
    OVXMessage copy = msg;
    copy.localid = NewLocalId();
    copy.status = SEND_STATUS_SENT_SUCCESS;
    InsertMessage(copy);
    fresh.push_back(copy);
  }
  bool more_here = false;
  std::vector<OVXMessage> page = LocalPage(msgs_[cid], cursor, count, forward, &more_here);
  reply.Ok(ApplyHook(page, false), remote.has_more || more_here);
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgStatusChanged, adopted);
  if (!adopted.empty() && RefreshLastMessage(cid, false))
    NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
  if (!fresh.empty())
    msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnStoredMessages(fresh); });
}

void ManagerCore::ReadStatus(const std::string& cid, const std::string& mid, Reply<const OVXMsgReadStatus&> reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  OVXMsgReadStatus read_status;
  OVXError error;
  if (!link_->ReadStatus(user_.uid, cid, mid, &read_status, &error))
    return reply.Fail(error);
  reply.Ok(read_status);
}

void ManagerCore::MarkRead(const std::string& cid, const std::vector<std::string>& mids) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return;
  std::vector<OVXMessage> changed;
  for (const std::string& mid : mids) {
    OVXMessage* local = FindByMid(cid, mid);
    if (!local || local->is_read || local->sender.uid == user_.uid)
      continue;
    // Only what was counted leaves the count.
    ReadOne(local);
    changed.push_back(*local);
  }
  if (status() == CS_AUTHED)
    link_->MarkRead(user_.uid, cid, mids);
  if (changed.empty())
    return;
  if (conv->last_msg.mid == changed.back().mid)
    conv->last_msg.is_read = true;
  MarkDirty();
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgReadStatusChanged, ApplyHook(changed, false));
  NotifyConvs(&OVXConvChangeListener::OnConvUnreadCountChanged, {cid});
}

void ManagerCore::Recall(const std::string& cid, const std::string& mid, DoneReply reply) {
  if (!FindByMid(cid, mid))
    return reply.Fail(NoMessage());
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  OVXError error;
  if (!link_->Recall(this, user_.uid, cid, mid, &error))
    return reply.Fail(error);
  OVXMessage* local = FindByMid(cid, mid);
  local->is_recall = true;
  OVXMessage copy = *local;
  bool last_changed = convs_[cid].last_msg.localid == copy.localid && RefreshLastMessage(cid, true);
  MarkDirty();
  reply.Ok();
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgRecalled, {QueryOne(copy)});
  if (last_changed)
    NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
}

void ManagerCore::DeleteMessages(const std::string& cid, const std::vector<std::string>& mids, DoneReply reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  OVXError error;
  if (!link_->DeleteForUser(user_.uid, cid, mids, &error))
    return reply.Fail(error);
  std::vector<OVXMessage> removed;
  auto& list = msgs_[cid];
  for (auto it = list.begin(); it != list.end();) {
    if (!(*it)->mid.empty() && std::find(mids.begin(), mids.end(), (*it)->mid) != mids.end()) {
      removed.push_back(**it);
      removed.back().is_delete = true;
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  bool last_changed = RefreshLastMessage(cid, false);
  MarkDirty();
  reply.Ok();
  if (!removed.empty())
    msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnRemovedMessages(removed); });
  if (last_changed)
    NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
}

void ManagerCore::DeleteLocalMessages(const std::string& cid, const std::vector<std::string>& localids,
                                      DoneReply reply) {
  std::vector<OVXMessage> removed;
  auto& list = msgs_[cid];
  for (auto it = list.begin(); it != list.end();) {
    if (std::find(localids.begin(), localids.end(), (*it)->localid) != localids.end()) {
      removed.push_back(**it);
      removed.back().is_delete = true;
      send_params_.erase((*it)->localid);
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  if (removed.empty())
    return reply.Fail(NoMessage());
  bool last_changed = RefreshLastMessage(cid, false);
  MarkDirty();
  reply.Ok();
  msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnRemovedMessages(removed); });
  if (last_changed)
    NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
}

void ManagerCore::UpdateMsgLocalExtension(const std::vector<OVXMsgLocalExtensionUpdateInfo>& infos, DoneReply reply) {
  std::vector<OVXMessage> changed;
  bool missing = false;
  for (const OVXMsgLocalExtensionUpdateInfo& info : infos) {
    OVXMessage* local = FindByLocalId(info.cid, info.localid);
    if (!local) {
      missing = true;
      continue;
    }
    for (const auto& entry : info.extension)
      local->local_extension[entry.first] = entry.second;
    changed.push_back(*local);
  }
  MarkDirty();
  if (missing) {
    reply.Fail(NoMessage());
  } else {
    reply.Ok();
  }
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgLocalExtensionChanged, changed);
}

void ManagerCore::UpdateBizInfo(const std::vector<OVXMsgBizUpdateInfo>& infos, DoneReply reply) {
  bool missing = false;
  for (const OVXMsgBizUpdateInfo& info : infos) {
    OVXMessage* local = FindByLocalId(info.cid, info.localid);
    if (!local) {
      missing = true;
      continue;
    }
    if (info.update_mode != UPDATE_BIZ_TEXT)
      local->biz_info.biz_tag = info.biz_info.biz_tag;
    if (info.update_mode != UPDATE_BIZ_TAG)
      local->biz_info.biz_text = info.biz_info.biz_text;
  }
  MarkDirty();
  if (missing)
    return reply.Fail(NoMessage());
  reply.Ok();
}

void ManagerCore::ParseUrl(const std::string& url, Reply<const OVXShareLink&> reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  OVXShareLink link;
  OVXError error;
  if (!link_->ParseUrl(url, &link, &error))
    return reply.Fail(error);
  reply.Ok(link);
}

void ManagerCore::SearchMessages(const OVXSearchChatContentParams& params,
                                 Reply<const std::vector<OVXSearchChatResult>&, int32_t> reply) {
  auto listed = [](const auto& list, const auto& value) {
    return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
  };
  std::vector<OVXSearchChatResult> hits;
  for (const auto& entry : msgs_) {
    if (!listed(params.cids, entry.first))
      continue;
    for (const auto& boxed : entry.second) {
      const OVXMessage& msg = *boxed;
      const OVXMsgContent& content = msg.content;
      if (msg.is_recall || !listed(params.support_msg_types, content.content_type))
        continue;
      if (content.content_type == CONTENT_TYPE_CUSTOM &&
          !listed(params.support_sub_types, content.custom_content.type)) {
        continue;
      }
      if (!listed(params.biz_tags, msg.biz_info.biz_tag))
        continue;
      if (!params.sender_ids.empty() && !listed(Uids(params.sender_ids), msg.sender.uid))
        continue;
      if (msg.created_at < params.start_time || msg.created_at > params.end_time)
        continue;
      std::vector<std::pair<int64_t, int64_t>> matches = FindMatches(SearchableText(msg), params.keyword);
      if (matches.empty())
        continue;
      OVXSearchChatResult hit;
      hit.message = msg;
      if (params.is_auto_highlight) {
        for (const auto& match : matches)
          hit.ranges.push_back(OVXSearchHighlightRange{match.first, match.second});
      }
      hits.push_back(hit);
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [&](const OVXSearchChatResult& a, const OVXSearchChatResult& b) {
    return params.is_asc ? a.message.created_at < b.message.created_at : a.message.created_at > b.message.created_at;
  });
  std::vector<OVXSearchChatResult> page;
  std::vector<OVXMessage> page_msgs;
  for (int64_t i = std::max(params.offset, 0);
       i < static_cast<int64_t>(hits.size()) && static_cast<int64_t>(page.size()) < params.max_num; ++i) {
    page.push_back(hits[i]);
    page_msgs.push_back(hits[i].message);
  }
  page_msgs = ApplyHook(page_msgs, false);
  for (size_t i = 0; i < page.size(); ++i)
    page[i].message = page_msgs[i];
  reply.Ok(page, static_cast<int32_t>(hits.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// Media and requests

void ManagerCore::Upload(const OVXUploadFileParam& param, const std::function<void(const std::string&)>& on_create,
                         const std::function<void()>& on_start,
                         const std::function<void(int64_t, int64_t)>& on_progress, Reply<const std::string&> reply) {
  std::string task_id = user_.uid + "-upload-" + std::to_string(next_task_++);
  // Known as running before its id is out, so that a cancel from `on_create` on holds.
  {
    std::lock_guard<std::mutex> lock(uploads_lock_);
    running_uploads_.insert(task_id);
  }
  if (on_create)
    on_create(task_id);
  std::error_code ec;
  OVXError error;
  if (param.path.empty() || !std::filesystem::is_regular_file(param.path, ec)) {
    error = ClientError(OVX_ERR_CODE_FILE, "the file cannot be read");
  } else if (status() != CS_AUTHED) {
    error = NotConnected();
  } else if (UploadCancelled(task_id)) {
    error = ClientError(OVX_ERR_CODE_CANCELLED, "the upload was cancelled");
  }
  if (error.code != 0)
    return EndUpload(task_id, false, std::string(), error, reply);
  if (on_start)
    on_start();
  std::shared_ptr<ManagerCore> self = shared_from_this();
  RunUpload([self, param, task_id, on_progress, reply] {
    std::string media_id;
    OVXError error;
    int64_t reported = 0;
    const bool stored = self->link_->StoreMedia(
        self->user_, param.path, param.path, &media_id,
        [&](int64_t copied, int64_t total) {
          if (self->UploadCancelled(task_id))
            return false;
          // A report for each hundredth of the file at most, and the last.
          if (on_progress && (copied == total || copied - reported >= std::max<int64_t>(total / 100, 1))) {
            reported = copied;
            self->PostTask([on_progress, copied, total] { on_progress(copied, total); });
          }
          return true;
        },
        &error);
    self->PostTask(
        [self, task_id, stored, media_id, error, reply] { self->EndUpload(task_id, stored, media_id, error, reply); });
  });
}

void ManagerCore::RunUpload(std::function<void()> transfer) {
  const std::string uid = user_.uid;
  // Counted until the task is run or dropped, for tests that wait for the uploads on their way.
  Controls::Get().transfers_running.fetch_add(1);
  std::shared_ptr<void> counted(nullptr, [](void*) { Controls::Get().transfers_running.fetch_sub(1); });
  uploads_.PostTask([uid, transfer = std::move(transfer), counted] {
    // Tests hold a transfer here, on the thread that runs it.
    if (Controls::Get().Take("MediaUpload", uid).kind == Controls::Action::kHold) {
      auto released = std::make_shared<std::promise<void>>();
      std::future<void> go_on = released->get_future();
      Controls::Get().Park("MediaUpload", [released] { released->set_value(); });
      go_on.wait();
    }
    transfer();
  });
}

bool ManagerCore::UploadCancelled(const std::string& task_id) {
  std::lock_guard<std::mutex> lock(uploads_lock_);
  return ending_uploads_ || cancelled_uploads_.count(task_id) > 0;
}

void ManagerCore::EndUpload(const std::string& task_id, bool stored, const std::string& media_id, const OVXError& error,
                            Reply<const std::string&> reply) {
  {
    std::lock_guard<std::mutex> lock(uploads_lock_);
    running_uploads_.erase(task_id);
    cancelled_uploads_.erase(task_id);
  }
  if (!stored) {
    Log(OVX_LOG_INFO, "upload " + task_id + " failed, code " + std::to_string(error.code));
    return reply.Fail(error);
  }
  Log(OVX_LOG_INFO, "upload " + task_id + " stored as " + media_id);
  reply.Ok(media_id);
}

void ManagerCore::CancelUpload(const std::string& task_id) {
  std::lock_guard<std::mutex> lock(uploads_lock_);
  if (running_uploads_.count(task_id))
    cancelled_uploads_.insert(task_id);
}

void ManagerCore::Rpc(const std::string& path, const std::vector<unsigned char>& body,
                      Reply<const OVXStringMap&, const std::vector<unsigned char>&> reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  OVXStringMap kv_params;
  std::vector<unsigned char> response;
  OVXError error;
  if (!link_->Rpc(user_, path, body, &kv_params, &response, &error))
    return reply.Fail(error);
  reply.Ok(kv_params, response);
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
