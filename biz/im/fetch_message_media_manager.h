// Makes the media of image, audio, video and location messages local through the media id downloads (and
// their cache), handing back a copy of the message with its local paths and picture size filled in; and
// downloads plain lists of media ids. Callbacks run on the file-background thread (a cached file) or on the
// thread of a finished download; callers re-post.
#ifndef BIZ_IM_FETCH_MESSAGE_MEDIA_MANAGER_H_
#define BIZ_IM_FETCH_MESSAGE_MEDIA_MANAGER_H_

#include <chrono>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "utility/singleton.h"

namespace ostrel {
namespace yorb {
struct OVXMessage;
}
}  // namespace ostrel

namespace biz {

class ErrorResult;

class FetchMessageMediaManager : public utility::Singleton<FetchMessageMediaManager> {
 public:
  using MessageCallback = std::function<void(const ostrel::yorb::OVXMessage&)>;
  using FailureCallback = std::function<void(const ErrorResult&)>;
  using PathMap = std::unordered_map<std::string, std::string>;

  // Another content type fails with -4 "not support message type"; an image, audio or location whose media
  // could not be had with -3 "FetchMedia failed". A video never fails (480x360 without size entries).
  void FetchMessageMedia(const ostrel::yorb::OVXMessage& msg, const MessageCallback& onSuccess,
                         const FailureCallback& onFailure);
  // Blocks until the fetch has answered (or the wait limit passes, a failure); on success `msg` is the
  // completed copy.
  bool FetchMessageMediaSync(ostrel::yorb::OVXMessage& msg);

  // Whether the media cache holds a file of `media_id`: a fetch of it then needs no server. Any thread.
  bool IsCached(const std::string& media_id) const;

  // `force_download` has no effect: every download goes through the media cache.
  void FetchMedia(bool force_download, const std::string& media_id,
                  const std::function<void(const std::string&)>& onSuccess, const FailureCallback& onFailure);
  // One answer after every id has reported: the ids that succeeded with their paths (the first path of an id
  // listed twice). An empty list answers at once with an empty map.
  void FetchMedia(bool force_download, const std::vector<std::string>& media_ids,
                  const std::function<void(const PathMap&)>& onSuccess);
  void FetchMediaSync(bool force_download, const std::vector<std::string>& media_ids, PathMap& path);

  void FetchImageMessageMedia(const ostrel::yorb::OVXMessage& msg, const MessageCallback& onSuccess,
                              const FailureCallback& onFailure);
  void FetchAudioMessageMedia(const ostrel::yorb::OVXMessage& msg, const MessageCallback& onSuccess,
                              const FailureCallback& onFailure);
  void FetchVideoMessageMedia(const ostrel::yorb::OVXMessage& msg, const MessageCallback& onSuccess,
                              const FailureCallback& onFailure);
  void FetchGeoMessageMedia(const ostrel::yorb::OVXMessage& msg, const MessageCallback& onSuccess,
                            const FailureCallback& onFailure);

  // A download reports within its own limits (30 s without bytes, 1800 s in all); the synchronous forms stop
  // waiting after this in any case, so that a lost report cannot hold the caller for ever.
  static constexpr std::chrono::milliseconds kSyncWaitLimit{1860 * 1000};
  void set_sync_wait_limit(std::chrono::milliseconds limit) { sync_wait_limit_ = limit; }

 private:
  std::chrono::milliseconds sync_wait_limit_ = kSyncWaitLimit;
};

}  // namespace biz

#endif  // BIZ_IM_FETCH_MESSAGE_MEDIA_MANAGER_H_
