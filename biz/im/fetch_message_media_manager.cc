/*
 * Downloads the media a message refers to and hands back a copy of the message with the local file
 * paths filled in. FetchMessageMedia picks a handler by content type; the handlers pass their
 * media ids to the batch FetchMedia, which starts one download per id and calls back once, after
 * the last has finished. Ids that failed are simply absent from the resulting map, and each
 * handler decides what that means. The Sync variants start the same work and block on a shared
 * SyncResult until the callback or the time limit comes.
 */
#include "biz/im/fetch_message_media_manager.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "davidi/davidi.h"

namespace biz {

namespace {

using ostrel::yorb::OVXMessage;

// The cache lookup and the download must use the same mode, or IsCached would ask about a
// different file than the one fetched.
const char kOriginMode[] = "origin";

// The value is used whether or not the text was a clean number; a missing entry gives 0.
int32_t SizeEntry(const OVXMessage& msg, const char* key) {
  // With text such as "480px" the conversion reports failure but still stores 480, which is why
  // its return value is ignored.
  auto found = msg.extension.find(key);
  unsigned value = 0;
  if (found != msg.extension.end())
    base::StringToUint(found->second, &value);
  return static_cast<int32_t>(value);
}

// Tests only for non-empty text, not for a number: an entry "abc" counts as present, and SizeEntry
// then reads it as 0.
bool HasSizeEntry(const OVXMessage& msg, const char* key) {
  auto found = msg.extension.find(key);
  return found != msg.extension.end() && !found->second.empty();
}

// An id without a path gives an empty string, and the lookup does not add it to the map.
std::string PathOf(const FetchMessageMediaManager::PathMap& paths, const std::string& media_id) {
  auto found = paths.find(media_id);
  return found == paths.end() ? std::string() : found->second;
}

// What a synchronous call waits for; shared with the callbacks, which may outlive a wait that timed out.
template <typename T>
struct SyncResult {
  // Guards the fields below. Wait releases it on return, so a caller has to lock it again before
  // reading success or value.
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool success = false;
  T value;

  void Set(bool ok, const T& result) {
    std::lock_guard<std::mutex> lock(mutex);
    success = ok;
    value = result;
    done = true;
    changed.notify_all();
  }
  bool Wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers spurious wake-ups and a result that was set before the wait began, as
    // when the callback runs inside the starting call. On a timeout it returns false.
    return changed.wait_for(lock, limit, [this] { return done; });
  }
};

// One media id whose path goes into the copy; no path fails the fetch.
void FetchOne(FetchMessageMediaManager* manager, const OVXMessage& msg, const std::string& media_id,
              const std::function<void(OVXMessage&, const std::string&)>& fill,
              const FetchMessageMediaManager::MessageCallback& onSuccess,
              const FetchMessageMediaManager::FailureCallback& onFailure) {
  // The closure holds copies of the message, the id and the callbacks, because the download may
  // finish after this function and its caller have returned.
  manager->FetchMedia(false, std::vector<std::string>{media_id},
                      [msg, media_id, fill, onSuccess, onFailure](const FetchMessageMediaManager::PathMap& path) {
                        // Only one id was asked for, so an empty map means that this download
                        // failed.
                        if (path.empty()) {
                          if (onFailure)
                            onFailure(ErrorResult(3, "FetchMedia failed"));
                          return;
                        }
                        // The captured message is const inside the lambda, so the path goes into a
                        // fresh copy; the caller's message is not touched.
                        OVXMessage copy = msg;
                        fill(copy, PathOf(path, media_id));
                        if (onSuccess)
                          onSuccess(copy);
                      });
}

}  // namespace

constexpr std::chrono::milliseconds FetchMessageMediaManager::kSyncWaitLimit;

