// The cloud disk's reply to an entry lookup ("/api/zelldisk/v1/dentry/info"), read with the serializer: a
// missing member or one of another JSON kind keeps its default.
#ifndef BIZ_IM_IM_CLOUD_DISK_RECORDS_H_
#define BIZ_IM_IM_CLOUD_DISK_RECORDS_H_

#include <cstdint>
#include <string>

#include "utility/rapidjson_helper.h"

namespace biz {

// Mirrors a nested JSON reply: ZellDiskResult holds a ZellDiskContent, which holds a payload T
// such as UpdateCloudDiskData, the record of one disk entry. Each serialize binds JSON keys to
// members, and reading the outer record descends through content into data by way of their own
// serialize methods. Since an absent member keeps its default, a 0 or an empty string here can
// mean either that the server sent it or that it sent nothing.
struct UpdateCloudDiskData {
  int64_t id = 0;
  int32_t size = 0;
  std::string path;
  std::string name;
  int32_t dentryType = 0;
  std::string contentType;
  std::string extension;
  int64_t createTime = 0;
  int64_t modifiedTime = 0;
  std::string parentId;
  int64_t spaceId = 0;
  std::string mediaId;
  int32_t status = 0;
  // Arrives as a string rather than a nested object, so its fields take a second parse to reach.
  std::string extra;  // JSON text of the file's encryption metadata

  template <class Archive>
  void serialize(Archive& ar) {
    // The indexes run from 0 to 13 in declaration order without a gap or repeat; a further member
    // would take 14. The key is a separate literal, so renaming a C++ member leaves the JSON name
    // as it was.
    ar& srlz::make_member_nvio<UpdateCloudDiskData, 0>(L"id", id, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 1>(L"size", size, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 2>(L"path", path, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 3>(L"name", name, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 4>(L"dentryType", dentryType, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 5>(L"contentType", contentType, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 6>(L"extension", extension, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 7>(L"createTime", createTime, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 8>(L"modifiedTime", modifiedTime, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 9>(L"parentId", parentId, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 10>(L"spaceId", spaceId, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 11>(L"mediaId", mediaId, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 12>(L"status", status, srlz::null_init_type()) &
        srlz::make_member_nvio<UpdateCloudDiskData, 13>(L"extra", extra, srlz::null_init_type());
  }
};

// T must be default constructible and of a kind the serializer can read.
template <typename T>
struct ZellDiskContent {
  bool success = false;
  std::string responseMessage;
  std::string responseCode;  // a decimal number as text
  // Has no initializer of its own, so the starting values are those T sets for itself.
  T data;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<ZellDiskContent, 0>(L"success", success, srlz::null_init_type()) &
        srlz::make_member_nvio<ZellDiskContent, 1>(L"responseMessage", responseMessage, srlz::null_init_type()) &
        srlz::make_member_nvio<ZellDiskContent, 2>(L"responseCode", responseCode, srlz::null_init_type()) &
        srlz::make_member_nvio<ZellDiskContent, 3>(L"data", data, srlz::null_init_type());
  }
};

template <typename T>
struct ZellDiskResult {
  // Independent of the flag inside content:
  // {"success":true,"content":{"success":false,"responseCode":"12"}} leaves this one true,
  // content.success false and data at its defaults. Look at both before using data.
  bool success = false;
  ZellDiskContent<T> content;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<ZellDiskResult, 0>(L"success", success, srlz::null_init_type()) &
        srlz::make_member_nvio<ZellDiskResult, 1>(L"content", content, srlz::null_init_type());
  }
};

}  // namespace biz

#endif  // BIZ_IM_IM_CLOUD_DISK_RECORDS_H_
