// Saves the media of messages, and files named by an authenticated media id, to a path the caller chooses,
// decrypting end-to-end encrypted files on the way. Cloud-disk file messages first ask the gateway for the
// entry's media id and keys (im_file_downloader_disk.cc).
//
// Every operation moves itself to the file-background thread and returns at once. Each download that starts
// ends in exactly one of onSuccess and onFailure; one that cannot start reports onCreate(0) and then
// onFailure(0, ...). File transfers report progress, their end and the decryption on the transfer's own
// thread; image and video saves on the file-background thread. An empty callback is skipped.
//
// A file is written beside the destination under a name of its own and renamed into place only when whole:
// a failure leaves the caller's file as it was. The encrypted copy of a download is removed when it ends.
#ifndef BIZ_IM_IM_FILE_DOWNLOADER_H_
#define BIZ_IM_IM_FILE_DOWNLOADER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "biz/im/im_file_service.h"
#include "utility/rapidjson_helper.h"
#include "utility/singleton.h"

namespace ostrel {
namespace yorb {
struct OVXMessage;
}
}  // namespace ostrel

namespace biz {

class ErrorResult;

// The encryption metadata a file message carries in its extension "encryptionMetas"; its entries have the
// shape of the media metadata service's.
using EncryptionMetaProvider = IMFileService::EncryptionMetaProvider;
using EncryptionMetaParams = IMFileService::EncryptionMetaParams;
using EncryptionMeta = IMFileService::EncryptionMeta;

struct EncryptionMetas {
  EncryptionMeta multimedia;
  EncryptionMeta file;  // the only entry downloads use

  void serialize(srlz::iarchive_rapidjson& ar) {
    ar& srlz::make_member_nvio<EncryptionMetas, 0>(L"multimedia", multimedia, srlz::null_init_type()) &
        srlz::make_member_nvio<EncryptionMetas, 1>(L"file", file, srlz::null_init_type());
  }
};

// How a file message's file is protected, chosen from its extension: "encryptionMetas" decides when present
// (194 when its file is marked encrypted, else none); otherwise an end-to-end message is 182 with
// "open_crypto_cwk" and the container form without it.
enum EncryptMode {
  EncryptInvalid = 0,
  EncryptNone = 1,
  EncryptVersionOldest = 2,  // encrypted-message container around the ciphertext, for the message's cid
  EncryptVersion182 = 3,     // whole file for the cid, the file key wrapped in "open_crypto_cwk"
  EncryptVersion194 = 4,     // symmetric, for an access list, with the cipher header of the metadata
};

class IMFileDownloader : public utility::Singleton<IMFileDownloader> {
 public:
  using CreateCallback = std::function<void(long task_id)>;
  // The last argument is always 0.
  using ProgressCallback = std::function<void(long task_id, long downloaded, long total, int)>;
  using SuccessCallback = std::function<void(long task_id)>;
  using FailureCallback = std::function<void(long task_id, const ErrorResult& error)>;

  IMFileDownloader();

  void DownloadFile(const ostrel::yorb::OVXMessage& msg, const std::string& dest_path, const CreateCallback& onCreate,
                    const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure);
  // An empty `dest_path` only makes the picture local (and decrypted).
  void DownloadImage(const ostrel::yorb::OVXMessage& msg, const std::string& dest_path, const CreateCallback& onCreate,
                     const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                     const FailureCallback& onFailure);
  void DownloadVideo(const ostrel::yorb::OVXMessage& msg, const std::string& dest_path, const CreateCallback& onCreate,
                     const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                     const FailureCallback& onFailure);
  // A file message's file; an empty `media_id` takes the first attachment's. `acl` and `cwk` (Base64), when
  // both are given, replace the message's own keys for EncryptVersion194.
  void DownloadCommonFile(const std::string& media_id, const ostrel::yorb::OVXMessage& msg,
                          const std::string& dest_path, const CreateCallback& onCreate,
                          const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                          const FailureCallback& onFailure, std::string acl, std::string cwk);
  // A file by authenticated media id, decrypted with the "acl" and "cwk" of its media metadata; a file the
  // metadata neither gives keys for nor marks "encrypted" is moved to `dest_path` as it is, one marked
  // without keys fails. onCreate and onStart are not called.
  void DownloadCommonFile(const std::string& media_id, const std::string& dest_path,
                          const std::function<void(const std::string&)>& onCreate, const std::function<void()>& onStart,
                          const std::function<void(long downloaded, long total)>& onProgress,
                          const std::function<void(const std::string& path)>& onSuccess,
                          const std::function<void(const ErrorResult& error)>& onFailure);
  // A cloud-disk file message: the entry is looked up on the gateway first.
  void DownloadFileForDiskCompatible(const ostrel::yorb::OVXMessage& msg, const std::string& dest_path,
                                     const CreateCallback& onCreate, const ProgressCallback& onProgress,
                                     const SuccessCallback& onSuccess, const FailureCallback& onFailure);

  // Hands DownloadFile and DownloadImage of this singleton to the message facade (im_message_downloads.h);
  // the IM engine service does so at start-up.
  static void InstallMessageDownloads();

  // The mode a file message's download uses (see EncryptMode); `metas` gets its "encryptionMetas".
  static EncryptMode ChooseEncryptMode(const ostrel::yorb::OVXMessage& msg, EncryptionMetas* metas);

 private:
  // Image and video task ids: next = previous * 16807 mod 2147483647, from 1; file-background thread only.
  long NextTaskId();

  uint64_t random_ = 1;
};

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_DOWNLOADER_H_
