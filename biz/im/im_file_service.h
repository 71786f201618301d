// The records of the IM file service that other units read. The encryption metadata comes from the extension
// of an encrypted-message container as the JSON member "encryptMeta"; it is only read, never written.
#ifndef BIZ_IM_IM_FILE_SERVICE_H_
#define BIZ_IM_IM_FILE_SERVICE_H_

#include <cstdint>
#include <string>

#include "utility/rapidjson_helper.h"

namespace biz {

class IMFileService {
 public:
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

  struct ZellEncryptionMeta {
    EncryptionMeta encryptMeta;

    void serialize(srlz::iarchive_rapidjson& ar) {
      ar& srlz::make_member_nvio<ZellEncryptionMeta, 0>(L"encryptMeta", encryptMeta, srlz::null_init_type());
    }
  };
};

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_SERVICE_H_
