// How the message facade and the content decryption reach the IM file downloader and the media fetcher. The
// IM engine service installs the downloader's functions here at start-up (IMService::Initialize); while none
// are installed, a file download fails at once with -1 and an image fetch does nothing. The media fetch is the
// media fetcher's own unless a test replaces it.
#ifndef BIZ_IM_IM_MESSAGE_DOWNLOADS_H_
#define BIZ_IM_IM_MESSAGE_DOWNLOADS_H_

#include <functional>
#include <string>

#include "davidi/ovx_types.h"

namespace biz {

class ErrorResult;

struct IMMessageDownloads {
  using CreateCallback = std::function<void(long task_id)>;
  using ProgressCallback = std::function<void(long task_id, long current, long total, int percent)>;
  using SuccessCallback = std::function<void(long task_id)>;
  using FailureCallback = std::function<void(long task_id, const ErrorResult& error)>;
  using Download = std::function<void(const ostrel::yorb::OVXMessage& message, const std::string& dest_path,
                                      const CreateCallback& onCreate, const ProgressCallback& onProgress,
                                      const SuccessCallback& onSuccess, const FailureCallback& onFailure)>;

  // The media of an image, video or file message to `dest_path`, decrypted when needed; ends with exactly
  // one of `onSuccess` and `onFailure`.
  Download download_file;
  // The picture of an image message into the local media store (and a copy at `dest_path` when it is not
  // empty); every callback may be empty.
  Download download_image;
  // Blocks until the message's media (image, audio, video with its cover, location picture) are local files
  // and sets their local paths in `message`; false when the fetch failed. Empty: the media fetcher's own.
  std::function<bool(ostrel::yorb::OVXMessage& message)> fetch_message_media;
};

// Replaces every function at once.
void SetIMMessageDownloads(const IMMessageDownloads& downloads);
// A copy, so that callers run the functions outside the lock.
IMMessageDownloads GetIMMessageDownloads();

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_DOWNLOADS_H_