void FetchMessageMediaManager::FetchMessageMedia(const OVXMessage& msg, const MessageCallback& onSuccess,
                                                 const FailureCallback& onFailure) {
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return FetchImageMessageMedia(msg, onSuccess, onFailure);
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      return FetchAudioMessageMedia(msg, onSuccess, onFailure);
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return FetchVideoMessageMedia(msg, onSuccess, onFailure);
    case ostrel::yorb::CONTENT_TYPE_GEO:
      return FetchGeoMessageMedia(msg, onSuccess, onFailure);
    // An unsupported type is reported at once with code 4, while a failed download in the handlers
    // gives code 3.
    default:
      LOG(ERROR) << "FetchMessageMedia not support message type" << msg.content.content_type;
      if (onFailure)
        onFailure(ErrorResult(4, "not support message type"));
  }
}

// Blocks the calling thread. If the download callbacks had to be delivered on that same thread,
// they could not arrive and the wait would run to its limit.
bool FetchMessageMediaManager::FetchMessageMediaSync(OVXMessage& msg) {
  // Held by shared pointer so that a callback arriving after a timeout still writes into live
  // memory; its result is then dropped.
  auto result = std::make_shared<SyncResult<OVXMessage>>();
  FetchMessageMedia(
      msg, [result](const OVXMessage& fetched) { result->Set(true, fetched); },
      [result](const ErrorResult&) { result->Set(false, OVXMessage()); });
  if (!result->Wait(sync_wait_limit_)) {
    LOG(ERROR) << "FetchMessageMediaSync timed out, mid " << msg.mid;
    return false;
  }
  std::lock_guard<std::mutex> lock(result->mutex);
  // The caller's message is replaced only on success; after a failure or a timeout it is as it
  // was.
  if (result->success)
    msg = result->value;
  return result->success;
}

