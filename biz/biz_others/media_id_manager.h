// Media identifiers: recognising and decoding their texts, the media server's file names and URLs for
// each rendition, and the in-memory record of media already downloaded.
#ifndef BIZ_BIZ_OTHERS_MEDIA_ID_MANAGER_H_
#define BIZ_BIZ_OTHERS_MEDIA_ID_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "biz/biz_others/media_id.h"
#include "utility/singleton.h"

namespace mediaId {
class MediaIdExt;
}

namespace biz {

class ErrorResult;
class MediaIdStream;

enum ImageMode : uint32_t {
  IMAGE_NORMAL = 0,  // as shown in a conversation
  IMAGE_ORIGIN = 1,  // full size
  IMAGE_THUMB = 2,
};

// Pictures at least this high and more than twice as high as wide are long pictures.
constexpr int32_t LONG_IMAGE_HEIGHT_THRESHOLD = 720;

// Guards MediaIdManager's record of downloaded media.
extern std::mutex record_lock_;

class MediaIdManager : public utility::Singleton<MediaIdManager> {
 public:
  using SuccessCallback = std::function<void(const std::string& path)>;
  using FailureCallback = std::function<void(const ErrorResult& error)>;

  static std::string& TrimRightWhiteSpace(std::string& text);
  static std::string& TrimleftWhiteSpace(std::string& text);
  static std::string& Trim(std::string& text);

  static bool IsMediaIdUrl(const std::string& uri);
  static bool IsAuthMediaIdUrl(const std::string& uri);
  // Drops the first character when the last `piece` lies within the first six characters.
  static std::string FilterMediaIdDomain(const std::string& media_id);
  static std::string FilterMediaIdDomain(const std::string& media_id, const std::string& piece);

  static uint64_t parseDigit(uint8_t digit, MediaIdStream& stream);
  static MediaId UnPacker(const void* data, size_t data_size);
  static MediaId TransferToObject(const std::string& data);

  // The packed record and the "@" text of a version-1 record. Readers take back only angles of 0
  // to 127.
  static std::string Packer(const MediaId& media_id);
  static std::string TransferToMediaId(const MediaId& media_id);
  // The "$" text of a version-2 record; empty when it cannot be packed.
  static std::string TransferToAuthMediaId(const mediaId::MediaIdExt& record);

  static std::string GetFileTypeStr(int32_t type);
  static std::string TransferToFileName(const std::string& data, ImageMode mode, bool isRetina, bool autoRotate,
                                        bool compression, int quality);
  static std::string TransferToHttpUrl(const std::string& data, ImageMode mode, bool isRetina, bool autoRotate,
                                       bool compression, int quality);
  static std::string TransferAuthMediaToFileName(const std::string& data, ImageMode mode, bool isRetina,
                                                 bool autoRotate);
  static std::string AuthMediaIdTransferToHttpUrl(const std::string& data, ImageMode mode, bool isRetina,
                                                  bool autoRotate);
  // `mode` is "thumb", "origin" or anything else for the normal rendition.
  static std::string MediaIdToUrl(const std::string& media_id, const std::string& mode);

  bool HasMediaFile(const std::string& media_id, const std::string& mode);
  // An unknown key is recorded with an empty path, which is returned.
  std::string GetMediaFile(const std::string& media_id, const std::string& mode);
  void SetMediaFile(const std::string& media_id, const std::string& mode, const std::string& file);
  void RemoveMediaFile(const std::string& media_id, const std::string& mode);
  // At sign-out: the files recorded so far are in that user's directory, not the next user's.
  void ClearMediaFiles();

  // Finds the media in the signed-in user's directory or downloads it there; runs on the
  // file-background thread and answers through exactly one of the callbacks. A download goes to a temporary
  // name beside the file and takes the file's name only once it is complete, and a request for a file that
  // is still downloading waits for that download's end instead of starting another.
  void DownloadMedia(const std::string& media_id, const std::string& mode, SuccessCallback onSuccess,
                     FailureCallback onFailure);

 private:
  // Base64url with the padding optional; false on any foreign character.
  static bool Base64UrlDecode(const std::string& text, std::string* bytes);

  // A request waiting for a download in progress.
  struct Waiter {
    std::string media_id;
    std::string mode;
    SuccessCallback onSuccess;
    FailureCallback onFailure;
    // The record's generation when asked: a download that ends after a sign-out records nothing.
    uint64_t generation;
  };
  uint64_t RecordGeneration();
  // Records the file unless the record was cleared since `generation`.
  void SetMediaFileIfCurrent(const std::string& media_id, const std::string& mode, const std::string& file,
                             uint64_t generation);
  // Ends the download to `save_path` from its temporary file `part`: every request waiting for it is
  // answered.
  void FinishDownload(const std::string& save_path, const std::string& part, bool success);

  std::unordered_map<std::string, std::string> record_;
  // Counts the clearings of `record_`; guarded by `record_lock_`.
  uint64_t record_generation_ = 0;
  // Downloads in progress by the path they will take; guarded by `downloads_lock_`.
  std::unordered_map<std::string, std::vector<Waiter>> downloads_;
  std::mutex downloads_lock_;
};

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_MEDIA_ID_MANAGER_H_
