// The media metadata service: named text entries that the server keeps per media id ("cwk" and "acl" of an
// encrypted file), read and written over the IM engine's request channel. Also the encryption metadata
// records: from the extension of an encrypted-message container (JSON member "encryptMeta"), from the media
// metadata and from the cloud disk; they are only read, never written.
#ifndef BIZ_IM_IM_FILE_SERVICE_H_
#define BIZ_IM_IM_FILE_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "utility/rapidjson_helper.h"

namespace biz {

class ErrorResult;

class IMFileService {
 public:
  using MetaMap = std::map<std::string, std::string>;

  // The entry an encrypted upload stores beside "cwk" and "acl": a download whose keys are missing then
  // knows the file is not plain.
  static constexpr char kEncryptedKey[] = "encrypted";
  static constexpr char kEncryptedValue[] = "true";

  // Asks for the entries named in `keys`. Exactly one callback answers, on the engine's thread (callers
  // re-post): onSuccess with the entries found, or onError (the engine's code negated; -1 "no metaInfo" for a
  // reply without entries; -1 "no IM manager" before the IM login).
  static void getMeta(const std::string& mediaId, const std::vector<std::string>& keys,
                      const std::function<void(const MetaMap&)>& onSuccess,
                      const std::function<void(ErrorResult)>& onError);
  // Stores the entries; the outcome is not reported.
  static void setMeta(const std::string& mediaId, const MetaMap& metaInfo);
  // The same write, for callers that must know it reached the server (an encrypted upload is only usable
  // with its keys stored). Either callback may be empty; otherwise as getMeta.
  static void setMeta(const std::string& mediaId, const MetaMap& metaInfo, const std::function<void()>& onSuccess,
                      const std::function<void(ErrorResult)>& onError);

  struct EncryptionMetaProvider {
    std::string name;
    int32_t type = 0;
    std::string version;

    void serialize(srlz::iarchive_rapidjson& ar) {
      ar& srlz::make_member_nvio<EncryptionMetaProvider, 0>(L"name", name, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMetaProvider, 1>(L"type", type, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMetaProvider, 2>(L"version", version, srlz::null_init_type());
    }
  };

  struct EncryptionMetaParams {
    std::string appid;
    std::string cid;
    std::string acl;  // Base64
    std::string cwk;  // Base64

    void serialize(srlz::iarchive_rapidjson& ar) {
      ar& srlz::make_member_nvio<EncryptionMetaParams, 0>(L"appid", appid, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMetaParams, 1>(L"cid", cid, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMetaParams, 2>(L"acl", acl, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMetaParams, 3>(L"cwk", cwk, srlz::null_init_type());
    }
  };

  struct EncryptionMeta {
    // A payload counts as plain unless the metadata says true, also when the metadata is absent or unreadable.
    bool encrypted = false;
    EncryptionMetaProvider provider;
    std::string method;
    EncryptionMetaParams params;

    void serialize(srlz::iarchive_rapidjson& ar) {
      ar& srlz::make_member_nvio<EncryptionMeta, 0>(L"encrypted", encrypted, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMeta, 1>(L"provider", provider, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMeta, 2>(L"method", method, srlz::null_init_type()) &
          srlz::make_member_nvio<EncryptionMeta, 3>(L"params", params, srlz::null_init_type());
    }
  };

  // The encryption metadata of a media id or a cloud-disk entry. Its key pair: params' when both are set,
  // otherwise the top-level acl and cwk.
  struct CloudDiskEncryptionMeta {
    bool encrypted = false;
    EncryptionMetaProvider provider;
    std::string method;
    EncryptionMetaParams params;
    std::string acl;  // Base64
    std::string cwk;  // Base64

    void serialize(srlz::iarchive_rapidjson& ar) {
      ar& srlz::make_member_nvio<CloudDiskEncryptionMeta, 0>(L"encrypted", encrypted, srlz::null_init_type()) &
          srlz::make_member_nvio<CloudDiskEncryptionMeta, 1>(L"provider", provider, srlz::null_init_type()) &
          srlz::make_member_nvio<CloudDiskEncryptionMeta, 2>(L"method", method, srlz::null_init_type()) &
          srlz::make_member_nvio<CloudDiskEncryptionMeta, 3>(L"params", params, srlz::null_init_type()) &
          srlz::make_member_nvio<CloudDiskEncryptionMeta, 4>(L"acl", acl, srlz::null_init_type()) &
          srlz::make_member_nvio<CloudDiskEncryptionMeta, 5>(L"cwk", cwk, srlz::null_init_type());
    }
  };

  struct ZellEncryptionMeta {
    EncryptionMeta encryptMeta;

    void serialize(srlz::iarchive_rapidjson& ar) {
      ar& srlz::make_member_nvio<ZellEncryptionMeta, 0>(L"encryptMeta", encryptMeta, srlz::null_init_type());
    }
  };
};

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_SERVICE_H_
