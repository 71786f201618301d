// The media metadata records exchanged over the engine's request channel ("/r/File/getMeta",
// "/r/File/setMeta"), members of the record family of im_record_family.h.
#ifndef BIZ_IM_IM_FILE_RECORDS_H_
#define BIZ_IM_IM_FILE_RECORDS_H_

#include <map>
#include <string>
#include <vector>

#include "biz/im/im_record_family.h"

namespace biz {

// Defines the request and reply bodies of the media metadata calls as records with a presence flag
// beside each value. A caller fills a request through its set_ methods and packs it; a reply is
// unpacked, and its has_ methods tell which fields it carried. Each field needs two entries that
// agree: its declaration and its row in Fields().
class GetMetaRequest {
  BIZ_RECORD_OPERATIONS(GetMetaRequest)
  BIZ_RECORD_FIELD(std::string, mediaId)
  BIZ_RECORD_FIELD(std::vector<std::string>, keys)
  BIZ_RECORD_FIELD(std::string, bizType)
  using TextMap = std::map<std::string, std::string>;
  // The alias is needed because the preprocessor would split std::map<std::string, std::string> at
  // its comma and hand the macro three arguments.
  BIZ_RECORD_FIELD(TextMap, bizEntity)

 private:
  record_family::Fields Fields() {
    return {record_family::Field(1, "mediaId", &has_mediaId_, &mediaId_),
            record_family::Field(2, "keys", &has_keys_, &keys_),
            record_family::Field(3, "bizType", &has_bizType_, &bizType_),
            record_family::Field(4, "bizEntity", &has_bizEntity_, &bizEntity_)};
  }
};

class GetMetaResponse {
  BIZ_RECORD_OPERATIONS(GetMetaResponse)
  BIZ_RECORD_FIELD(std::string, mediaId)
  using TextMap = std::map<std::string, std::string>;
  BIZ_RECORD_FIELD(TextMap, metaInfo)

 private:
  record_family::Fields Fields() {
    return {record_family::Field(1, "mediaId", &has_mediaId_, &mediaId_),
            record_family::Field(2, "metaInfo", &has_metaInfo_, &metaInfo_)};
  }
};

class SetMetaRequest {
  BIZ_RECORD_OPERATIONS(SetMetaRequest)
  using TextMap = std::map<std::string, std::string>;
  BIZ_RECORD_FIELD(TextMap, metaInfo)
  BIZ_RECORD_FIELD(std::string, mediaId)
  BIZ_RECORD_FIELD(std::string, bizType)
  BIZ_RECORD_FIELD(TextMap, bizEntity)

 private:
  // The numbers belong to this record alone: metaInfo is 1 and mediaId is 2 here, while mediaId is
  // 1 in the other two, so rows cannot be copied between them unchanged.
  record_family::Fields Fields() {
    return {record_family::Field(1, "metaInfo", &has_metaInfo_, &metaInfo_),
            record_family::Field(2, "mediaId", &has_mediaId_, &mediaId_),
            record_family::Field(3, "bizType", &has_bizType_, &bizType_),
            record_family::Field(4, "bizEntity", &has_bizEntity_, &bizEntity_)};
  }
};

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_RECORDS_H_