bool FetchMessageMediaManager::IsCached(const std::string& media_id) const {
  MediaIdManager& cache = MediaIdManager::Instance();
  if (!cache.HasMediaFile(media_id, kOriginMode))
    return false;
  // A recorded file that went is fetched again.
  const std::string path = cache.GetMediaFile(media_id, kOriginMode);
  // The error code selects the overload that does not throw, so a path that cannot be checked
  // counts as not cached.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

void FetchMessageMediaManager::FetchMedia(bool, const std::string& media_id,
                                          const std::function<void(const std::string&)>& onSuccess,
                                          const FailureCallback& onFailure) {
  MediaIdManager::Instance().DownloadMedia(media_id, kOriginMode, onSuccess, onFailure);
}

// Relies on exactly one callback, success or failure, for each id. A callback that never came
// would leave the counter above zero and the batch unfinished.
void FetchMessageMediaManager::FetchMedia(bool force_download, const std::vector<std::string>& media_ids,
                                          const std::function<void(const PathMap&)>& onSuccess) {
  // With no ids no download would ever count down, so the empty result has to be delivered here.
  if (media_ids.empty()) {
    if (onSuccess)
      onSuccess(PathMap());
    return;
  }
  struct Shared {
    std::atomic<uint64_t> count{0};
    std::mutex lock;
    PathMap path_result;
  };
  auto shared = std::make_shared<Shared>();
  // Set to the full number before the first download starts. A download may call back at once, and
  // a counter raised inside the loop could reach zero too early.
  shared->count = media_ids.size();
  auto finish_one = [shared, onSuccess] {
    // fetch_sub returns the value before the subtraction. With three ids the finishers see 3, 2
    // and 1, and only the one that sees 1 goes on to report.
    if (shared->count.fetch_sub(1) != 1)
      return;
    std::lock_guard<std::mutex> hold(shared->lock);
    if (onSuccess)
      onSuccess(shared->path_result);
  };
  for (const std::string& media_id : media_ids) {
    FetchMedia(
        force_download, media_id,
        [shared, media_id, finish_one](const std::string& path) {
          {
            // The inner scope releases the lock before finish_one, which takes the same
            // non-recursive mutex for the last id and would otherwise deadlock.
            std::lock_guard<std::mutex> hold(shared->lock);
            // If an id is listed twice, both downloads are counted but the first path to arrive is
            // kept.
            shared->path_result.emplace(media_id, path);
          }
          finish_one();
        },
        [media_id, finish_one](const ErrorResult& error) {
          // A failure is only logged and counted down; the missing entry in the map is how the
          // caller learns of it.
          LOG(ERROR) << "FetchMedia Failed, media_id " << media_id << ", error=" << error.debugString();
          finish_one();
        });
  }
}

// On a timeout the caller's map is left as it was; otherwise it is replaced as a whole, not
// merged. Compare it with the requested ids to find the ones that failed.
void FetchMessageMediaManager::FetchMediaSync(bool force_download, const std::vector<std::string>& media_ids,
                                              PathMap& path) {
  auto result = std::make_shared<SyncResult<PathMap>>();
  FetchMedia(force_download, media_ids, [result](const PathMap& paths) { result->Set(true, paths); });
  if (!result->Wait(sync_wait_limit_)) {
    LOG(ERROR) << "FetchMediaSync timed out";
    return;
  }
  std::lock_guard<std::mutex> lock(result->mutex);
  path = result->value;
}

void FetchMessageMediaManager::FetchImageMessageMedia(const OVXMessage& msg, const MessageCallback& onSuccess,
                                                      const FailureCallback& onFailure) {
  const std::string media_id = msg.content.image_content.media_id;
  // Does not use FetchOne because the size is set along with the path and failures are logged with
  // the media id.
  FetchMedia(false, std::vector<std::string>{media_id}, [msg, media_id, onSuccess, onFailure](const PathMap& path) {
    if (path.empty()) {
      LOG(ERROR) << "FetchImageMessageMedia failed," << media_id;
      if (onFailure)
        onFailure(ErrorResult(3, "FetchMedia failed"));
      return;
    }
    OVXMessage copy = msg;
    copy.content.image_content.local_path = PathOf(path, media_id);
    // The size comes from the message's extension entries and overwrites what the content held; a
    // missing entry makes it 0.
    copy.content.image_content.width = SizeEntry(copy, "image_width");
    copy.content.image_content.height = SizeEntry(copy, "image_height");
    if (onSuccess)
      onSuccess(copy);
  });
}

void FetchMessageMediaManager::FetchAudioMessageMedia(const OVXMessage& msg, const MessageCallback& onSuccess,
                                                      const FailureCallback& onFailure) {
  FetchOne(
      this, msg, msg.content.audio_content.media_id,
      [](OVXMessage& copy, const std::string& path) { copy.content.audio_content.local_path = path; }, onSuccess,
      onFailure);
}

void FetchMessageMediaManager::FetchVideoMessageMedia(const OVXMessage& msg, const MessageCallback& onSuccess,
                                                      const FailureCallback&) {
  const std::string media_id = msg.content.video_content.media_id;
  const std::string cover_id = msg.content.video_content.cover_media_id;
  // The video and its cover travel in one batch, so onSuccess runs once, after both have finished.
  FetchMedia(false, std::vector<std::string>{media_id, cover_id},
             [msg, media_id, cover_id, onSuccess](const PathMap& path) {
               OVXMessage copy = msg;
               auto& video = copy.content.video_content;
               // Assigned only if the id came back, so a path already in the message survives a
               // failed download. The cover is handled the same way, independently of the video.
               if (path.count(media_id))
                 video.local_path = PathOf(path, media_id);
               if (path.count(cover_id))
                 video.cover_local_path = PathOf(path, cover_id);
               // The 480 by 360 fallback applies only when both entries are missing or empty.
               // Entries "1280" and "720" give 1280 by 720.
               if (!HasSizeEntry(copy, "video_width") && !HasSizeEntry(copy, "video_height")) {
                 video.width = 480;
                 video.height = 360;
               } else {
                 video.width = SizeEntry(copy, "video_width");
                 video.height = SizeEntry(copy, "video_height");
               }
               if (onSuccess)
                 onSuccess(copy);
             });
}

void FetchMessageMediaManager::FetchGeoMessageMedia(const OVXMessage& msg, const MessageCallback& onSuccess,
                                                    const FailureCallback& onFailure) {
  // What is fetched for a location is its picture; the other fields of the message are copied
  // unchanged.
  FetchOne(
      this, msg, msg.content.geo_content.pic_media_id,
      [](OVXMessage& copy, const std::string& path) { copy.content.geo_content.pic_local_path = path; }, onSuccess,
      onFailure);
}

}  // namespace biz
