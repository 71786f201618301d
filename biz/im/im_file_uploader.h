// Uploads through the IM engine's media service: plain files, files encrypted for the to-do application's
// access list (their keys stored as metadata of the new media id), and crash dumps.
//
// Every operation moves itself to the file-background thread and returns at once. Before the IM login (no
// media service) nothing is uploaded and the upload fails at once, "GetIMMediaService failed.". The callbacks
// run on the engine's thread (callers re-post); an empty callback is skipped. onCreate comes first, progress
// at most once a second, then exactly one of onSuccess and onFailure.
#ifndef BIZ_IM_IM_FILE_UPLOADER_H_
#define BIZ_IM_IM_FILE_UPLOADER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "utility/singleton.h"

namespace biz {

class ErrorResult;

// Passes a progress report on at most once a second: the first report only starts the clock, and a report
// passes once 1000 ms have gone by since the last one that passed (or the first).
class UploadProgressThrottle {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds since the epoch
  // The wall clock when `clock` is empty.
  explicit UploadProgressThrottle(Clock clock = Clock());
  bool Pass();

 private:
  Clock clock_;
  int64_t last_time_ = 0;
};

class IMFileUploader : public utility::Singleton<IMFileUploader> {
 public:
  using CreateCallback = std::function<void()>;
  using ProgressCallback = std::function<void(long current_size, long total_size, int speed)>;
  using SuccessCallback = std::function<void(const std::string& media_id)>;
  using FailureCallback = std::function<void(const ErrorResult& error)>;

  using PathCreateCallback = std::function<void(const std::string& src_path)>;
  using PathProgressCallback =
      std::function<void(const std::string& src_path, long current_size, long total_size, int speed)>;
  using PathSuccessCallback = std::function<void(const std::string& src_path, const std::string& media_id)>;
  using PathFailureCallback = std::function<void(const std::string& src_path, const ErrorResult& error)>;

  void UploadFile(const std::string& src_path, const CreateCallback& onCreate, const ProgressCallback& onProgress,
                  const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  // Business type "crash_dump".
  void UploadDump(const std::string& src_path, const CreateCallback& onCreate, const ProgressCallback& onProgress,
                  const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  // Encrypts into a copy in the signed-in user's data directory and uploads the copy, which is removed when
  // the upload ends. Success is reported once the copy's "cwk" and "acl" (and the "encrypted" mark) are stored
  // with the media metadata service; a failed store is a failure. An encryption failure, or no IM login,
  // reports onCreate, then onFailure (code 10, "empty file" for the encryption).
  void UploadFile(const std::string& src_path, const PathCreateCallback& onCreate,
                  const PathProgressCallback& onProgress, const PathSuccessCallback& onSuccess,
                  const PathFailureCallback& onFailure);

 private:
  void UploadPlain(const std::string& src_path, const std::string& biz_type, const CreateCallback& onCreate,
                   const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                   const FailureCallback& onFailure);
};

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_UPLOADER_H_
